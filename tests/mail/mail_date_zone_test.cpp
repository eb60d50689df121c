// The Date header's zone offset against the C library's, zone by zone through TZ (a POSIX
// rule string; the Windows edition takes its zone from the system instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "mail/mail_request.h"
#include "tests/mail/submission_request.h"

namespace quendal {
namespace {

MailAccount On(const std::string& server) {
    MailAccount account;
    account.server = server;
    return account;
}

// The zone's offset as the C library gives it for the same second; half-hour zones show a
// wrong sign or minutes.
TEST(MailRequest, DateOffsetIsTheLocalZones) {
    const char* saved = std::getenv("TZ");
    const std::string savedValue = saved ? saved : "";
    for (const char* zone : {"IST-5:30", "JST-9", "UTC0", "NST3:30", "EST5"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        const std::time_t before = std::time(nullptr);
        const std::string data = SubmissionRequest("a@b.jp", "s", "", On("h")).Data();
        std::tm local{};
        localtime_r(&before, &local);
        char expected[16];
        ASSERT_GT(std::strftime(expected, sizeof expected, "%z", &local), 0u);
        const size_t at = data.find("Date: ");
        ASSERT_NE(at, std::string::npos);
        const std::string line = data.substr(at, data.find("\r\n", at) - at);
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), expected) << line;
    }
    if (saved) {
        setenv("TZ", savedValue.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace quendal
