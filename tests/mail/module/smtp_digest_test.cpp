#include "smtp_module/smtp_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quendal::smtp {
namespace {

TEST(Sha256, GivesTheStandardsDigests) {
    // FIPS 180-2's examples, and the empty message.
    const struct {
        // The lengths reach the padding's edges: 56 bytes leave no room in a 64-byte block for the
        // marker and the 8-byte length, and a million bytes fill exactly 15625 blocks.
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        unsigned char digest[32];
        Sha256(c.message.data(), c.message.size(), digest);
        std::string hex;
        for (unsigned char byte : digest) {
            // Two hex digits and the terminating null that snprintf writes.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        EXPECT_EQ(hex, c.digest) << c.message.size() << " bytes";
    }
}

}  // namespace
}  // namespace quendal::smtp
