// The loopback redirect's answer to a browser that is slow to read it, or stops reading: a
// connection libcurl opens and reads by hand. Built for every platform.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "mail/loopback_socket.h"

namespace quendal::loopback {
namespace {

// More than any system buffers for one loopback connection.
constexpr size_t kAnswerSize = 16u << 20;

struct Case {
    const char* name;
    bool reads;  // whether the other end reads at all
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SendAllTest : public ::testing::TestWithParam<Case> {};

TEST_P(SendAllTest, ASlowReaderGetsEveryByteAndOneThatStopsIsLeft) {
    uint16_t port = 0;
    std::string reason;
    const Socket listener = Listen(port, reason);
    ASSERT_NE(listener, kNoSocket) << reason;

    CURL* client = curl_easy_init();
    ASSERT_NE(client, nullptr);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(client, CURLOPT_URL, address.c_str());
    curl_easy_setopt(client, CURLOPT_CONNECT_ONLY, 1L);
    ASSERT_EQ(curl_easy_perform(client), CURLE_OK);

    std::vector<bool> ready;
    ASSERT_TRUE(WaitReadable({listener}, -1, 5000, ready, reason)) << reason;
    const Socket answer = Accept(listener);
    ASSERT_NE(answer, kNoSocket);

    std::string answerBytes(kAnswerSize, '\0');
    for (size_t i = 0; i < answerBytes.size(); ++i) answerBytes[i] = static_cast<char>(i * 7 % 251);

    std::string received;
    bool closed = false;
    auto readAll = [&](bool slowly) {
        char buffer[65536];
        for (;;) {
            size_t n = 0;
            const CURLcode code = curl_easy_recv(client, buffer, sizeof buffer, &n);
            if (code == CURLE_AGAIN) {
                if (!slowly) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (code != CURLE_OK || n == 0) {
                closed = true;
                return;
            }
            received.append(buffer, n);
            if (slowly) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    std::thread reader;
    if (GetParam().reads) reader = std::thread(readAll, true);
    SendAll(answer, answerBytes);
    Close(answer);
    if (reader.joinable()) {
        reader.join();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(received == answerBytes) << received.size() << " of " << kAnswerSize;
    } else {
        // Given up on: what the buffers took is there, the rest never comes.
        readAll(false);
        EXPECT_LT(received.size(), kAnswerSize);
        EXPECT_EQ(received, answerBytes.substr(0, received.size()));
    }
    curl_easy_cleanup(client);
    Close(listener);
}

INSTANTIATE_TEST_SUITE_P(Readers, SendAllTest,
                         ::testing::Values(Case{"Slow", true}, Case{"Stopped", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quendal::loopback
