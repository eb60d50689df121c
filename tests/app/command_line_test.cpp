// quendal's command line, run as a person types it: no window is needed for any of these.
#include <gtest/gtest.h>

#include "app/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <string>
#include <vector>

namespace quendal {
namespace {

// A status of -1 means that the program gave no exit code of its own: it crashed or ran out of
// time. No test here expects it, so either case fails the comparison.
struct Ran {
    int status = -1;
    std::string out, err;
};

Ran RunQuendal(const QStringList& args) {
    QProcess p;
    // No display at all: these must end before the window toolkit starts.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUENDAL_EXECUTABLE), args);
    // After 30 seconds the result is the default one, with status -1 and both texts empty; the
    // QProcess destructor then ends the program.
    if (!p.waitForFinished(30000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(CommandLine, VersionAndHelp) {
    const Ran version = RunQuendal({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quendal 1.0.0.1\n");
    EXPECT_EQ(version.err, "");

    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const Ran r = RunQuendal({help});
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can only match at the very start, so this is a prefix test that
        // leaves the rest of the help text free to change.
        EXPECT_EQ(r.out.rfind("usage: quendal [FILE.zrg]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("form_au.def"), std::string::npos);
        EXPECT_NE(r.out.find("/quendal\n"), std::string::npos) << r.out;  // the data folders
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, WrongUseIsRefusedWithItsReason) {
    struct Case {
        QStringList args;
        const char* reason;
    };
    const Case cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"--frobnicate", "a.zrg"}, "unknown option --frobnicate"},
        {{"a.zrg", "b.zrg"}, "one form file at a time"},
        {{""}, "an empty file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Ran r = RunQuendal(c.args);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        // The reason must come first and the usage right after it, both on the error stream, while
        // standard output stays empty.
        EXPECT_EQ(r.err.rfind(std::string("quendal: ") + c.reason + "\nusage: ", 0), 0u) << r.err;
    }
}

// AbsoluteFilePath is called directly, since bytes such as \xff would not survive a QStringList.
// The folder is put in front of a relative name, then "." , ".." and doubled slashes are resolved:
// "../a\nb.zrg" in "/w/x" gives "/w/a\nb.zrg". A local file URL has its escapes decoded to single
// bytes, so %0A becomes a line break and %FF the byte \xff.
TEST(CommandLine, AFileIsMadeAbsoluteByteForByte) {
    const struct {
        const char* given;
        const char* cwd;
        std::string expected;
    } cases[] = {
        {"form.zrg", "/home/taro", "/home/taro/form.zrg"},
        {"./form.zrg", "/home/taro/", "/home/taro/form.zrg"},
        {"../a\nb.zrg", "/w/x", "/w/a\nb.zrg"},
        {"sub//./f.zrg", "/", "/sub/f.zrg"},
        {"/abs/\xff\xfe.zrg", "/ignored", "/abs/\xff\xfe.zrg"},
        {"\x93\xfa.zrg", "/\xe9t\xe9", "/\xe9t\xe9/\x93\xfa.zrg"},
        {"file:///tmp/a%0Ab%FF.zrg", "/x", "/tmp/a\nb\xff.zrg"},
        {"file://localhost/tmp/f.zrg", "/x", "/tmp/f.zrg"},
        // Another host's file is no local file: the name is taken as it was given.
        {"file://server/f.zrg", "/x", "/x/file:/server/f.zrg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(AbsoluteFilePath(c.given, c.cwd), c.expected);
    }
}

}  // namespace
}  // namespace quendal
