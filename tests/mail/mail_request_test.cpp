#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>

#include "form/mail_subject.h"
#include "form/submission_mail.h"
#include "mail/mail_request.h"
#include "mail/server_address.h"
#include "platform/cp932.h"
#include "tests/mail/submission_request.h"

namespace quendal {
namespace {

// Only the server is set; Data() needs no more of the account, since it opens no connection.
MailAccount On(const std::string& server) {
    MailAccount account;
    account.server = server;
    return account;
}

TEST(MailRequest, TheSubmissionMailFillsEveryField) {
    MailAccount account;
    account.server = "smtp.example.jp:587";
    account.security = MailSecurity::StartTls;
    account.user = "taro";
    MailRequest r = MailRequest::Carrying(SubmissionMail{"taro@example.jp",
                                                         kSubmissionAddress,
                                                         SubmissionSubject(FormKind::New),
                                                         "body\r\n",
                                                         false,
                                                         {}},
                                          account);
    EXPECT_EQ(r.from, "taro@example.jp");
    EXPECT_EQ(r.to, kSubmissionAddress);
    EXPECT_EQ(r.subject, Cp932FromUtf8("作者登録申請"));
    EXPECT_EQ(r.body, "body\r\n");
    EXPECT_EQ(r.account.server, "smtp.example.jp:587");
    EXPECT_EQ(r.account.security, MailSecurity::StartTls);
    EXPECT_EQ(r.account.user, "taro");
    EXPECT_EQ(r.deadline, kDefaultMailDeadline);
}

// Written as raw CP932 so that the test does not lean on the converter it would otherwise share
// with the code. Each subject is six characters of two bytes. The fifth ends in 5c, a backslash in
// ASCII, so treating the subject as ASCII text could damage it.
TEST(MailSubject, PinnedToTheirBytes) {
    EXPECT_EQ(SubmissionSubject(FormKind::New), "\x8d\xec\x8e\xd2\x93\x6f\x98\x5e\x90\x5c\x90\xbf");
    EXPECT_EQ(SubmissionSubject(FormKind::Change),
              "\x8d\xec\x8e\xd2\x95\xcf\x8d\x58\x90\x5c\x90\xbf");
}

TEST(MailSubject, EveryKindButOneIsAChange) {
    // Values outside the enum, such as -1 and the largest int32_t, must still give a usable
    // subject. New alone has another one.
    for (int32_t kind : {2, 0, -1, 3, 0x7fffffff}) {
        EXPECT_EQ(SubmissionSubject(static_cast<FormKind>(kind)), Cp932FromUtf8("作者変更申請"))
            << kind;
    }
}

TEST(MailRequest, SubmissionAddressIsOneMailbox) {
    std::string address = kSubmissionAddress;
    // A blank, line break or angle bracket would break the address up in the To header or in the
    // SMTP command that carries it.
    EXPECT_EQ(address.find_first_of(" \r\n<>"), std::string::npos);
    EXPECT_NE(address.find('@'), std::string::npos);
}

// The data as it goes after DATA: ASCII headers, then the subject's raw bytes, the body with
// every line end made CR LF, and one more CR LF.
TEST(MailRequest, DataHeadersThenSubjectAndBodyExact) {
    // The body mixes all three line ends, CR LF, LF alone and CR alone, and has none after its
    // last line.
    MailRequest r =
        SubmissionRequest("taro@example.jp", SubmissionSubject(FormKind::Change),
                          Cp932FromUtf8("一行目\r\n.点\n二\r三"), On("smtp.example.jp"));
    const std::string data = r.Data();
    // All three line ends come out as CR LF, and the closing one is added after the last line. The
    // leading dot is still single here: Data() does not double dots.
    const std::string tail = "Subject: " + Cp932FromUtf8("作者変更申請") + " \r\n\r\n" +
                             Cp932FromUtf8("一行目\r\n.点\r\n二\r\n三") + "\r\n";
    // The sizes are unsigned, so the subtraction below would wrap round if the data were shorter
    // than the tail.
    ASSERT_GT(data.size(), tail.size());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
    const std::string headers = data.substr(0, data.size() - tail.size());
    const std::regex shape(
        "From: taro@example\\.jp\r\n"
        "To: author@zovaro\\.jp\r\n"
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{1,2} "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} "
        "[+-][0-9]{4}\r\n"
        "Message-ID: <[0-9a-f.]+\\.quendal@example\\.jp>\r\n"
        "MIME-Version: 1\\.0\r\n"
        "Content-Type: text/plain; charset=Shift_JIS\r\n"
        "Content-Transfer-Encoding: 8bit\r\n");
    // regex_match has to cover the whole text, so an added, missing or reordered header fails. The
    // date is checked by shape alone because it follows the clock, and the ID's domain is the part
    // of the sender's address after the @.
    EXPECT_TRUE(std::regex_match(headers, shape)) << headers;
}

TEST(MailRequest, MessageIdsDiffer) {
    MailRequest r = SubmissionRequest("a@b.jp", "s", "", On("h"));
    // Cuts out the header's line without its CR LF.
    auto id = [](const std::string& data) {
        size_t at = data.find("Message-ID: ");
        return data.substr(at, data.find("\r\n", at) - at);
    };
    // The ID is made anew by each Data() call, not once for the request, so rendering the same
    // request twice gives two different mails.
    EXPECT_NE(id(r.Data()), id(r.Data()));
}

// With no sender there is no domain for the Message-ID, and localhost takes its place. The From
// header is left out entirely, not written empty.
TEST(MailRequest, EmptySenderHasNoFromAndAnIdAtLocalhost) {
    MailRequest r = SubmissionRequest("", "s", "", On("h"));
    const std::string data = r.Data();
    EXPECT_EQ(data.find("From:"), std::string::npos);
    EXPECT_NE(data.find(".quendal@localhost>\r\n"), std::string::npos);
    // An empty body leaves the blank line after the headers and the final CR LF. The CR LF in
    // front makes sure that Subject starts a line of its own.
    const std::string tail = "\r\nSubject: s \r\n\r\n\r\n";
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
}

TEST(MailSecurity, NamesAndUsualPorts) {
    // Case does not matter, but the whole text has to match: a leading blank or a trailing
    // character gives no value, and "ssl" is not taken as another name for tls.
    struct Case {
        const char* text;
        std::optional<MailSecurity> security;
    } cases[] = {{"none", MailSecurity::None},
                 {"starttls", MailSecurity::StartTls},
                 {"STARTTLS", MailSecurity::StartTls},
                 {"tls", MailSecurity::Tls},
                 {"ssl", std::nullopt},
                 {"", std::nullopt},
                 {" tls", std::nullopt},
                 {"starttls2", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseMailSecurity(c.text), c.security) << c.text;
    // A name written by MailSecurityName has to be read back as the same value.
    for (MailSecurity s : {MailSecurity::None, MailSecurity::StartTls, MailSecurity::Tls}) {
        EXPECT_EQ(ParseMailSecurity(MailSecurityName(s)), s);
    }
    EXPECT_EQ(DefaultPort(MailSecurity::None), 25);
    EXPECT_EQ(DefaultPort(MailSecurity::StartTls), 587);
    EXPECT_EQ(DefaultPort(MailSecurity::Tls), 465);
}

TEST(CleanServerText, ControlsAndUndecodableBytesBecomeReplacement) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"550 no such user", "550 no such user"},
        {"550 \x1b[31mred\x1b[0m", "550 " + r + "[31mred" + r + "[0m"},
        {std::string("a\0b\tc\x7f", 6), "a" + r + "b" + r + "c" + r},
        {"\xc2\x9b"
         "2J",
         r + "2J"},                            // C1 CSI, encoded
        {"\xc2\x9f\xc2\xa0", r + "\xc2\xa0"},  // the last C1, and the first character after
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // valid UTF-8 kept
        {"\x82\xa0\xff", r + r + r},  // CP932 and stray bytes: one each
        {"\xc0\xaf", r + r},          // overlong
        {"\xed\xa0\x80", r + r + r},  // a surrogate
        {"\xe6\x97", r + r},          // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(CleanServerText(c.in), c.out) << c.in;
    EXPECT_EQ(CleanServerText(std::string(2000, 'x')).size(), 512u);
}

TEST(MailFailureText, NamesTheServerAndShowsOnlyCleanText) {
    // Walks the enum by number, so a kind added between these two is tested without a change here.
    // One placed before the first or after the last is not.
    for (int k = static_cast<int>(MailFailure::BadRequest);
         k <= static_cast<int>(MailFailure::TlsRequired); ++k) {
        const auto kind = static_cast<MailFailure>(k);
        // The reply holds an escape sequence ended by a bell. It is cleaned before it enters the
        // exception, as the two checks below need neither character to reach the user's text.
        MailException e(kind, "smtp.example.jp:587", CleanServerText("550 \x1b]0;x\a"));
        const std::string text = MailFailureText(e);
        SCOPED_TRACE(e.what());
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\a'), std::string::npos);
        // These four kinds may leave the server's name out. The rest have to show it just as it
        // was set, port included.
        if (kind != MailFailure::Cancelled && kind != MailFailure::BadRequest &&
            kind != MailFailure::ModuleMissing && kind != MailFailure::CaFile) {
            EXPECT_NE(text.find("smtp.example.jp:587"), std::string::npos) << text;
        }
    }
}

TEST(MailFailureText, EveryKindHasWordsOfItsOwn) {
    std::set<std::string> english;
    std::set<std::string> japanese;
    int kinds = 0;
    for (int k = static_cast<int>(MailFailure::BadRequest);
         k <= static_cast<int>(MailFailure::StateMismatch); ++k, ++kinds) {
        const MailException e(static_cast<MailFailure>(k), "smtp.example.jp:587");
        english.insert(e.what());
        japanese.insert(MailFailureText(e));
    }
    EXPECT_EQ(english.size(), static_cast<size_t>(kinds));
    EXPECT_EQ(japanese.size(), static_cast<size_t>(kinds));
}

TEST(MailFailureText, SaysWhatToChange) {
    auto text = [](MailFailure kind, std::string detail = {}) {
        return MailFailureText(MailException(kind, "mail.example.jp:587", {}, detail));
    };
    EXPECT_NE(text(MailFailure::TlsOnPlainPort).find("STARTTLS"), std::string::npos);
    EXPECT_NE(text(MailFailure::PlainOnTlsPort).find("SSL/TLS"), std::string::npos);
    EXPECT_NE(text(MailFailure::CertificateHost, "mail.other.test").find("「mail.other.test」"),
              std::string::npos);
    EXPECT_NE(text(MailFailure::CertificateHost).find("別のホストのものです"), std::string::npos);
    EXPECT_NE(text(MailFailure::SignInFailed).find("パスワード"), std::string::npos);
    EXPECT_NE(text(MailFailure::Cancelled).find("送信されていません"), std::string::npos);
    // The module's file as this system names it, which is what the person looks for.
#ifdef _WIN32
    const std::string module = "(quendal_smtp.dll)";
#else
    const std::string module = "(libquendal_smtp.so)";
#endif
    EXPECT_NE(text(MailFailure::ModuleMissing).find(module), std::string::npos);
    EXPECT_NE(text(MailFailure::BadSetting, kQuendalSmtpHostNotCheckable).find("ホスト名で設定"),
              std::string::npos);
}

// "SSL/TLS on port 465" is advised where the attempt spoke plain SMTP or STARTTLS to what may
// be a TLS port, never to someone already speaking TLS there, nor to a server that answered.
TEST(MailFailureText, AdvisesTlsOnPort465OnlyWhereTheAttemptMakesItLikely) {
    constexpr MailSecurity kNone = MailSecurity::None;
    constexpr MailSecurity kStartTls = MailSecurity::StartTls;
    constexpr MailSecurity kTls = MailSecurity::Tls;
    // These two fragments stand for separate pieces of advice, changing the protection to SSL/TLS
    // and trying port 465. A case can demand one and forbid the other.
    const char* const kToTls = "「SSL/TLS」に";
    const char* const kTry465 = "ポート465を試";
    const struct {
        const char* what;
        MailFailure kind;
        // The port decides which advice makes sense. Plain on 465 should be told to change to
        // SSL/TLS, but not to try the port it already uses. TLS on 465 that meets a plain server
        // is sent to STARTTLS on 587 instead.
        std::optional<MailAttempt> attempt;
        // An empty reply on a time-out means that the server stayed silent, which may be a TLS
        // port waiting for its handshake. With "220 ready" the server has spoken plain SMTP, so
        // the user is only told to try again and 465 must not be mentioned.
        const char* reply;
        const char* says;     // nullptr: nothing in particular
        const char* saysNot;  // nullptr: nothing in particular
    } cases[] = {
        {"STARTTLS on 587, silent", MailFailure::Timeout, MailAttempt{kStartTls, 587}, "",
         "ポート465を使うときは、接続の保護を「SSL/TLS」", nullptr},
        {"plain on 2525, silent", MailFailure::Timeout, MailAttempt{kNone, 2525}, "", kToTls,
         nullptr},
        {"plain on 465, silent", MailFailure::Timeout, MailAttempt{kNone, 465}, "", kToTls,
         kTry465},
        {"STARTTLS on 587, stalled after its greeting", MailFailure::Timeout,
         MailAttempt{kStartTls, 587}, "220 ready", "もう一度", "465"},
        {"TLS on 465, silent", MailFailure::Timeout, MailAttempt{kTls, 465}, "", "ポート587",
         kToTls},
        {"TLS on 2525, silent", MailFailure::Timeout, MailAttempt{kTls, 2525}, "", nullptr, kToTls},
        {"a time-out of no known attempt", MailFailure::Timeout, std::nullopt, "", nullptr, "465"},
        {"TLS on 587, plain there", MailFailure::TlsOnPlainPort, MailAttempt{kTls, 587}, "",
         kTry465, nullptr},
        {"TLS on 465, plain there", MailFailure::TlsOnPlainPort, MailAttempt{kTls, 465}, "",
         "「STARTTLS」にしてポート587", kTry465},
        {"STARTTLS on 465, TLS there", MailFailure::PlainOnTlsPort, MailAttempt{kStartTls, 465}, "",
         kToTls, nullptr},
        {"STARTTLS not offered on 587", MailFailure::StartTlsNotOffered,
         MailAttempt{kStartTls, 587}, "250 hello", kTry465, nullptr},
        {"STARTTLS not offered on 465", MailFailure::StartTlsNotOffered,
         MailAttempt{kStartTls, 465}, "250 hello", nullptr, kTry465},
        {"no sign-in on a plain route", MailFailure::SignInUnavailable, MailAttempt{kNone, 25},
         "530 auth", "「STARTTLS」か「SSL/TLS」", nullptr},
        {"no sign-in over TLS", MailFailure::SignInUnavailable, MailAttempt{kTls, 465}, "530 auth",
         nullptr, "「STARTTLS」か「SSL/TLS」"},
    };
    for (const auto& c : cases) {
        // The server is given without a port, so a "465" in the text cannot come from its name and
        // upset the checks for what must not be said.
        const std::string text =
            MailFailureText(MailException(c.kind, "mail.example.jp", c.reply, {}, c.attempt));
        // The null checks are needed because find must not be given a null pointer. "TLS on 2525,
        // silent" uses this to check only what the text leaves out.
        if (c.says) {
            EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
        }
        if (c.saysNot) {
            EXPECT_EQ(text.find(c.saysNot), std::string::npos) << c.what << ": " << text;
        }
    }
}

struct AddressCase {
    const char* setting;
    const char* host;  // nullptr: not a valid setting
    // 0 means that the setting names no port. An explicit "host:0" is refused, so the two cannot
    // be confused.
    uint16_t port;
};

TEST(ServerAddress, Parses) {
    const AddressCase cases[] = {
        {"smtp.example.jp", "smtp.example.jp", 0},
        {"smtp.example.jp:2525", "smtp.example.jp", 2525},
        {"192.0.2.7:25", "192.0.2.7", 25},
        {"[::1]:2525", "::1", 2525},
        {"[2001:db8::1]", "2001:db8::1", 0},
        {"2001:db8::1", "2001:db8::1", 0},  // a bare IPv6 address has no port
        {"host:00025", "host", 25},
        {"host:65535", "host", 65535},
        {"", nullptr, 0},
        {":25", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        // Overlong ports that wrap to 25 in 32 or 64 bits.
        {"host:4294967321", nullptr, 0},
        {"[::1]:4294967321", nullptr, 0},
        {"host:18446744073709551641", nullptr, 0},
        {"host:25x", nullptr, 0},
        {"[::1", nullptr, 0},
        {"[::1]25", nullptr, 0},
        {"[]:25", nullptr, 0},
        // A bracket inside a host: written back with a port it would name another server.
        {"a]b::1", nullptr, 0},
        {"[a[b]:25", nullptr, 0},
        {"host]:25", nullptr, 0},
    };
    for (const auto& c : cases) {
        auto parsed = ParseServerAddress(c.setting);
        if (c.host == nullptr) {
            EXPECT_FALSE(parsed) << c.setting;
            continue;
        }
        ASSERT_TRUE(parsed) << c.setting;
        EXPECT_EQ(parsed->host, c.host) << c.setting;
        EXPECT_EQ(parsed->port, c.port) << c.setting;
    }
}

TEST(ServerAddress, PortReplaced) {
    EXPECT_EQ(ServerWithPort("smtp.example.jp", 2525), "smtp.example.jp:2525");
    EXPECT_EQ(ServerWithPort("smtp.example.jp:25", 2525), "smtp.example.jp:2525");
    // The brackets have to be added: "::1:2525" would be read as a bare IPv6 address without a
    // port.
    EXPECT_EQ(ServerWithPort("::1", 2525), "[::1]:2525");
    EXPECT_EQ(ServerWithPort("[::1]:25", 2525), "[::1]:2525");
    // A setting that does not parse comes back unchanged, without the new port.
    EXPECT_EQ(ServerWithPort("host:bad", 2525), "host:bad");
}

}  // namespace
}  // namespace quendal
