/*
 * Drives SmtpClient over real loopback connections to a scripted server and compares the bytes it
 * sent, or the text of the MailException it threw, with what is expected. A test fills a Script
 * with replies, silences or closes for chosen steps, starts the server, then delivers through
 * Deliver when success is expected or FailureOf when an error is. Exchange builds the full
 * expected conversation for an accepted mail. Input that is invalid in itself must fail before a
 * connection is made, which the connection count shows.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "mail/mail_request.h"
#include "platform/cp932.h"
#include "tests/mail/scripted_smtp_server.h"

namespace quendal {
namespace {

using testing::kEndOfData;
using testing::kGreeting;
using testing::ScriptedSmtpServer;
using namespace std::chrono_literals;

// Long enough for the steps a loopback server does answer, short enough that the tests that wait
// it out stay quick.
constexpr auto kShortTimeout = 300ms;

MailMessage Message(std::string body = "line one\r\nline two\r\n") {
    return MailMessage{"author@example.jp", "submit@example.jp", "subject", std::move(body)};
}

// What the client must send for `message` when every step is accepted.
std::string Exchange(const std::string& helo, const MailMessage& message, const std::string& data) {
    // The line break before the final dot is added even when data already ends in one, so "line
    // two\r\n" is followed by an empty line and then the dot. The spaces before the line ends of
    // HELO and Subject are part of the expected bytes.
    return "HELO " + helo + " \r\nMAIL FROM:<" + message.from + ">\r\nRCPT TO:<" + message.to +
           ">\r\nDATA\r\nSubject: " + message.subject + " \r\n\r\n" + data + "\r\n.\r\nQUIT\r\n";
}

// Returns the error text so that a test can compare it in one line. A delivery that succeeds gives
// "(delivered)", which differs from every expected error here, so an unexpected success fails the
// comparison and shows up in its output.
std::string FailureOf(const std::string& server, const MailMessage& message,
                      std::chrono::milliseconds timeout = kDefaultMailTimeout) {
    try {
        SmtpClient(server, timeout).Deliver(message);
    } catch (const MailException& e) {
        return e.message;
    }
    return "(delivered)";
}

// Delivers, turning a MailException (outside std::exception's tree) into a readable failure.
void Deliver(const std::string& server, const MailMessage& message) {
    try {
        SmtpClient(server).Deliver(message);
    } catch (const MailException& e) {
        ADD_FAILURE() << "MailException: " << e.message;
    }
}

TEST(SmtpClient, GoodDeliveryIsByteExact) {
    ScriptedSmtpServer server;
    MailMessage message = Message();
    message.subject = Cp932FromUtf8("作者登録申請");
    Deliver(server.server(), message);
    // Written out in full instead of through Exchange, so a mistake in that helper cannot hide one
    // in the client. The subject must arrive as its twelve CP932 bytes; one of them, 5c, is also
    // the ASCII backslash and must not be escaped or dropped.
    EXPECT_EQ(server.Transcript(),
              "HELO 127.0.0.1 \r\n"
              "MAIL FROM:<author@example.jp>\r\n"
              "RCPT TO:<submit@example.jp>\r\n"
              "DATA\r\n"
              "Subject: \x8d\xec\x8e\xd2\x93\x6f\x98\x5e\x90\x5c\x90\xbf \r\n"
              "\r\n"
              "line one\r\nline two\r\n"
              "\r\n"
              ".\r\n"
              "QUIT\r\n");
}

TEST(SmtpClient, EmptySenderAndEmptyBody) {
    ScriptedSmtpServer server;
    MailMessage message = Message("");
    message.from = "";
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, ""));
    // Exchange takes the sender from the same message, so this spells out the empty path on its
    // own: the angle brackets stay even with nothing between them.
    EXPECT_NE(server.Transcript().find("MAIL FROM:<>\r\n"), std::string::npos);
}

// One body and the form it must take on the wire. The data member leaves out the closing line
// break and dot, which Exchange appends.
struct BodyCase {
    const char* name;
    std::string body;
    std::string data;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BodyCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class SmtpBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(SmtpBody, IsNormalisedAndDotStuffed) {
    ScriptedSmtpServer server;
    MailMessage message = Message(GetParam().body);
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, GetParam().data));
}

// Line ends are settled before dots are doubled: in "a\n.\nb" the dot starts a line only because
// the bare LF counts as a line end, giving "a\r\n..\r\nb". In MixedLineEnds the CR, CRLF, LF and
// CR each become one CRLF, so no pair is merged or split wrongly. The eight-bit case passes its
// length of 6 because the body holds a NUL, where a plain literal would be cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpBody,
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

TEST(SmtpClient, LargeBodyArrivesWhole) {
    std::string body;
    std::string data;
    for (int i = 0; body.size() < 300 * 1024; ++i) {
        std::string line = (i % 7 == 0 ? "." : "") + std::string("line ") + std::to_string(i) +
                           std::string(static_cast<size_t>(i % 90), 'x');
        body += line + "\r\n";
        data += (i % 7 == 0 ? "." : "") + line + "\r\n";
    }
    ScriptedSmtpServer server;
    MailMessage message = Message(body);
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, data));
}

TEST(SmtpClient, RepliesSplitOverSegmentsAndMultiLineReplies) {
    ScriptedSmtpServer::Script script;
    // The cuts fall inside a word and between CR and LF, so the client must collect bytes until a
    // line is complete. A hyphen after the code announces another line; the space in "220 ready"
    // ends the reply.
    script.replies[kGreeting] = {"220-first li", "ne\r\n220-second line\r", "\n220 ready\r\n"};
    script.replies["HELO"] = {"2", "50", " hello\r\n"};
    script.replies["MAIL"] = {"250-ok\r\n250-", "still ok\r\n", "250 ok\r\n"};
    // 251 counts as acceptance of a recipient just as 250 does.
    script.replies["RCPT"] = {"251 will forward\r\n"};
    script.replies["DATA"] = {"354", " send\r\n"};
    script.replies[kEndOfData] = {"250-queued\r\n250 as 12345\r\n"};
    ScriptedSmtpServer server(script);
    MailMessage message = Message();
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, message.body));
}

TEST(SmtpClient, ReplyLongerThanOneReadStep) {
    ScriptedSmtpServer::Script script;
    // The first line alone is 3006 bytes with its code and line end, and the final "220 ready"
    // comes only after it, so the client must keep reading to find the end of the reply.
    script.replies[kGreeting] = {"220-" + std::string(3000, 'g') + "\r\n220 ready\r\n"};
    ScriptedSmtpServer server(script);
    MailMessage message = Message();
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, message.body));
}

struct RefusalCase {
    const char* step;
    std::string reply;
    std::string refused;     // the message's text after "server refused: "
    std::string transcript;  // everything the client sent, ending in QUIT
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.refused; }

class SmtpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SmtpRefusal, StopsAtTheRefusedStepAndQuits) {
    ScriptedSmtpServer::Script script;
    // Only the step under test is overridden; the steps before it keep the script's accepting
    // defaults, so the conversation gets that far.
    script.replies[GetParam().step] = {GetParam().reply};
    ScriptedSmtpServer server(script);
    EXPECT_EQ(FailureOf(server.server(), Message()), "server refused: " + GetParam().refused);
    EXPECT_EQ(server.Transcript(), GetParam().transcript);
}

// The commands sent before DATA, shared by the later cases. The addresses must match the defaults
// in Message().
const std::string kToRcpt =
    "HELO 127.0.0.1 \r\nMAIL FROM:<author@example.jp>\r\nRCPT TO:<submit@example.jp>\r\n";

// For a reply of several lines the error carries the last one, "550 not you" in the MAIL case.
// DATA needs a 354, so even 250 stops there and no message text is sent. A refusal after the final
// dot comes when the whole mail is already in the transcript.
INSTANTIATE_TEST_SUITE_P(
    Steps, SmtpRefusal,
    ::testing::Values(
        RefusalCase{kGreeting, "554 go away\r\n", "554 go away", "QUIT\r\n"},
        RefusalCase{"HELO", "501 bad name\r\n", "501 bad name", "HELO 127.0.0.1 \r\nQUIT\r\n"},
        RefusalCase{"MAIL", "550-no\r\n550 not you\r\n", "550 not you",
                    "HELO 127.0.0.1 \r\nMAIL FROM:<author@example.jp>\r\nQUIT\r\n"},
        RefusalCase{"RCPT", "550 no such user\r\n", "550 no such user", kToRcpt + "QUIT\r\n"},
        RefusalCase{"DATA", "503 bad sequence\r\n", "503 bad sequence",
                    kToRcpt + "DATA\r\nQUIT\r\n"},
        RefusalCase{kEndOfData, "552 too big\r\n", "552 too big",
                    kToRcpt + "DATA\r\nSubject: subject \r\n\r\nline one\r\nline two\r\n"
                              "\r\n.\r\nQUIT\r\n"},
        // A 2xx that is not the one the step asks for is no acceptance either.
        RefusalCase{"DATA", "250 ok\r\n", "250 ok", kToRcpt + "DATA\r\nQUIT\r\n"},
        RefusalCase{"HELO", "garbage\r\n", "garbage", "HELO 127.0.0.1 \r\nQUIT\r\n"}),
    [](const auto& p) {
        // The comparison is between pointers, which works because the case stores kEndOfData
        // itself. The index keeps names unique where a step occurs twice, such as DATA4 and DATA6.
        return std::string(p.param.step == kEndOfData ? "EndOfData" : p.param.step) +
               std::to_string(p.index);
    });

// The mail counts as delivered once the server accepts the end of the data, so a connection that
// closes at QUIT must not turn success into an error that invites a second sending.
TEST(SmtpClient, QuitReplyIsNotRequired) {
    ScriptedSmtpServer::Script script;
    script.closeAt = "QUIT";
    ScriptedSmtpServer server(script);
    MailMessage message = Message();
    Deliver(server.server(), message);
    EXPECT_EQ(server.Transcript(), Exchange("127.0.0.1", message, message.body));
}

class SmtpEarlyClose : public ::testing::TestWithParam<const char*> {};

TEST_P(SmtpEarlyClose, FailsWithConnectionClosed) {
    ScriptedSmtpServer::Script script;
    script.closeAt = GetParam();
    ScriptedSmtpServer server(script);
    EXPECT_EQ(FailureOf(server.server(), Message()), "connection closed");
}

INSTANTIATE_TEST_SUITE_P(Steps, SmtpEarlyClose,
                         ::testing::Values(kGreeting, "MAIL", "DATA", kEndOfData));

TEST(SmtpClient, CloseInsideAMultiLineReply) {
    ScriptedSmtpServer::Script script;
    script.replies["HELO"] = {"250-part one\r\n"};
    // The server sends its reply first and then closes, so the client holds a complete line that
    // still promises another. It must not take that 250 as acceptance.
    script.closeAfter = "HELO";
    ScriptedSmtpServer server(script);
    EXPECT_EQ(FailureOf(server.server(), Message()), "connection closed");
}

TEST(SmtpClient, SilentServerTimesOut) {
    for (const char* step : {kGreeting, "RCPT", kEndOfData}) {
        SCOPED_TRACE(step);
        ScriptedSmtpServer::Script script;
        script.silentAt = step;
        ScriptedSmtpServer server(script);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FailureOf(server.server(), Message(), kShortTimeout), "timeout");
        auto waited = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the client really waited instead of failing at once; the
        // upper one, 6 seconds, leaves room for a slow machine.
        EXPECT_GE(waited, kShortTimeout);
        EXPECT_LT(waited, 20 * kShortTimeout);  // gave up, did not hang
    }
}

// The timeout has to cover sending as well as waiting for replies, since a full socket buffer can
// block a write for as long as the peer does not read.
TEST(SmtpClient, ServerThatStopsReadingTimesOutTheWrite) {
    ScriptedSmtpServer::Script script;
    script.stallAt = "DATA";
    ScriptedSmtpServer server(script);
    // Far more than the loopback socket buffers hold, so a write must wait.
    MailMessage message = Message(std::string(64 * 1024 * 1024, 'x'));
    EXPECT_EQ(FailureOf(server.server(), message, kShortTimeout), "timeout");
}

// The suffix is appended to the address of a running server, so that the server setting can be
// made invalid while its host and port stay real.
struct InvalidCase {
    const char* name;
    std::string from;
    std::string to;
    std::string serverSuffix;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class SmtpInvalidAddress : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(SmtpInvalidAddress, RefusedBeforeAnyConnection) {
    ScriptedSmtpServer server;
    MailMessage message = Message();
    message.from = GetParam().from;
    message.to = GetParam().to;
    EXPECT_EQ(FailureOf(server.server() + GetParam().serverSuffix, message), "invalid address");
    EXPECT_EQ(server.Transcript(), "");
    // Stronger than the empty transcript, which a client that connected and left without sending a
    // byte would also produce.
    EXPECT_EQ(server.connections(), 0);
}

// Each value would break out of its command line: the first would close the sender's bracket and
// add a RCPT line of its own. The NUL case gives its length, 8, so that the string does not end at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpInvalidAddress,
    ::testing::Values(InvalidCase{"CrLfInSender", "a@example.jp>\r\nRCPT TO:<victim@example.jp",
                                  "b@x.jp", ""},
                      InvalidCase{"LfInSender", "a@example.jp\n", "b@x.jp", ""},
                      InvalidCase{"CrInRecipient", "a@x.jp", "b@x.jp\r", ""},
                      InvalidCase{"NulInSender", std::string("a@x.jp\0b", 8), "b@x.jp", ""},
                      InvalidCase{"LfInServer", "a@x.jp", "b@x.jp", "\nMAIL FROM:<x>"}),
    [](const auto& p) { return p.param.name; });

TEST(SmtpClient, LineBreakInSubjectIsRefused) {
    ScriptedSmtpServer server;
    MailMessage message = Message();
    // Sent as it stands, this would end the data at the lone dot, and the rest would be read as a
    // new command.
    message.subject = "s\r\n.\r\nMAIL FROM:<x>";
    EXPECT_EQ(FailureOf(server.server(), message), "invalid subject");
    EXPECT_EQ(server.connections(), 0);
}

TEST(SmtpClient, UnknownHost) {
    // The top-level name "invalid" is reserved and never resolves, so the result does not depend
    // on the network.
    EXPECT_EQ(FailureOf("no-such-host.invalid", Message()), "server name error");
    EXPECT_EQ(FailureOf("no-such-host.invalid:2525", Message()), "server name error");
}

TEST(SmtpClient, MalformedServerSetting) {
    // Covers a missing host, an empty port, ports just outside 1 to 65535, a service name in place
    // of a number, and brackets left open or followed by stray text. They give the same error as a
    // name that does not resolve.
    for (const char* server : {"", ":25", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
                               "127.0.0.1:smtp", "[::1", "[::1]x"}) {
        EXPECT_EQ(FailureOf(server, Message()), "server name error") << server;
    }
}

TEST(SmtpClient, RefusedConnection) {
    uint16_t port;
    {
        ScriptedSmtpServer closed;
        port = closed.port();
    }  // the port is bound and closed again: nobody listens there now
    EXPECT_EQ(FailureOf("127.0.0.1:" + std::to_string(port), Message()), "connect() error");
}

TEST(SmtpClient, Ipv6AddressWithPort) {
    int probe = socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) GTEST_SKIP() << "no IPv6 here";
    close(probe);
    std::unique_ptr<ScriptedSmtpServer> server;
    try {
        // A socket of this family can exist on a machine without the ::1 address, so starting the
        // server is a second check, and its failure skips the test too.
        server = std::make_unique<ScriptedSmtpServer>(ScriptedSmtpServer::Script{}, AF_INET6);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    MailMessage message = Message();
    Deliver(server->server(), message);
    // HELO carries the bare address, without the brackets that a server setting needs to set the
    // port apart.
    EXPECT_EQ(server->Transcript(), Exchange("::1", message, message.body));
}

}  // namespace
}  // namespace quendal
