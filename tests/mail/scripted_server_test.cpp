// The delivery against a scripted server that misbehaves on cue: every byte the client sends,
// refusals at each step, closes, silence, trickling, injected bytes, cancel at each step.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "tests/support/scripted_smtp_server.h"

namespace quendal {
namespace {

using testing::BytePieces;
using testing::kEndOfData;
using testing::kGreeting;
using testing::ScriptedSmtpServer;
using testing::SmtpScript;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tests that use this wait it out in full, some of them several times in a row, so it is kept well
// under a second.
constexpr auto kShortDeadline = 600ms;

// A valid request with no sign-in. The addresses and the subject reappear in kHeaders and
// Exchange, which spell out the expected bytes, so they have to be changed together.
MailRequest Request(const std::string& server, std::string body = "line one\r\nline two\r\n") {
    MailRequest r;
    r.from = "author@example.jp";
    r.to = "submit@example.jp";
    r.subject = "subject";
    r.body = std::move(body);
    r.account.server = server;
    return r;
}

// The Date and Message-ID lines differ from mail to mail.
std::string Steady(const std::string& transcript) {
    // Removes each match up to and including its CR LF, so the line vanishes without leaving a
    // blank one. The pattern is not tied to the start of a line: a test body containing "Date: "
    // would lose that text as well.
    static const std::regex varying("(Date|Message-ID): [^\r]*\r\n");
    return std::regex_replace(transcript, varying, "");
}

// The fixed headers in the order they are sent. Date and Message-ID are absent because Steady
// takes them out before the comparison.
const std::string kHeaders =
    "From: author@example.jp\r\nTo: submit@example.jp\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n";

// What the client must send when every step is accepted; `data` is the body as it goes.
std::string Exchange(const std::string& data, const std::string& ehlo = "[127.0.0.1]") {
    // `data` has to be normalised and dot-stuffed already. The CR LF before the final dot is
    // always added, so a body that ends in a line end is followed by an empty line: "x\r\n" goes
    // out as "x\r\n\r\n.\r\n". The EHLO name is the client's own address in brackets.
    return "EHLO " + ehlo +
           "\r\nMAIL FROM:<author@example.jp>\r\nRCPT TO:<submit@example.jp>\r\nDATA\r\n" +
           kHeaders + "Subject: subject \r\n\r\n" + data + "\r\n.\r\nQUIT\r\n";
}

// Returns a copy of the failure so that a test can look at its kind, reply and server, or nothing
// when the mail was delivered. Exceptions of other types are not caught.
std::optional<MailException> FailureOf(const MailRequest& request,
                                       const MailCancel* cancel = nullptr) {
    try {
        request.Send(cancel);
    } catch (const MailException& e) {
        return e;
    }
    return std::nullopt;
}

void Deliver(const MailRequest& request) {
    // Not fatal, so the caller still compares the transcript, which often shows why the delivery
    // failed.
    if (auto failure = FailureOf(request)) ADD_FAILURE() << failure->what();
}

TEST(ScriptedServer, GoodDeliveryIsByteExact) {
    ScriptedSmtpServer server;
    MailRequest request = Request(server.server());
    request.subject = Cp932FromUtf8("作者登録申請");
    Deliver(request);
    // The subject goes out as its raw CP932 bytes, two for each of the six characters, and not as
    // an encoded word. The blank before its line end is part of the expected format.
    EXPECT_EQ(Steady(server.Transcript()),
              "EHLO [127.0.0.1]\r\n"
              "MAIL FROM:<author@example.jp>\r\n"
              "RCPT TO:<submit@example.jp>\r\n"
              "DATA\r\n" +
                  kHeaders +
                  "Subject: \x8d\xec\x8e\xd2\x93\x6f\x98\x5e\x90\x5c\x90\xbf \r\n"
                  "\r\n"
                  "line one\r\nline two\r\n"
                  "\r\n"
                  ".\r\n"
                  "QUIT\r\n");
}

TEST(ScriptedServer, EmptySenderAndEmptyBody) {
    ScriptedSmtpServer server;
    MailRequest request = Request(server.server(), "");
    request.from = "";
    Deliver(request);
    const std::string transcript = Steady(server.Transcript());
    EXPECT_NE(transcript.find("MAIL FROM:<>\r\n"), std::string::npos);
    // An empty sender gives the null path in the envelope and no From header at all. The search is
    // case-sensitive, so "MAIL FROM:" does not match it.
    EXPECT_EQ(transcript.find("From:"), std::string::npos);
    // With an empty body the blank line after the headers is followed directly by the CR LF that
    // is always added and then the final dot.
    EXPECT_NE(transcript.find("Subject: subject \r\n\r\n\r\n.\r\nQUIT\r\n"), std::string::npos);
}

// `body` is what the caller passes in and `data` what must go over the wire, without the CR LF and
// the dot that Exchange adds at the end.
struct BodyCase {
    const char* name;
    std::string body;
    std::string data;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ScriptedBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ScriptedBody, IsNormalisedAndDotStuffedOnce) {
    ScriptedSmtpServer server;
    // The body is handed over exactly as the case gives it; making the line ends uniform and
    // doubling the dots is left wholly to Send.
    Deliver(Request(server.server(), GetParam().body));
    EXPECT_EQ(Steady(server.Transcript()), Exchange(GetParam().data));
}

// One dot is added to a line that starts with one, however many it has: "..x" becomes "...x". In
// MixedLineEnds, "\r\r\n" is a lone CR and then a CR LF, and "\n\r" counts as two line ends, so
// each leaves an empty line. EightBitBytesKept gives its length, 6, because the literal contains a
// NUL at which the string would otherwise stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedBody,
    ::testing::Values(BodyCase{"DotAtStart", ".start\r\n", "..start\r\n"},
                      BodyCase{"LoneDotLine", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n"},
                      BodyCase{"DotsAfterEveryLineEnd", "..x\r\n.y", "...x\r\n..y"},
                      BodyCase{"DotInsideLineUntouched", "a.b\r\n x.\r\n", "a.b\r\n x.\r\n"},
                      // A bare LF or CR must not let ".\n" or ".\r" end the data before its end.
                      BodyCase{"BareLf", "a\n.\nb", "a\r\n..\r\nb"},
                      BodyCase{"BareCr", "a\r.\rb", "a\r\n..\r\nb"},
                      BodyCase{"MixedLineEnds", "a\r\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
                      BodyCase{"EightBitBytesKept", std::string("\x82\xa0\x00\xff\r\n", 6),
                               std::string("\x82\xa0\x00\xff\r\n", 6)}),
    [](const auto& p) { return p.param.name; });

TEST(ScriptedServer, LargeBodyArrivesWhole) {
    std::string body;
    std::string data;
    for (int i = 0; body.size() < 300 * 1024; ++i) {
        std::string line = (i % 7 == 0 ? "." : "") + std::string("line ") + std::to_string(i) +
                           std::string(static_cast<size_t>(i % 90), 'x');
        body += line + "\r\n";
        data += (i % 7 == 0 ? "." : "") + line + "\r\n";
    }
    ScriptedSmtpServer server;
    Deliver(Request(server.server(), body));
    EXPECT_EQ(Steady(server.Transcript()), Exchange(data));
}

TEST(ScriptedServer, RepliesSplitOverSegmentsAndMultiLineReplies) {
    SmtpScript script;
    // The breaks fall within a word and between CR and LF. The reply is complete only at "220
    // ready", the first line with a blank after its code; taking "220-" for the end would put
    // every later reply one step out.
    script.replies[kGreeting] = {"220-first li", "ne\r\n220-second line\r", "\n220 ready\r\n"};
    script.replies["EHLO"] = {"2", "50", "-hello\r\n250 8BITMIME\r\n"};
    // The second line, "250-still ok", arrives in two pieces, and the reply still goes on after
    // it.
    script.replies["MAIL"] = {"250-ok\r\n250-", "still ok\r\n", "250 ok\r\n"};
    // 251 is a success for RCPT just as 250 is, so the mail must go on.
    script.replies["RCPT"] = {"251 will forward\r\n"};
    script.replies["DATA"] = {"354", " send\r\n"};
    script.replies[kEndOfData] = {"250-queued\r\n250 as 12345\r\n"};
    ScriptedSmtpServer server(script);
    Deliver(Request(server.server()));
    EXPECT_EQ(Steady(server.Transcript()), Exchange("line one\r\nline two\r\n"));
}

TEST(ScriptedServer, HeloWhenEhloIsNotKnown) {
    SmtpScript script;
    script.replies["EHLO"] = {"502 command not implemented\r\n"};
    ScriptedSmtpServer server(script);
    Deliver(Request(server.server()));
    // rfind from position 0 tests whether the transcript starts with this text: the refused EHLO,
    // a HELO with the same name, then straight on to MAIL.
    EXPECT_EQ(Steady(server.Transcript()).rfind("EHLO [127.0.0.1]\r\nHELO [127.0.0.1]\r\nMAIL", 0),
              0u);
}

// One refused step: the command whose reply is replaced, the reply, and what the failure must
// report.
struct RefusalCase {
    const char* step;
    std::string reply;
    MailFailure kind;
    std::string shown;    // the reply line the failure carries
    std::string notSent;  // what must not have gone out
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.step << " " << c.shown; }

class ScriptedRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScriptedRefusal, StopsAtTheRefusedStepWithTheServersLastLine) {
    SmtpScript script;
    script.replies[GetParam().step] = {GetParam().reply};
    // A refused EHLO alone makes the client try HELO, which would be accepted and the mail
    // delivered, so both have to be refused.
    if (std::string(GetParam().step) == "EHLO") script.replies["HELO"] = {GetParam().reply};
    ScriptedSmtpServer server(script);
    auto failure = FailureOf(Request(server.server()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), GetParam().kind) << failure->what();
    // Only the last line of a longer reply is kept, without its line end: "550-no\r\n550 not
    // you\r\n" gives "550 not you".
    EXPECT_EQ(failure->reply(), GetParam().shown);
    EXPECT_EQ(failure->server(), server.server());
    const std::string transcript = server.Transcript();
    // Searches for the command that would have come next, which shows that the client stopped
    // there.
    EXPECT_EQ(transcript.find(GetParam().notSent), std::string::npos) << transcript;
}

// Two rows answer MAIL with the same code, 530, and differ only in the text: the one that mentions
// STARTTLS must become TlsRequired, the other SignInRequired. The row for the end of the data
// looks for "\x01", a byte the mail does not contain, since by then all of it has been sent. In
// the last row an escape byte is replaced by U+FFFD, so that control characters from a server do
// not reach the display.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptedRefusal,
    ::testing::Values(
        RefusalCase{kGreeting, "554 go away\r\n", MailFailure::Refused, "554 go away", "MAIL"},
        RefusalCase{"EHLO", "501 bad name\r\n", MailFailure::Refused, "501 bad name", "MAIL"},
        RefusalCase{"MAIL", "550-no\r\n550 not you\r\n", MailFailure::Refused, "550 not you",
                    "RCPT"},
        RefusalCase{"RCPT", "550 no such user\r\n", MailFailure::Refused, "550 no such user",
                    "DATA"},
        RefusalCase{"DATA", "503 bad sequence\r\n", MailFailure::Refused, "503 bad sequence",
                    "Subject"},
        RefusalCase{kEndOfData, "552 too big\r\n", MailFailure::Refused, "552 too big", "\x01"},
        RefusalCase{"MAIL", "530 5.7.0 Authentication required\r\n", MailFailure::SignInRequired,
                    "530 5.7.0 Authentication required", "RCPT"},
        RefusalCase{"MAIL", "530 5.7.0 Must issue a STARTTLS command first\r\n",
                    MailFailure::TlsRequired, "530 5.7.0 Must issue a STARTTLS command first",
                    "RCPT"},
        RefusalCase{"MAIL", "451 try again \x1b[2J later\r\n", MailFailure::Refused,
                    "451 try again \xEF\xBF\xBD[2J later", "RCPT"}),
    [](const auto& p) {
        // Compares pointers, which works because the row stores kEndOfData itself. The index keeps
        // the names unique, as MAIL occurs in four rows.
        return std::string(p.param.step == kEndOfData ? "EndOfData" : p.param.step) +
               std::to_string(p.index);
    });

TEST(ScriptedServer, QuitReplyIsNotRequired) {
    SmtpScript script;
    // The server hangs up at QUIT without a reply. It accepted the mail at the end of the data, so
    // reporting a failure here would lead the person to send it twice.
    script.closeAt = "QUIT";
    ScriptedSmtpServer server(script);
    Deliver(Request(server.server()));
    EXPECT_EQ(Steady(server.Transcript()), Exchange("line one\r\nline two\r\n"));
}

class ScriptedEarlyClose : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptedEarlyClose, IsAConnectionLost) {
    SmtpScript script;
    // No reply with a code arrives at this step, so the failure must be a lost connection and not
    // a refusal. The close after the end of the data is included: without the server's answer the
    // mail cannot count as sent.
    script.closeAt = GetParam();
    ScriptedSmtpServer server(script);
    auto failure = FailureOf(Request(server.server()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::ConnectionLost) << failure->what();
}

INSTANTIATE_TEST_SUITE_P(Steps, ScriptedEarlyClose,
                         ::testing::Values(kGreeting, "MAIL", "DATA", kEndOfData));

// Every wait of the delivery counts against one deadline: silence at any step, a server that
// trickles its greeting one byte a second, a server that stops reading.
TEST(ScriptedServer, DeadlineEndsEveryWait) {
    struct Case {
        const char* name;
        SmtpScript script;
        // A default, so that only the stall case below needs to give a body of its own.
        std::string body = "x\r\n";
    };
    std::vector<Case> cases;
    for (const char* step : {kGreeting, "EHLO", "RCPT", kEndOfData}) {
        SmtpScript silent;
        silent.silentAt = step;
        cases.push_back({step, silent});
    }
    SmtpScript trickle;
    // The greeting is 106 bytes long, so at one byte every 200 ms it takes about 21 s. A limit
    // that starts again with each byte received would not end it; only one deadline for the whole
    // delivery does.
    trickle.replies[kGreeting] = BytePieces("220 " + std::string(100, 'x') + "\r\n");
    trickle.pieceDelay = 200ms;
    cases.push_back({"trickle", trickle});
    SmtpScript stall;
    // The server takes no more input from DATA on, so here the client is held up in writing, where
    // the other cases hold it up in reading.
    stall.stallAt = "DATA";
    // Far more than the loopback socket buffers hold, so a write must wait.
    cases.push_back({"stall", stall, std::string(16 * 1024 * 1024, 'x')});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpServer server(c.script);
        MailRequest request = Request(server.server(), c.body);
        request.deadline = kShortDeadline;
        const auto start = Clock::now();
        auto failure = FailureOf(request);
        const auto took = Clock::now() - start;
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), MailFailure::Timeout) << failure->what();
        // Failing much earlier would mean that something other than the deadline ended the call.
        // The 50 ms allow for a timer that fires slightly early.
        EXPECT_GE(took, kShortDeadline - 50ms);
        // Gave up, and not through any of libcurl's own limits (30 s and more); the bound is
        // wide for the time a sanitizer build takes to make a large mail.
        EXPECT_LT(took, 15s);
    }
}

// Cancel from another thread at each step: the call ends long before its deadline.
class ScriptedCancel : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptedCancel, EndsAtOnceAsNotSent) {
    SmtpScript script;
    script.silentAt = GetParam();
    ScriptedSmtpServer server(script);
    MailRequest request = Request(server.server());
    // Far longer than the 5 s allowed below, so that the deadline cannot be what ends the call.
    request.deadline = 30s;
    MailCancel cancel;
    // By 200 ms the client is normally waiting at the silent step. The thread refers to `cancel`,
    // which therefore has to outlive it.
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel.Cancel();
    });
    const auto start = Clock::now();
    auto failure = FailureOf(request, &cancel);
    const auto took = Clock::now() - start;
    // Joined before the ASSERT, which returns from the test when it fails: leaving with a joinable
    // thread would terminate the whole program and not just this test.
    canceller.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::Cancelled) << failure->what();
    EXPECT_LT(took, 5s);
}

INSTANTIATE_TEST_SUITE_P(Steps, ScriptedCancel,
                         ::testing::Values(kGreeting, "EHLO", "MAIL", "RCPT", "DATA", kEndOfData),
                         [](const auto& p) {
                             // A comparison of pointers, as in ScriptedRefusal; kEndOfData gets a
                             // readable name in place of its own text.
                             return std::string(p.param == kEndOfData ? "EndOfData" : p.param);
                         });

TEST(ScriptedServer, CancelDuringTheTlsHandshake) {
    SmtpScript script;
    script.replies["EHLO"] = {"250-hello\r\n250 STARTTLS\r\n"};
    // Replies are looked up by the first four letters of a command, hence "STAR" for STARTTLS.
    script.replies["STAR"] = {"220 go ahead\r\n"};
    // After its go-ahead the server reads nothing more, so the client's TLS hello gets no answer
    // and the cancel arrives in the middle of the handshake.
    script.stallAt = "STAR";
    ScriptedSmtpServer server(script);
    MailRequest request = Request(server.server());
    request.account.security = MailSecurity::StartTls;
    MailCancel cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel.Cancel();
    });
    auto failure = FailureOf(request, &cancel);
    canceller.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::Cancelled) << failure->what();
}

TEST(ScriptedServer, CancelledBeforehandNeverConnects) {
    ScriptedSmtpServer server;
    MailCancel cancel;
    // A cancel given before Send must still count when Send starts. The count of connections shows
    // that the client did not even connect, which an empty transcript alone would not prove.
    cancel.Cancel();
    auto failure = FailureOf(Request(server.server()), &cancel);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::Cancelled);
    EXPECT_EQ(server.Transcript(), "");
    EXPECT_EQ(server.connections(), 0);
}

// Once the server has taken the mail, a cancel cannot make it unsent.
TEST(ScriptedServer, CancelAfterAcceptanceStillDelivers) {
    SmtpScript script;
    // The server has accepted the mail and then stays silent, so the client is waiting for nothing
    // but the reply to QUIT when the cancel comes.
    script.silentAt = "QUIT";
    ScriptedSmtpServer server(script);
    MailCancel cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel.Cancel();
    });
    auto failure = FailureOf(Request(server.server()), &cancel);
    canceller.join();
    // The message is evaluated only when the expectation fails, so `failure` is not dereferenced
    // while it is empty.
    EXPECT_FALSE(failure) << failure->what();
}

TEST(ScriptedServer, StartTlsNotOfferedSendsNothingMore) {
    ScriptedSmtpServer server;  // its EHLO reply offers no STARTTLS
    MailRequest request = Request(server.server());
    request.account.security = MailSecurity::StartTls;
    // Credentials are set so that a client that carried on without TLS would show an AUTH line in
    // the transcript.
    request.account.user = "taro";
    request.account.password = "secret";
    auto failure = FailureOf(request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::StartTlsNotOffered) << failure->what();
    const std::string transcript = server.Transcript();
    // The client may say goodbye or simply hang up; both are accepted, and nothing else is.
    EXPECT_TRUE(transcript == "EHLO [127.0.0.1]\r\n" ||
                transcript == "EHLO [127.0.0.1]\r\nQUIT\r\n")
        << transcript;
}

// Bytes after the STARTTLS reply, in the same packet, come from before the handshake: a
// client that took them for the next reply could be steered by whoever put them there.
TEST(ScriptedServer, BytesAfterTheStartTlsReplyAreNotTakenAsAReply) {
    SmtpScript script;
    script.replies["EHLO"] = {"250-hello\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"};
    // All three lines go out as one piece. The two 250 lines look like an answer to the EHLO that
    // would follow the handshake, and even offer a sign-in.
    script.replies["STAR"] = {"220 go ahead\r\n250-injected\r\n250 AUTH PLAIN\r\n"};
    ScriptedSmtpServer server(script);
    MailRequest request = Request(server.server());
    request.account.security = MailSecurity::StartTls;
    request.account.user = "taro";
    request.account.password = "secret";
    auto failure = FailureOf(request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::ConnectionLost) << failure->what();
    const std::string transcript = server.Transcript();
    // 10 is the length of "STARTTLS\r\n", so this is all that the client sent after the command.
    // At most a QUIT may be there: an AUTH or another EHLO in plain text would mean that it had
    // taken the injected lines for an answer.
    const std::string afterStartTls = transcript.substr(transcript.find("STARTTLS\r\n") + 10);
    EXPECT_TRUE(afterStartTls.empty() || afterStartTls == "QUIT\r\n") << transcript;
}

// A TLS port says nothing until the client's TLS hello comes: a listener that never speaks,
// on port 465 of a loopback address of this test's own.
TEST(ScriptedServer, PlainSpokenToTheTlsPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(465);
    std::string host;
    for (unsigned tries = 0; tries < 50 && host.empty(); ++tries) {
        // Gives a last byte from 2 to 251. Starting from the process id keeps test programs that
        // run side by side apart, and as 37 shares no factor with 250, the 50 tries are all
        // different. With process id 1000 the first try is 2 and the second 39.
        const unsigned last = 2 + (static_cast<unsigned>(getpid()) + tries * 37) % 250;
        address.sin_addr.s_addr = htonl(0x7f000000u | (9u << 8) | last);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 4) == 0) {
            host = "127.0.9." + std::to_string(last);
        }
    }
    if (host.empty()) {
        // Ports below 1024 often need a privilege to bind, so failing here says nothing about the
        // client and the test is skipped.
        close(fd);
        GTEST_SKIP() << "no loopback address free for port 465";
    }
    // Nobody calls accept: the kernel completes the connections from the backlog, and the client
    // then waits for a greeting that does not come. When the deadline passes, the failure must be
    // PlainOnTlsPort and not a mere Timeout, since waiting longer would not help.
    for (MailSecurity security : {MailSecurity::None, MailSecurity::StartTls}) {
        MailRequest request = Request(host);
        request.account.security = security;
        request.account.server = host + ":465";
        request.deadline = kShortDeadline;
        auto failure = FailureOf(request);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), MailFailure::PlainOnTlsPort) << failure->what();
    }
    close(fd);
}

TEST(ScriptedServer, TlsSpokenToAPlainPort) {
    ScriptedSmtpServer server;
    MailRequest request = Request(server.server());
    // The client opens with a TLS hello while the server speaks plain SMTP. What comes back is no
    // TLS record, and that has to be told apart from a handshake that failed.
    request.account.security = MailSecurity::Tls;
    auto failure = FailureOf(request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::TlsOnPlainPort) << failure->what();
}

// What the server offers in its EHLO reply, how it answers AUTH, and what must come of it.
struct SignInCase {
    const char* name;
    std::string ehlo;
    std::vector<std::string> authReply;
    std::optional<MailFailure> kind;  // nothing: delivered
    std::string sent;                 // the sign-in as it went
};

void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.name; }

class ScriptedSignIn : public ::testing::TestWithParam<SignInCase> {};

TEST_P(ScriptedSignIn, PasswordMethodsOnly) {
    SmtpScript script;
    script.replies["EHLO"] = {GetParam().ehlo};
    // Set for every case, even where no AUTH is expected, so that a client that tried one anyway
    // would end with a different kind.
    script.replies["AUTH"] = GetParam().authReply;
    ScriptedSmtpServer server(script);
    MailRequest request = Request(server.server());
    request.account.user = "taro";
    request.account.password = "secret";
    auto failure = FailureOf(request);
    if (GetParam().kind) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), *GetParam().kind) << failure->what();
    } else {
        EXPECT_FALSE(failure) << failure->what();
    }
    // The transcript is searched and not compared as a whole, because the cases stop at different
    // points.
    EXPECT_NE(server.Transcript().find(GetParam().sent), std::string::npos) << server.Transcript();
}

// In the first row PLAIN is chosen although LOGIN is listed before it, and MAIL follows at once
// because the credentials went in the same line. The Login row scripts no 235, so it checks how
// that sign-in begins and not a delivery. In NoPasswordMethod an attempted AUTH would get the 535
// and end as SignInFailed; SignInUnavailable shows that neither of the offered methods was tried.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptedSignIn,
                         ::testing::Values(
                             // PLAIN with the initial response: "\0taro\0secret".
                             SignInCase{"Plain",
                                        "250-hello\r\n250 AUTH LOGIN PLAIN\r\n",
                                        {"235 ok\r\n"},
                                        std::nullopt,
                                        "AUTH PLAIN AHRhcm8Ac2VjcmV0\r\nMAIL"},
                             SignInCase{"Login",
                                        "250-hello\r\n250 AUTH LOGIN\r\n",
                                        {"334 UGFzc3dvcmQ6\r\n"},
                                        MailFailure::SignInFailed,
                                        "AUTH LOGIN dGFybw==\r\n"},
                             SignInCase{"WrongPassword",
                                        "250-hello\r\n250 AUTH PLAIN\r\n",
                                        {"535 5.7.8 credentials invalid\r\n"},
                                        MailFailure::SignInFailed,
                                        "AUTH PLAIN "},
                             SignInCase{"NoPasswordMethod",
                                        "250-hello\r\n250 AUTH CRAM-MD5 GSSAPI\r\n",
                                        {"535 no\r\n"},
                                        MailFailure::SignInUnavailable,
                                        "EHLO"}),
                         [](const auto& p) { return p.param.name; });

TEST(ScriptedServer, ConnectionTestSaysNoopAndSendsNoMail) {
    SmtpScript script;
    script.replies["EHLO"] = {"250-hello\r\n250 AUTH PLAIN\r\n"};
    script.replies["AUTH"] = {"235 ok\r\n"};
    ScriptedSmtpServer server(script);
    MailAccount account;
    account.server = server.server();
    account.user = "taro";
    account.password = "secret";
    TestMailConnection(account, 10s);
    // The whole transcript is compared, so MAIL, RCPT or DATA anywhere in the connection test
    // would fail it.
    EXPECT_EQ(server.Transcript(),
              "EHLO [127.0.0.1]\r\nAUTH PLAIN AHRhcm8Ac2VjcmV0\r\nNOOP\r\nQUIT\r\n");
}

TEST(ScriptedServer, ConnectionTestReportsARefusedNoop) {
    SmtpScript script;
    // No user is set, so NOOP comes straight after EHLO. A server can accept the connection and
    // still refuse to work, and the test must report that with the server's own line.
    script.replies["NOOP"] = {"421 closing\r\n"};
    ScriptedSmtpServer server(script);
    MailAccount account;
    account.server = server.server();
    try {
        TestMailConnection(account, 10s);
        FAIL() << "passed";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::Refused) << e.what();
        EXPECT_EQ(e.reply(), "421 closing");
    }
}

// A sender, recipient and subject of which one breaks a rule for what may be written into the SMTP
// dialogue or the headers.
struct InvalidCase {
    const char* name;
    std::string from;
    std::string to;
    std::string subject;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class ScriptedInvalidRequest : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(ScriptedInvalidRequest, RefusedBeforeAnyConnection) {
    ScriptedSmtpServer server;
    MailRequest request = Request(server.server());
    request.from = GetParam().from;
    request.to = GetParam().to;
    request.subject = GetParam().subject;
    auto failure = FailureOf(request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), MailFailure::BadRequest);
    EXPECT_EQ(server.Transcript(), "");
    // The request has to be checked before the connection is made, not while the commands are
    // being written, when part of it would already have gone out.
    EXPECT_EQ(server.connections(), 0);
}

// CrLfInSender shows the reason for the rule: put into "MAIL FROM:<...>" as it is, it would end
// that line and add a recipient of its own. NulInSender gives its length, 8, because the string
// would otherwise stop at the NUL and be a valid address. The line break in the subject could end
// the mail early and start another command.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedInvalidRequest,
    ::testing::Values(
        InvalidCase{"CrLfInSender", "a@example.jp>\r\nRCPT TO:<victim@example.jp", "b@x.jp", "s"},
        InvalidCase{"LfInSender", "a@example.jp\n", "b@x.jp", "s"},
        InvalidCase{"CrInRecipient", "a@x.jp", "b@x.jp\r", "s"},
        InvalidCase{"NulInSender", std::string("a@x.jp\0b", 8), "b@x.jp", "s"},
        InvalidCase{"BlankInSender", "a b@x.jp", "b@x.jp", "s"},
        InvalidCase{"Cp932InSender", "\x82\xa0@x.jp", "b@x.jp", "s"},
        InvalidCase{"NoRecipient", "a@x.jp", "", "s"},
        InvalidCase{"LineBreakInSubject", "a@x.jp", "b@x.jp", "s\r\n.\r\nMAIL FROM:<x>"}),
    [](const auto& p) { return p.param.name; });

TEST(ScriptedServer, BadServerSettings) {
    ScriptedSmtpServer server;
    for (std::string setting :
         {std::string(""), std::string(":25"), std::string("127.0.0.1:"),
          std::string("127.0.0.1:0"), std::string("127.0.0.1:65536"), std::string("127.0.0.1:smtp"),
          std::string("[::1"), std::string("[::1]x"), server.server() + "\nMAIL FROM:<x>",
          std::string("evil.example#@127.0.0.1"), std::string("host/path")}) {
        auto failure = FailureOf(Request(setting));
        ASSERT_TRUE(failure) << setting;
        EXPECT_EQ(failure->kind(), MailFailure::BadSetting) << setting;
    }
    // Checked once after the loop: several settings contain the address of this server, and none
    // of them may lead to a connection.
    EXPECT_EQ(server.connections(), 0);
}

TEST(ScriptedServer, UnknownHostAndRefusedConnection) {
    // The top-level domain .invalid is reserved and does not resolve, so the lookup fails without
    // depending on any real host.
    auto unknown = FailureOf(Request("no-such-host.invalid:2525"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), MailFailure::ServerName) << unknown->what();

    uint16_t port;
    {
        ScriptedSmtpServer closed;
        port = closed.port();
    }  // the port is bound and closed again: nobody listens there now
    auto refused = FailureOf(Request("127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), MailFailure::Connect) << refused->what();
    EXPECT_EQ(refused->server(), "127.0.0.1:" + std::to_string(port));
}

TEST(ScriptedServer, PortFollowsTheSecurity) {
    // The setting has no port, so the client has to fill in the one that goes with the security.
    // The lookup is bound to fail, and the failure names the server with that port, which lets the
    // test read it without listening on a privileged port.
    for (MailSecurity security : {MailSecurity::None, MailSecurity::StartTls, MailSecurity::Tls}) {
        MailRequest request = Request("no-such-host.invalid");
        request.account.security = security;
        auto failure = FailureOf(request);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->server(),
                  "no-such-host.invalid:" + std::to_string(DefaultPort(security)));
    }
}

TEST(ScriptedServer, Ipv6AddressWithPort) {
    // Only finds out whether the system knows IPv6 at all. It may do so and still have no ::1
    // address, in which case the server's constructor throws and the test is skipped there.
    int probe = socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) GTEST_SKIP() << "no IPv6 here";
    close(probe);
    // A pointer, so that the server can be created inside the try block and used after it.
    std::unique_ptr<ScriptedSmtpServer> server;
    try {
        server = std::make_unique<ScriptedSmtpServer>(SmtpScript{}, AF_INET6);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    Deliver(Request(server->server()));
    // The literal in EHLO is the tag "IPv6:" followed by the address "::1", hence the three colons
    // in a row.
    EXPECT_EQ(Steady(server->Transcript()), Exchange("line one\r\nline two\r\n", "[IPv6:::1]"));
}

}  // namespace
}  // namespace quendal
