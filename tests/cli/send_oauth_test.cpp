// zrgtool send --oauth: the address printed, the stand-in browser following it through the
// scripted provider, the mail sent with the token to aiosmtpd; and no secret left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/cli/zrgtool_runner.h"
#include "tests/support/fake_oauth_provider.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/test_certificates.h"

namespace quendal::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh provider and a sample.zrg made by the tool itself. RunWithBrowser leaves
// the address it found in `address`, so a test can look at it after the run.
class SendOAuthTest : public ZrgtoolTest {
  protected:
    void SetUp() override {
        ZrgtoolTest::SetUp();
        ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status,
                  0);
        // The file ends in a line break that the secret given to the provider below does not have.
        Put("client-secret", "the client secret\n");
    }

    // A full, valid command for a custom provider. `extra` goes at the end, so a test states only
    // what it adds.
    std::vector<std::string> Args(const SmtpSinkServer& sink, std::vector<std::string> extra) {
        const OAuthProvider p = provider.Provider();
        std::vector<std::string> args = {"send",
                                         "sample.zrg",
                                         "--template",
                                         SourcePath("res/form_au.def"),
                                         "--server",
                                         sink.named(),
                                         "--security",
                                         "starttls",
                                         "--user",
                                         "taro@example.jp",
                                         "--ca-file",
                                         TestCertificates::Get().ca(),
                                         "--oauth",
                                         "other",
                                         "--auth-url",
                                         p.authorizationUrl,
                                         "--token-url",
                                         p.tokenUrl,
                                         "--scope",
                                         p.scope,
                                         "--client-id",
                                         p.clientId,
                                         "--client-secret-file",
                                         "client-secret"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Runs zrgtool; once it has printed the address, the stand-in browser opens it.
    RunResult RunWithBrowser(const std::vector<std::string>& args, bool openBrowser = true) {
        // Run returns only when the tool has ended, but the tool waits for the browser, so the two
        // must run at once. The lambda may hold `args` by reference because get() below waits for
        // it.
        std::future<RunResult> run = std::async(std::launch::async, [&] { return Run(args); });
        // Lives until this function returns, so the browser outlasts the tool's run.
        std::unique_ptr<StandInBrowser> browser;
        // The wait doubles as the pause between looks at stderr, 20 ms each. It goes on after the
        // browser has started, until the tool ends.
        while (run.wait_for(20ms) != std::future_status::ready) {
            if (!openBrowser || browser) continue;
            const std::string err = ReadBytes(root_ + "/stderr");
            const size_t at = err.find("https://localhost:");
            const size_t end = err.find('\n', at);
            // The address counts only once its line end is there too, or a half-written line could
            // be opened. When `at` is npos the search for the line end finds nothing either, so
            // looking from there does no harm.
            if (at == std::string::npos || end == std::string::npos) continue;
            address = err.substr(at, end - at);
            browser = std::make_unique<StandInBrowser>(address);
        }
        return run.get();
    }

    FakeOAuthProvider provider{"quendal-test", "the client secret"};
    std::string address;
};

TEST_F(SendOAuthTest, SignsInThroughThePrintedAddressAndSendsWithTheToken) {
    SmtpSinkServer sink(BearerSinkOptions(provider, "xoauth2"));
    const std::vector<std::string> args = Args(sink, {});
    RunResult r = RunWithBrowser(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("open this address in a browser"), std::string::npos) << r.err;
    EXPECT_NE(address.find("code_challenge_method=S256"), std::string::npos) << address;
    EXPECT_NE(address.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    ASSERT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(sink.SignIns(), std::vector<std::string>{"XOAUTH2 taro@example.jp ok"});
    // The order matters: the grant comes first, then the code is exchanged for a token, with the
    // PKCE check passing.
    EXPECT_EQ(provider.Requests(),
              (std::vector<std::string>{"authorize grant", "token authorization_code ok",
                                        "token pkce ok"}));

    // No token and no client secret in what it said, in its command line, or in any file it
    // could have written (its home, data and working folders).
    std::vector<std::string> secrets = provider.AccessTokens();
    for (const std::string& t : provider.RefreshTokens()) secrets.push_back(t);
    secrets.push_back("the client secret");
    // Two tokens from the provider and the client secret. Without this count, empty token lists
    // would let the loop pass with no token looked for.
    ASSERT_EQ(secrets.size(), 3u);
    for (const std::string& secret : secrets) {
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
        for (const std::string& arg : args) EXPECT_EQ(arg.find(secret), std::string::npos);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            // The fixture wrote this file itself and it holds the client secret, so it would fail
            // the search.
            if (!entry.is_regular_file() || entry.path() == At("client-secret")) continue;
            EXPECT_EQ(ReadBytes(entry.path()).find(secret), std::string::npos)
                << secret << " in " << entry.path();
        }
    }
}

TEST_F(SendOAuthTest, ASignInThatDoesNotComeBackInTimeSendsNothing) {
    SmtpSinkServer sink(BearerSinkOptions(provider, "oauthbearer"));
    // With no browser nobody opens the address, so the sign-in can end only by the half-second
    // limit.
    RunResult r = RunWithBrowser(Args(sink, {"--sign-in-timeout", "0.5"}), false);
    EXPECT_EQ(r.status, 69) << r.err;
    EXPECT_NE(r.err.find("時間内に終わりませんでした"), std::string::npos) << r.err;
    EXPECT_TRUE(sink.SignIns().empty());
    EXPECT_TRUE(sink.Mails().empty());

    // Now the browser does come back, but with a refusal. The message must differ from the
    // timeout's, while the exit status stays 69. The sink is the same one, so its empty mail list
    // covers both runs.
    provider.Behave(R"({"authorize": "deny"})");
    r = RunWithBrowser(Args(sink, {}));
    EXPECT_EQ(r.status, 69) << r.err;
    EXPECT_NE(r.err.find("アクセスを許可してください"), std::string::npos) << r.err;
    EXPECT_TRUE(sink.Mails().empty());
}

// For a provider that takes only the redirect address registered with it: the same port each
// time, a sign-in right after another included (its closed connections still linger there).
TEST_F(SendOAuthTest, AFixedRedirectPortIsTheOneTheProviderIsGiven) {
    SmtpSinkServer sink(BearerSinkOptions(provider, "xoauth2"));
    const std::string port = std::to_string(FreeLoopbackPort());
    for (int round = 0; round < 2; ++round) {
        RunResult r = RunWithBrowser(Args(sink, {"--redirect-port", port, "--again"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(address.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A" + port + "%2F"),
                  std::string::npos)
            << address;
    }
    EXPECT_EQ(sink.Mails().size(), 2u);
}

TEST_F(SendOAuthTest, WrongUseIsAUsageError) {
    const std::vector<std::vector<std::string>> cases = {
        {"--oauth", "google", "--security", "starttls", "--user", "u"},  // no client id
        {"--oauth", "yahoo", "--client-id", "i", "--security", "starttls", "--user", "u"},
        {"--oauth", "google", "--client-id", "i", "--security", "starttls"},  // no user
        {"--oauth", "google", "--client-id", "i", "--user", "u"},             // plain route
        {"--oauth", "other", "--client-id", "i", "--security", "tls", "--user", "u"},
        {"--oauth", "google", "--client-id", "i", "--security", "tls", "--user", "u",
         "--password-file", "f"},
        {"--client-id", "i"},  // without --oauth
        {"--oauth", "google", "--client-id", "i", "--security", "tls", "--user", "u",
         "--redirect-port", "0"},
        {"--oauth", "google", "--client-id", "i", "--security", "tls", "--user", "u",
         "--redirect-port", "65536"},
        {"--oauth", "google", "--client-id", "i", "--security", "tls", "--user", "u",
         "--redirect-port", "http"},
        {"--redirect-port", "8080"},  // without --oauth
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args = {"send", "sample.zrg", "--server", "smtp.example.jp"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 64) << r.err;
    }
}

}  // namespace
}  // namespace quendal::testing
