// The credential store on Windows (under Wine in `make test`, Wine's own store): what the mail
// passwords and the sign-in's refresh tokens rely on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/credential_store_win.h"

namespace quendal {
namespace {

// Passed as the first argument of each store call. The same server and user under the two prefixes
// are two separate entries.
const std::string kMail = "quendal mail ";
const std::string kOAuth = "quendal oauth ";

// Servers of this process alone, so runs that share a store never meet, and every entry a
// test made is gone after it.
class CredentialStore : public ::testing::Test {
  protected:
    // The name is noted before anything is stored under it, so TearDown finds it even when a test
    // stops halfway. Asking twice for one name gives the same server and notes it twice, which
    // does no harm because dropping a missing entry succeeds.
    std::string Server(const std::string& name) {
        const std::string server = name + "-" + std::to_string(GetCurrentProcessId()) + ".test";
        made_.push_back(server);
        return server;
    }
    // Runs after a failed ASSERT as well. It tries each listed user under both prefixes, so a test
    // that brings in a new user name must add it to this list, or its entries stay in the store.
    void TearDown() override {
        for (const std::string& server : made_) {
            for (const char* user : {"mihon", "other", "\xE5\xB1\xB1\xE7\x94\xB0"}) {
                DropSecret(kMail, server, user);
                DropSecret(kOAuth, server, user);
            }
        }
    }

  private:
    std::vector<std::string> made_;
};

TEST_F(CredentialStore, AMissingEntryIsNoneNotAFailure) {
    // The answer tells a missing entry apart from a store that failed, so a caller need not guess
    // from an empty secret.
    const SecretLookup found = FindSecret(kMail, Server("missing"), "mihon");
    EXPECT_EQ(found.answer, SecretAnswer::NotFound);
    EXPECT_TRUE(DropSecret(kMail, Server("missing"), "mihon")) << "nothing to drop is done";
}

TEST_F(CredentialStore, KeepsReplacesAndDrops) {
    const std::string server = Server("smtp");
    ASSERT_TRUE(KeepSecret(kMail, server, "mihon", "first"));
    SecretLookup found = FindSecret(kMail, server, "mihon");
    EXPECT_EQ(found.answer, SecretAnswer::Found);
    EXPECT_EQ(found.secret, "first");

    // Keeping under an existing key overwrites the secret; no drop is needed in between.
    ASSERT_TRUE(KeepSecret(kMail, server, "mihon", "second"));
    found = FindSecret(kMail, server, "mihon");
    EXPECT_EQ(found.answer, SecretAnswer::Found);
    EXPECT_EQ(found.secret, "second");

    EXPECT_TRUE(DropSecret(kMail, server, "mihon"));
    EXPECT_EQ(FindSecret(kMail, server, "mihon").answer, SecretAnswer::NotFound);
    // The entry is already gone here, and dropping it again still reports success.
    EXPECT_TRUE(DropSecret(kMail, server, "mihon"));
}

// The cases share one server and user, so each one also replaces the secret before it, the longest
// coming last. The empty secret matters most: it must come back as Found with no characters, not
// as NotFound. The user name is Japanese too, which takes the key through the same conversion of
// non-ASCII text.
TEST_F(CredentialStore, GivesBackEverySecretAsItWasKept) {
    const struct {
        const char* what;
        std::string secret;
    } cases[] = {
        {"Japanese",
         "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89\xE8\xA6\x8B"
         "\xE6\x9C\xAC"},                                         // パスワード見本
        {"beyond the BMP and blanks", " a \xF0\x9F\x98\x80 b "},  // an emoji
        {"symbols", "p@ss:w0rd/\\\"'%"},
        {"empty", ""},
        {"a long refresh token", std::string(2000, 'x')},
    };
    const std::string server = Server("every");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(KeepSecret(kMail, server, "\xE5\xB1\xB1\xE7\x94\xB0", c.secret));  // 山田
        const SecretLookup found = FindSecret(kMail, server, "\xE5\xB1\xB1\xE7\x94\xB0");
        EXPECT_EQ(found.answer, SecretAnswer::Found);
        EXPECT_EQ(found.secret, c.secret);
    }
}

TEST_F(CredentialStore, KeepsServersUsersAndKindsApart) {
    const std::vector<std::string> servers = {Server("a"), Server("b")};
    const std::vector<std::string> users = {"mihon", "other"};
    const std::vector<std::string> services = {kMail, kOAuth};
    // Each secret spells out its own key, as in "quendal oauth |b-77.test|other" for process 77,
    // so a mixed-up lookup shows which entry it hit.
    auto secretOf = [](const std::string& service, const std::string& server,
                       const std::string& user) { return service + "|" + server + "|" + user; };
    // All 2 x 2 x 2 = 8 entries are stored before the first lookup; if two keys fell together, the
    // later secret would have overwritten the earlier one and the comparison below would fail.
    for (const auto& service : services)
        for (const auto& server : servers)
            for (const auto& user : users)
                ASSERT_TRUE(KeepSecret(service, server, user, secretOf(service, server, user)));

    // Dropping one entry leaves the seven others as they were.
    ASSERT_TRUE(DropSecret(kMail, servers[0], users[0]));
    for (const auto& service : services)
        for (const auto& server : servers)
            for (const auto& user : users) {
                SCOPED_TRACE(secretOf(service, server, user));
                const SecretLookup found = FindSecret(service, server, user);
                if (service == kMail && server == servers[0] && user == users[0]) {
                    EXPECT_EQ(found.answer, SecretAnswer::NotFound);
                } else {
                    EXPECT_EQ(found.answer, SecretAnswer::Found);
                    EXPECT_EQ(found.secret, secretOf(service, server, user));
                }
            }
}

// Windows takes at most 2560 bytes; a longer secret is refused under Wine too, which would
// take it, and the one kept before stays.
TEST_F(CredentialStore, ASecretTooLongIsRefusedAndTheOldOneKept) {
    const std::string server = Server("long");
    ASSERT_TRUE(KeepSecret(kOAuth, server, "mihon", "old"));
    // Exactly 2560 bytes still fit, and this write replaces "old".
    EXPECT_TRUE(KeepSecret(kOAuth, server, "mihon", std::string(2560, 'y')));
    // The short secret is put back so that the refused write below has a known value to leave in
    // place.
    ASSERT_TRUE(KeepSecret(kOAuth, server, "mihon", "old"));
    // One byte past the limit: KeepSecret returns false, and the lookup that follows must still
    // find "old".
    EXPECT_FALSE(KeepSecret(kOAuth, server, "mihon", std::string(2561, 'y')));
    const SecretLookup found = FindSecret(kOAuth, server, "mihon");
    EXPECT_EQ(found.answer, SecretAnswer::Found);
    EXPECT_EQ(found.secret, "old");
}

}  // namespace
}  // namespace quendal
