#include <gtest/gtest.h>

#include "mail/mail_request.h"
#include "mail/server_address.h"
#include "platform/cp932.h"

namespace quendal {
namespace {

TEST(MailRequest, ForSubmissionFillsEveryField) {
    MailRequest r = MailRequest::ForSubmission("taro@example.jp", FormKind::New, "body\r\n",
                                               "smtp.example.jp:587");
    EXPECT_EQ(r.from, "taro@example.jp");
    EXPECT_EQ(r.to, kSubmissionAddress);
    EXPECT_EQ(r.subject, Cp932FromUtf8("作者登録申請"));
    EXPECT_EQ(r.body, "body\r\n");
    EXPECT_EQ(r.server, "smtp.example.jp:587");
}

TEST(MailRequest, SubjectsArePinnedToTheirBytes) {
    EXPECT_EQ(MailRequest::ForSubmission("", FormKind::New, "", "").subject,
              "\x8d\xec\x8e\xd2\x93\x6f\x98\x5e\x90\x5c\x90\xbf");
    EXPECT_EQ(MailRequest::ForSubmission("", FormKind::Change, "", "").subject,
              "\x8d\xec\x8e\xd2\x95\xcf\x8d\x58\x90\x5c\x90\xbf");
}

TEST(MailRequest, EveryKindButOneIsAChange) {
    for (int32_t kind : {2, 0, -1, 3, 0x7fffffff}) {
        EXPECT_EQ(MailRequest::ForSubmission("", static_cast<FormKind>(kind), "", "").subject,
                  Cp932FromUtf8("作者変更申請"))
            << kind;
    }
}

TEST(MailRequest, SubmissionAddressIsOneMailbox) {
    std::string address = kSubmissionAddress;
    EXPECT_EQ(address.find_first_of(" \r\n<>"), std::string::npos);
    EXPECT_NE(address.find('@'), std::string::npos);
}

struct AddressCase {
    const char* setting;
    const char* host;  // nullptr: not a valid setting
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
    EXPECT_EQ(ServerWithPort("::1", 2525), "[::1]:2525");
    EXPECT_EQ(ServerWithPort("[::1]:25", 2525), "[::1]:2525");
    EXPECT_EQ(ServerWithPort("host:bad", 2525), "host:bad");
}

}  // namespace
}  // namespace quendal
