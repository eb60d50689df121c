// Sign-in with OAuth 2.0 against a scripted provider on loopback, a stand-in browser, and real
// aiosmtpd servers that take the provider's access tokens with XOAUTH2, OAUTHBEARER or both.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "form/submission_mail.h"
#include "mail/loopback_redirect.h"
#include "mail/oauth.h"
#include "mail/smtp_module_loader.h"
#include "tests/mail/submission_request.h"
#include "tests/support/fake_oauth_provider.h"
#include "tests/support/smtp_sink_server.h"

namespace quendal {
namespace {

using namespace std::chrono_literals;
using testing::FakeOAuthProvider;
using testing::SmtpSinkServer;
using testing::StandInBrowser;

// Runs the call and hands back the kind of the MailException it throws, so that an expected
// failure fits in one EXPECT_EQ. An exception of another type passes through and fails the test in
// gtest. When nothing is thrown, the ADD_FAILURE already fails the test; BadRequest is returned
// only because some value has to be.
MailFailure KindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MailException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no MailException";
    return MailFailure::BadRequest;
}

TEST(Pkce, TheChallengeIsTheS256OfTheVerifier) {
    // RFC 7636, appendix B.
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const Pkce one = MakePkce();
    const Pkce two = MakePkce();
    // 32 bytes in base64url without padding take 43 characters (256 bits at 6 bits each, rounded
    // up), which is also the shortest verifier the RFC allows.
    EXPECT_EQ(one.verifier.size(), 43u);
    // The base64url alphabet without its "=" padding: none of these characters changes when it is
    // percent-encoded into a form.
    EXPECT_EQ(one.verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(one.challenge, PkceChallenge(one.verifier));
    // A constant verifier would pass every check above, so two calls have to differ.
    EXPECT_NE(one.verifier, two.verifier);
}

// The whole flow: the browser opened on the provider, the redirect, the exchange.
class OAuthFlow : public ::testing::Test {
  protected:
    // Runs a complete sign-in with a StandInBrowser in place of the person. The first bound limits
    // the wait for the browser and the second each exchange with the provider, as
    // EveryStepEndsAtItsBoundAndAtOnceOnCancel shows by shortening one at a time.
    OAuthGrant SignIn(bool noisy = false, const MailCancel* cancel = nullptr,
                      OAuthBounds bounds = {30s, 30s}) {
        return SignInWithBrowser(
            provider.Provider(),
            [this, noisy](const std::string& address) {
                // Kept so that tests can read the state and the code_challenge out of the address
                // the browser was sent to.
                opened.push_back(address);
                // Held in the fixture and not in a local, because the redirect is still to come
                // when this callback returns. A later sign-in replaces the browser of the one
                // before.
                browser = std::make_unique<StandInBrowser>(address, noisy);
            },
            bounds, cancel);
    }
    // One mail through `sink` with the grant.
    void SendWith(const SmtpSinkServer& sink, OAuthGrant& grant) {
        // WithAccessToken may call the lambda a second time with a new token after a refusal, so
        // the whole request is built inside it. The grant goes by reference: after a refresh the
        // caller finds the new tokens in it.
        WithAccessToken(
            provider.Provider(), grant,
            [&sink](const std::string& token) {
                MailRequest request =
                    SubmissionRequest("taro@example.jp", "subject", "body", MailAccount{});
                request.account.server = sink.named();
                // A token is refused as a BadSetting on a plain route, so the mail has to go over
                // STARTTLS, with the test CA given below to verify the sink.
                request.account.security = MailSecurity::StartTls;
                request.account.user = "taro@example.jp";
                request.account.accessToken = token;
                request.account.caFile = testing::TestCertificates::Get().ca();
                request.Send();
            },
            30s, nullptr);
    }

    // Declared before the browser, and so destroyed after it: members go in reverse order, and the
    // browser is gone before the provider it visits.
    FakeOAuthProvider provider;
    std::vector<std::string> opened;
    std::unique_ptr<StandInBrowser> browser;
};

TEST_F(OAuthFlow, SignsInThroughTheBrowserWithPkceAndState) {
    const OAuthGrant grant = SignIn(/*noisy=*/true);
    ASSERT_EQ(opened.size(), 1u);
    // The whole list is compared, so a second exchange or a needless refresh during the sign-in
    // would fail here as well.
    EXPECT_EQ(provider.Requests(),
              (std::vector<std::string>{"authorize grant", "token authorization_code ok",
                                        "token pkce ok"}));
    EXPECT_EQ(provider.AccessTokens(), std::vector<std::string>{grant.accessToken});
    EXPECT_EQ(provider.RefreshTokens(), std::vector<std::string>{grant.refreshToken});
    EXPECT_TRUE(grant.Fresh());
    // A second sign-in has a state and a challenge of its own.
    SignIn();
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(QueryValue(opened[0], "state"), QueryValue(opened[1], "state"));
    EXPECT_NE(QueryValue(opened[0], "code_challenge"), QueryValue(opened[1], "code_challenge"));
}

TEST_F(OAuthFlow, SendsWithTheMechanismTheServerOffersPreferringOauthbearer) {
    // The first two rows offer one mechanism each and show that both work; only the third, which
    // offers both, shows the preference.
    const struct {
        const char* offered;
        const char* used;
    } cases[] = {{"xoauth2", "XOAUTH2"},
                 {"oauthbearer", "OAUTHBEARER"},
                 {"xoauth2,oauthbearer", "OAUTHBEARER"}};
    // One sign-in serves all three servers, as the grant is not tied to the server the mail goes
    // to.
    OAuthGrant grant = SignIn();
    for (const auto& c : cases) {
        SmtpSinkServer sink(testing::BearerSinkOptions(provider, c.offered));
        SendWith(sink, grant);
        EXPECT_EQ(sink.SignIns(),
                  std::vector<std::string>{std::string(c.used) + " taro@example.jp ok"})
            << c.offered;
        ASSERT_EQ(sink.Mails().size(), 1u) << c.offered;
        EXPECT_EQ(sink.Mails()[0].to, std::vector<std::string>{kSubmissionAddress});
    }
}

// The steps build on each other: the sink's log and the grant carry over, so the expected lists
// and counts grow from step to step.
TEST_F(OAuthFlow, AnExpiredOrRefusedAccessTokenIsRefreshedOnceAndTheMailGoes) {
    SmtpSinkServer sink(testing::BearerSinkOptions(provider, "xoauth2"));
    OAuthGrant grant = SignIn();
    const std::string refresh = grant.refreshToken;

    // Expired by the clock: refreshed before the server sees it.
    grant.expiresAt = std::chrono::system_clock::now();
    SendWith(sink, grant);
    EXPECT_EQ(provider.Requests().back(), "token refresh_token ok");
    EXPECT_EQ(sink.SignIns(), std::vector<std::string>{"XOAUTH2 taro@example.jp ok"});

    // Revoked at the provider while it still looked fresh: refused, refreshed, sent again.
    provider.RevokeAccessTokens();
    SendWith(sink, grant);
    EXPECT_EQ(sink.SignIns(), (std::vector<std::string>{"XOAUTH2 taro@example.jp ok",
                                                        "XOAUTH2 taro@example.jp refused",
                                                        "XOAUTH2 taro@example.jp ok"}));
    EXPECT_EQ(sink.Mails().size(), 2u);
    EXPECT_EQ(grant.refreshToken, refresh) << "kept when the provider gives no new one";

    // A provider that rotates refresh tokens: the new one replaces the old.
    provider.Behave(R"({"rotate": true})");
    // An empty time_point is the clock's epoch, long past, so the token counts as expired.
    grant.expiresAt = {};
    SendWith(sink, grant);
    EXPECT_NE(grant.refreshToken, refresh);
    EXPECT_EQ(grant.refreshToken, provider.RefreshTokens().back());

    // A refresh token the provider no longer takes: only a new sign-in helps.
    OAuthGrant stale = grant;
    stale.refreshToken = refresh;
    stale.expiresAt = {};
    EXPECT_EQ(KindOf([&] { SendWith(sink, stale); }), MailFailure::GrantRefused);
    // Three mails from the three sends that worked; the failed one added none.
    EXPECT_EQ(sink.Mails().size(), 3u);
}

TEST_F(OAuthFlow, ATokenTheServerStillRefusesAfterARefreshIsReported) {
    SmtpSinkServer sink(testing::BearerSinkOptions(provider, "oauthbearer", "hanako@example.jp"));
    OAuthGrant grant = SignIn();
    // The server's user is another: no token helps, and refreshing once is enough to know.
    EXPECT_EQ(KindOf([&] { SendWith(sink, grant); }), MailFailure::TokenRefused);
    EXPECT_EQ(sink.SignIns().size(), 2u);
    EXPECT_TRUE(sink.Mails().empty());

    // A token refreshed for its age and refused at once is reported, not refreshed again.
    const size_t requests = provider.Requests().size();
    grant.expiresAt = {};
    EXPECT_EQ(KindOf([&] { SendWith(sink, grant); }), MailFailure::TokenRefused);
    EXPECT_EQ(sink.SignIns().size(), 3u);
    const std::vector<std::string> all = provider.Requests();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(requests), all.end()),
              std::vector<std::string>{"token refresh_token ok"});
}

TEST_F(OAuthFlow, TheProvidersRefusalsAreTheirOwnKinds) {
    const struct {
        const char* behaviour;
        const char* scope;
        MailFailure failure;
    } cases[] = {
        {R"({"authorize": "deny"})", "mail", MailFailure::ConsentMissing},
        // Another state is anyone's request: refused, and the sign-in waits to its bound.
        {R"({"authorize": "wrong_state"})", "mail", MailFailure::SignInTimedOut},
        {"{}", "mail contacts", MailFailure::ScopeRefused},
        {R"({"token": "invalid_client"})", "mail", MailFailure::ClientRefused},
        {R"({"token": "invalid_grant"})", "mail", MailFailure::GrantRefused},
        {R"({"token": "server_error"})", "mail", MailFailure::ProviderFailed},
        {R"({"token": "garbage"})", "mail", MailFailure::ProviderFailed},
    };
    for (const auto& c : cases) {
        provider.Behave(c.behaviour);
        OAuthProvider p = provider.Provider(c.scope);
        EXPECT_EQ(KindOf([&] {
                      SignInWithBrowser(
                          p,
                          [this](const std::string& address) {
                              browser = std::make_unique<StandInBrowser>(address);
                          },
                          {c.failure == MailFailure::SignInTimedOut ? 2s : 30s, 30s}, nullptr);
                  }),
                  c.failure)
            << c.behaviour << " " << c.scope;
    }
    // A secret the provider does not know is a client it does not know.
    FakeOAuthProvider withSecret("quendal-test", "the secret");
    OAuthProvider p = withSecret.Provider();
    p.clientSecret = "another";
    EXPECT_EQ(KindOf([&] {
                  SignInWithBrowser(
                      p,
                      [this](const std::string& address) {
                          browser = std::make_unique<StandInBrowser>(address);
                      },
                      {30s, 30s}, nullptr);
              }),
              MailFailure::ClientRefused);
}

TEST_F(OAuthFlow, EveryStepEndsAtItsBoundAndAtOnceOnCancel) {
    // The person never comes back from the browser.
    auto start = std::chrono::steady_clock::now();
    // The opener does nothing, so no redirect arrives and the 300 ms bound has to end the wait.
    // Finishing under 10 s shows that the 30 s meant for the exchange was not used in its place.
    EXPECT_EQ(KindOf([&] {
                  SignInWithBrowser(
                      provider.Provider(), [](const std::string&) {}, {300ms, 30s}, nullptr);
              }),
              MailFailure::SignInTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // The exchange, then the refresh, to a provider that does not answer.
    provider.Behave(R"({"token": "slow", "refresh": "slow"})");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(KindOf([&] {
                  SignIn(false, nullptr, {30s, 500ms});
              }),
              MailFailure::ProviderUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // Made-up tokens are enough, since the provider does not answer the refresh in any case.
    OAuthGrant grant{"at", "rt", {}};
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(KindOf([&] { RefreshGrant(provider.Provider(), grant, 500ms, nullptr); }),
              MailFailure::ProviderUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    // Cancelled while waiting for the browser, in the exchange, in the refresh.
    for (int step = 0; step < 3; ++step) {
        MailCancel cancel;
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(300ms);
            cancel.Cancel();
        });
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(KindOf([&] {
                      if (step == 0) {
                          SignInWithBrowser(
                              provider.Provider(), [](const std::string&) {}, {60s, 60s}, &cancel);
                      } else if (step == 1) {
                          SignIn(false, &cancel, {60s, 60s});
                      } else {
                          RefreshGrant(provider.Provider(), grant, 60s, &cancel);
                      }
                  }),
                  MailFailure::Cancelled)
            << step;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << step;
        // The thread uses this round's `cancel` and must be joined before both go out of scope;
        // destroying a joinable std::thread terminates the program. The checks above are EXPECTs,
        // which do not return early past this line.
        canceller.join();
    }
}

TEST(OAuthRoute, ATokenNeverGoesOnAPlainRouteNorToAPlainTokenAddress) {
    SmtpSinkServer plain;
    MailAccount account;
    // The account's security is left at its default, the plain route. The message must name
    // STARTTLS, so that the person learns which setting to change.
    account.server = plain.server();
    account.user = "taro@example.jp";
    account.accessToken = "at-secret";
    MailRequest request = SubmissionRequest("taro@example.jp", "s", "b", account);
    try {
        request.Send();
        // ADD_FAILURE and not FAIL, which would return and skip the check that no mail arrived.
        ADD_FAILURE() << "sent";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::BadSetting);
        EXPECT_NE(MailFailureText(e).find("STARTTLS"), std::string::npos);
    }
    EXPECT_TRUE(plain.Mails().empty());

    OAuthProvider provider;
    // The token address is http, and a refresh token would travel on it in the clear. BadSetting
    // instead of ProviderUnreachable shows that the address itself is refused, not that a
    // connection to it failed.
    provider.tokenUrl = "http://127.0.0.1:9/token";
    provider.clientId = "id";
    OAuthGrant grant{"", "rt", {}};
    EXPECT_EQ(KindOf([&] { RefreshGrant(provider, grant, 1s, nullptr); }), MailFailure::BadSetting);
}

TEST(OAuthRoute, TheModuleItselfSendsNoTokenOnAPlainRoute) {
    // A plain server that offers XOAUTH2 in the clear, reached past the mail layer's own check.
    FakeOAuthProvider provider;
    testing::SinkOptions options = testing::BearerSinkOptions(provider, "xoauth2");
    options.mode = "plain";
    SmtpSinkServer offering(options);
    const std::string host = "127.0.0.1";
    QuendalSmtpJob job{};
    job.abi = kQuendalSmtpAbi;
    job.mode = kQuendalSmtpTest;
    job.security = kQuendalSmtpSecurityNone;
    job.host = host.c_str();
    job.port = offering.port();
    job.ehloName = "localhost";
    job.user = "taro@example.jp";
    job.password = "";
    job.bearer = "at-secret";
    job.caFile = "";
    job.from = job.to = job.data = "";
    job.deadlineMs = 20000;
    job.connectTimeoutMs = 20000;
    job.cancelFd = -1;
    QuendalSmtpOutcome outcome{};
    EXPECT_EQ(LoadSmtpModule()(&job, &outcome), kQuendalSmtpBadSetting);
    EXPECT_TRUE(offering.SignIns().empty());
}

TEST(OAuthRoute, AServerThatTakesOnlyPasswordsIsToldApartFromARefusedToken) {
    testing::SinkOptions options;
    options.mode = "starttls";
    options.certificate = testing::TestCertificates::Get().cert("localhost");
    options.key = testing::TestCertificates::Get().key("localhost");
    // The sink is given a user and a password but no provider, so its sign-in is by password only.
    // The client has to conclude OAuthUnavailable from that; TokenRefused would wrongly send the
    // person back to the sign-in.
    options.user = "taro@example.jp";
    options.password = "pass word";
    SmtpSinkServer sink(options);
    MailAccount account;
    account.server = sink.named();
    account.security = MailSecurity::StartTls;
    account.user = "taro@example.jp";
    account.accessToken = "at-any";
    account.caFile = testing::TestCertificates::Get().ca();
    EXPECT_EQ(KindOf([&] { TestMailConnection(account, 30s); }), MailFailure::OAuthUnavailable);
}

TEST(OAuthFailureText, SaysWhatToDoInJapanese) {
    const struct {
        MailFailure kind;
        const char* part;
    } cases[] = {
        {MailFailure::TokenRefused, "アクセストークンを受け付けませんでした"},
        {MailFailure::OAuthUnavailable, "「パスワード」にしてください"},
        {MailFailure::SignInTimedOut, "もう一度送信して"},
        {MailFailure::ConsentMissing, "アクセスを許可してください"},
        {MailFailure::ScopeRefused, "https://outlook.office.com/SMTP.Send offline_access"},
        {MailFailure::ClientRefused, "クライアントID"},
        {MailFailure::GrantRefused, "サインインし直してください"},
        {MailFailure::ProviderUnreachable, "トークンのURL"},
    };
    for (const auto& c : cases) {
        // The exception is built by hand with a kind and a server name, so the texts are tested
        // without causing each failure. Only the part that tells the person what to do is
        // compared, which leaves the rest of the wording free to change.
        const std::string text = MailFailureText(MailException(c.kind, "login.example.jp"));
        EXPECT_NE(text.find(c.part), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace quendal
