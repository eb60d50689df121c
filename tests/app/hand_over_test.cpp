// A later start hands its form file to the running window: the running side is the real
// window code in this process, the later start is the real program.
#include "app/hand_over.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <functional>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/instance_lock.h"
#include "tests/support/as_user.h"
#include "tests/support/spin_until.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/form_window.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

// Gives every wait in these tests the same 30-second limit unless told otherwise. The result is
// false when the time runs out, so callers have to check it.
bool SpinUntil(const std::function<bool()>& done, int ms = 30000) {
    return testing::SpinUntil(done, ms);
}

class HandOverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* d : {"run", "work", "elsewhere"}) fs::create_directories(dir_ / d);
        // Only the owner may enter, as the XDG rules ask of a runtime folder; replace sets exactly
        // these permissions, whatever the umask left.
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(fs::path(QUENDAL_SOURCE_DIR) / "res" / "form_au.def",
                      dir_ / "work/form_au.def");
        FormTemplate sample;
        // The template is loaded for its version text: the sample must carry the same version, or
        // the window would refuse it as it does the "old" file further down.
        ASSERT_NO_THROW(sample.LoadFrom(dir_ / "work/form_au.def"));
        FormRecord record;
        record.kind = FormKind::New;
        StoreText(record.name, "Handed");
        testing::WriteBytes(dir_ / "work/sample.zrg", EncodeFormFile(sample.versionText, record));
        saved_ = fs::current_path();
        // Child processes that are given no folder of their own inherit this one, which the test
        // without a listener relies on for its expected path.
        fs::current_path(dir_ / "work");
    }
    void TearDown() override {
        // The process must leave "work" before dir_ is destroyed, or its current folder would be
        // deleted under it.
        fs::current_path(saved_);
        prompts_.ExpectAllAnswersUsed();
    }

    // The running copy: its lock and its ear in the test's runtime folder, and its window.
    void StartRunning() {
        int folder = open((dir_ / "run").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        lock_ = InstanceLock::AcquireIn(folder, "quendal");
        close(folder);
        ASSERT_TRUE(lock_.held());
        dlg_.show();
        ASSERT_TRUE(ear_.Listen(InstanceSocketPath(dir_ / "run", "quendal")));
        QObject::connect(&ear_, &InstanceServer::handedOver, &opener_,
                         &FormFileOpener::OpenHandedOver);
    }
    // A later start of the real program from another folder; its exit status.
    int StartLater(const QStringList& args, const QStringList& launchedWith = {}) {
        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        for (const QString& variable : launchedWith)
            env.insert(variable.section(QLatin1Char('='), 0, 0),
                       variable.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir_ / "run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        later.setProcessEnvironment(env);
        later.setWorkingDirectory(QString::fromStdString(dir_ / "elsewhere"));
        later.start(QStringLiteral(QUENDAL_EXECUTABLE), args);
        // Our window answers on this thread: the loop runs while the later start waits.
        if (!SpinUntil([&] { return later.state() == QProcess::NotRunning; })) {
            later.kill();
            later.waitForFinished();
            return -1;
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }
    // The same with arguments as the system's bytes, which a QStringList cannot carry.
    int StartLaterRaw(const std::vector<std::string>& args) {
        const std::string exe = QUENDAL_EXECUTABLE;
        const std::string runtime = dir_ / "run";
        const std::string cwd = dir_ / "elsewhere";
        pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(120);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(121);
        }
        int status = 0;
        if (!SpinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    QString NameText() { return qobject_cast<QLineEdit*>(dlg_.fieldWidget(Field::Name))->text(); }

    testing::TempFolder dir_;
    fs::path saved_;
    testing::ScriptedPrompts prompts_;
    InstanceLock lock_;
    FormWindow dlg_;
    // Holds on to dlg_, so it has to be declared after it.
    FormFileOpener opener_{dlg_};
    InstanceServer ear_;
};

TEST_F(HandOverTest, ALaterStartsFileIsOpenedByTheRunningWindow) {
    StartRunning();
    EXPECT_EQ(StartLater({"../work/sample.zrg"}), 0);
    // Exit status 0 tells only that the file was handed over, not that it was opened, so the
    // opening is waited for separately.
    ASSERT_TRUE(SpinUntil([&] { return dlg_.document().state() == DocState::Opened; }));
    EXPECT_EQ(dlg_.document().path(), dir_ / "work/sample.zrg");
    EXPECT_EQ(NameText(), "Handed");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(HandOverTest, AModifiedFormIsOfferedForSavingFirst) {
    StartRunning();
    dlg_.newForm();
    qobject_cast<QLineEdit*>(dlg_.fieldWidget(Field::Name))->setText("typed");
    dlg_.document().SetModified();
    prompts_.messageAnswers = {MessageResult::No};
    EXPECT_EQ(StartLater({"../work/sample.zrg"}), 0);
    ASSERT_TRUE(SpinUntil([&] { return dlg_.document().state() == DocState::Opened; }));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "新規申請ﾌｫｰﾑへの変更を保存しますか？");
    EXPECT_EQ(NameText(), "Handed");
}

TEST_F(HandOverTest, AFileOfAnotherVersionIsRefusedAsOpenDoesAndAStartWithoutOneOpensNothing) {
    StartRunning();
    // "old" differs from the template's version text. The later start still ends with 0, because
    // the refusal happens in the running window and is shown there.
    testing::WriteBytes(dir_ / "work/old.zrg", EncodeFormFile("old", FormRecord()));
    prompts_.messageAnswers = {MessageResult::Ok};
    EXPECT_EQ(StartLater({QString::fromStdString(dir_ / "work/old.zrg")}), 0);
    ASSERT_TRUE(SpinUntil([&] { return !prompts_.messages.empty(); }));
    EXPECT_NE(prompts_.messages[0].text.indexOf("ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：old"), -1)
        << prompts_.messages[0].text.toStdString();
    EXPECT_EQ(dlg_.document().state(), DocState::None);

    EXPECT_EQ(StartLater({}), 0);
    QApplication::processEvents();
    // Still the one message from the refused file: a start without a file adds neither a prompt
    // nor a document.
    EXPECT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(dlg_.document().state(), DocState::None);
}

TEST_F(HandOverTest, NoOneListeningAtTheSocketMakesTheLaterStartSaySo) {
    // The lock is held, but nobody answers: the file did not arrive, and the start says so.
    int folder = open((dir_ / "run").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock is taken without StartRunning, so the later start finds a running copy but no
    // socket to reach it by.
    lock_ = InstanceLock::AcquireIn(folder, "quendal");
    close(folder);
    ASSERT_TRUE(lock_.held());
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir_ / "run"));
    later.setProcessEnvironment(env);
    // The name is quoted as zrgtool quotes one: what would steer the terminal is escaped.
    later.start(QStringLiteral(QUENDAL_EXECUTABLE), {QStringLiteral("a\x1b]0;owned\x07\nb.zrg")});
    // A blocking wait will do here, since nothing in this process has to answer the later start.
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitCode(), 1);
    // Escape, bell and line break appear as \x1B, \x07 and \x0A, and the name is shown as an
    // absolute path in the folder inherited from the test.
    EXPECT_EQ(later.readAllStandardError().toStdString(),
              "quendal: already running, and the running window did not take " + (dir_ / "work") +
                  "/a\\x1B]0;owned\\x07\\x0Ab.zrg\n");
}

TEST_F(HandOverTest, ANameWithALineBreakOrBytesThatAreNotUtf8ArrivesAsTheSameFile) {
    StartRunning();
    const std::string record = testing::ReadBytes(dir_ / "work/sample.zrg");
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"line break", "two\nlines.zrg"},
        {"Latin-1 byte", "caf\xe9.zrg"},
        {"Shift_JIS bytes", "\x93\xfa\x96\x7b.zrg"},
        {"carriage return and a comma", "a\r,b.zrg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteBytes(dir_.path() + "/work/" + c.name, record);
        dlg_.newForm();  // nothing to save: the next open asks nothing
        ASSERT_EQ(StartLaterRaw({"../work/" + c.name}), 0);
        const std::string expected = dir_.path() + "/work/" + c.name;
        ASSERT_TRUE(SpinUntil([&] { return dlg_.document().path() == expected; }))
            << dlg_.document().path();
        EXPECT_EQ(dlg_.document().state(), DocState::Opened);
        EXPECT_EQ(NameText(), "Handed");
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(HandOverTest, AMessageThatIsNoFrameHandsNothingOver) {
    StartRunning();
    int handed = 0;
    // Counts hand-overs beside the opener's own connection, so one that opened nothing would still
    // be noticed.
    QObject::connect(&ear_, &InstanceServer::handedOver, [&] { ++handed; });
    // A frame is a decimal byte count, a colon, that many bytes and a comma. Each case breaks one
    // part: no count at all, a count beyond the limit, a sign before the digits, and a semicolon
    // where the comma belongs.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a bare line", "/tmp/x.zrg\n"},
        {"a count too large", "9999999:x,"},
        {"a count that is no number", "+3:abc,"},
        {"the wrong end", "3:abc;"},
    };
    const QString path = InstanceSocketPath(dir_ / "run", "quendal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(SpinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(c.bytes);
        socket.flush();
        // Cut off at once, or at the idle limit for a frame that never completes.
        ASSERT_TRUE(SpinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
        // The sender is cut off without a word, not even the "ok" that a good message gets.
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(dlg_.document().state(), DocState::None);
}

TEST_F(HandOverTest, ALaterStartSendsTheTokenItWasLaunchedWith) {
    StartRunning();
    QByteArrayList tokens;
    QObject::connect(&ear_, &InstanceServer::handedOver,
                     [&](const QByteArray&, const QByteArray& token) { tokens.append(token); });
    const struct {
        const char* what;
        QStringList environment;
        QByteArray token;
    } cases[] = {
        {"Wayland", {"XDG_ACTIVATION_TOKEN=wl-7f3a"}, "wl-7f3a"},
        {"X11", {"DESKTOP_STARTUP_ID=launcher-12_TIME3456"}, "launcher-12_TIME3456"},
        {"Wayland before X11", {"XDG_ACTIVATION_TOKEN=wl-1", "DESKTOP_STARTUP_ID=x-2"}, "wl-1"},
        {"none", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tokens.clear();
        dlg_.newForm();
        ASSERT_EQ(StartLater({QStringLiteral("../work/sample.zrg")}, c.environment), 0);
        ASSERT_TRUE(SpinUntil([&] { return dlg_.document().state() == DocState::Opened; }));
        EXPECT_EQ(tokens, QByteArrayList{c.token});
    }
}

TEST_F(HandOverTest, AMessageOfOneFrameFromAnOlderStartOpensItsFile) {
    StartRunning();
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath(dir_ / "run", "quendal"));
    ASSERT_TRUE(SpinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    const QByteArray file = QByteArray::fromStdString(dir_ / "work/sample.zrg");
    // Written by hand rather than with HandOverMessage, so that the message ends after the file's
    // frame and carries no token frame.
    socket.write(QByteArray::number(file.size()) + ':' + file + ',');
    QByteArray answer;
    // The answer may come in pieces, so they are gathered until the line break that ends it.
    ASSERT_TRUE(SpinUntil([&] {
        answer += socket.readAll();
        return answer.contains('\n');
    }));
    EXPECT_EQ(answer, "ok\n");
    ASSERT_TRUE(SpinUntil([&] { return dlg_.document().state() == DocState::Opened; }));
    EXPECT_EQ(NameText(), "Handed");
}

TEST(HandOverMessageTest, TheTokenFollowsTheFileInAFrameOfItsOwn) {
    using State = HandOverFrames::State;
    const struct {
        const char* what;
        QByteArray message;
        State state;
        QByteArray file, token;
    } cases[] = {
        {"file and token", HandOverMessage("/f/a.zrg", "tok-1"), State::Complete, "/f/a.zrg",
         "tok-1"},
        {"file alone", HandOverMessage("/f/a.zrg"), State::Complete, "/f/a.zrg", ""},
        {"no file, a token", HandOverMessage("", "tok-2"), State::Complete, "", "tok-2"},
        {"a token frame not yet whole", "8:/f/a.zrg,5:tok", State::Incomplete, "", ""},
        {"a token frame with the wrong end", "8:/f/a.zrg,3:tok;", State::Refused, "", ""},
        {"a token too long", "8:/f/a.zrg,99999:", State::Refused, "", ""},
        {"a token that is not printable", "8:/f/a.zrg,4:t\nok,", State::Complete, "/f/a.zrg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HandOverFrames frames = ReadHandOver(c.message);
        EXPECT_EQ(frames.state, c.state);
        // A message not taken holds nothing, not even the file frame before the token's.
        EXPECT_EQ(frames.file, c.file);
        EXPECT_EQ(frames.token, c.token);
        EXPECT_EQ(frames.used, c.state == State::Complete ? c.message.size() : 0);
    }
}

TEST_F(HandOverTest, AFileGivenAtStartIsOpenedOnceTheWindowRuns) {
    // Open comes before show: the file has to wait until the event loop runs, which first happens
    // in SpinUntil.
    opener_.Open(QByteArray::fromStdString(dir_ / "work/sample.zrg"));
    dlg_.show();
    ASSERT_TRUE(SpinUntil([&] { return dlg_.document().state() == DocState::Opened; }));
    EXPECT_EQ(NameText(), "Handed");
}

// A peer of another user that reached the socket is refused before it is heard.
TEST_F(HandOverTest, APeerOfAnotherUserHandsNothingOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    StartRunning();
    // Opened up on purpose, so that only the peer check stands between nobody and the window.
    const std::string socketPath = dir_ / "run/quendal.socket";
    // 0711 lets other users pass through the folders to a name they know, without listing them.
    for (const std::string& p : {dir_.path(), dir_ / "run"}) ASSERT_EQ(chmod(p.c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on it.
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
    bool handed = false;
    QObject::connect(&ear_, &InstanceServer::handedOver, [&] { handed = true; });

    // Built before the fork, so the child only has to send it.
    const QByteArray message = HandOverMessage(QByteArray::fromStdString(dir_ / "work/sample.zrg"));
    int answerPipe[2];
    ASSERT_EQ(pipe(answerPipe), 0);
    const pid_t peer = fork();
    ASSERT_GE(peer, 0);
    // The child reports through the pipe and leaves with _exit, so it runs none of the fixture's
    // clean-up, which belongs to the parent.
    if (peer == 0) {
        close(answerPipe[0]);
        // Ends a child that hangs after 20 seconds, within the parent's limit of 30.
        alarm(20);
        // The text follows how far the child got, so a failure at the end names the step that
        // stopped it.
        std::string answer = "cannot become nobody";
        // The groups go first and the user last: once the user is no longer root, the process may
        // not change its groups.
        if (setgroups(0, nullptr) == 0 && setgid(testing::kNobody) == 0 &&
            setuid(testing::kNobody) == 0) {
            answer = "cannot connect";
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // The window may close the connection before or after the write, so both outcomes
                // are accepted. Any bytes read back are added to the text, and an "ok" would make
                // the comparison fail.
                answer = write(fd, message.constData(), static_cast<size_t>(message.size())) > 0
                             ? "answer:"
                             : "refused:";
                char buffer[64];
                for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                    answer.append(buffer, static_cast<size_t>(n));
            }
        }
        if (write(answerPipe[1], answer.data(), answer.size()) < 0) _exit(1);
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below meets the end of the pipe
    // instead of blocking if the child wrote nothing.
    close(answerPipe[1]);
    int status = 0;
    ASSERT_TRUE(SpinUntil([&] { return waitpid(peer, &status, WNOHANG) == peer; }));
    std::string answer(256, '\0');
    const ssize_t got = read(answerPipe[0], answer.data(), answer.size());
    // A failed read gives -1, which is taken as an empty answer.
    answer.resize(static_cast<size_t>(std::max<ssize_t>(0, got)));
    close(answerPipe[0]);
    // Lets a hand-over that is still queued arrive before the checks that there was none.
    QApplication::processEvents();
    EXPECT_TRUE(answer == "answer:" || answer == "refused:") << answer;
    EXPECT_FALSE(handed);
    EXPECT_EQ(dlg_.document().state(), DocState::None);
}

// A socket under the name that another user made is never connected to: whoever listens there
// would learn the file, and could answer as the window.
TEST_F(HandOverTest, ASocketOfAnotherUserIsNeverConnectedTo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a socket away";
    const std::string path = dir_ / "run/quendal.socket";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // Only the socket file changes hands; this process keeps the listening descriptor and can see
    // who connects.
    ASSERT_EQ(lchown(path.c_str(), testing::kNobody, testing::kNobody), 0);

    EXPECT_FALSE(HandOver(QString::fromStdString(path), QByteArrayLiteral("/a/form.zrg"), {},
                          std::chrono::milliseconds(300)));
    // A connection to a listening socket waits in its queue even if nobody accepts it, and poll
    // would report it as readable. A result of 0 therefore shows that no connection was made, not
    // just that HandOver gave up.
    pollfd waiting{listener, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "somebody connected";
    close(listener);
}

}  // namespace
}  // namespace quendal
