// The sign-in's own parts, without a provider: the authorization address, the loopback
// redirect's reading and its bounds. Built for every platform (a test server is not needed).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "mail/loopback_redirect.h"
#include "mail/mail_failure.h"
#include "mail/oauth.h"

namespace quendal {
namespace {

using namespace std::chrono_literals;

// Runs the call and returns the kind of the MailException it throws; an exception of another type
// passes through. If nothing is thrown the test is marked as failed, and BadRequest only fills the
// return value. ADD_FAILURE is used since FAIL returns without a value and would not compile here.
MailFailure KindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MailException& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no MailException";
    return MailFailure::BadRequest;
}

TEST(AuthorizationAddress, CarriesTheFlowsFieldsEncodedAndWantsHttps) {
    OAuthProvider provider = PresetProvider(OAuthPreset::Microsoft);
    // Unencoded, the blank and the '&' would break the query or start a new field; they must come
    // out as %20 and %26.
    provider.clientId = "client id&1";
    const std::string address =
        AuthorizationAddress(provider, "http://127.0.0.1:5000/", "st", "ch");
    EXPECT_EQ(address,
              "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?response_type=code&"
              "client_id=client%20id%261&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&scope="
              "https%3A%2F%2Foutlook.office.com%2FSMTP.Send%20offline_access&state=st&"
              "code_challenge=ch&code_challenge_method=S256");
    // Google gives a refresh token only when asked for one.
    OAuthProvider google = PresetProvider(OAuthPreset::Google);
    google.clientId = "id";
    EXPECT_NE(AuthorizationAddress(google, "http://127.0.0.1:1/", "s", "c")
                  .find("&access_type=offline&prompt=consent"),
              std::string::npos);

    // The client id is still set from above, so the http scheme is the only thing left to object
    // to.
    provider.authorizationUrl = "http://login.example.jp/authorize";
    EXPECT_EQ(KindOf([&] { AuthorizationAddress(provider, "http://127.0.0.1:1/", "s", "c"); }),
              MailFailure::BadSetting);
    provider = PresetProvider(OAuthPreset::Other);
    // Here the address is a proper https one, which leaves the client id as the reason for the
    // refusal.
    provider.authorizationUrl = "https://login.example.jp/authorize";
    EXPECT_EQ(KindOf([&] { AuthorizationAddress(provider, "http://127.0.0.1:1/", "s", "c"); }),
              MailFailure::ClientRefused)
        << "no client id";
}

// A moment well inside any clock's range.
const std::chrono::system_clock::time_point kNow =
    std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);

TEST(TokenAnswer, TheLifetimeIsClampedWhateverExpiresInHolds) {
    const auto longest = std::chrono::hours(24 * 366);
    const struct {
        const char* expiresIn;  // the JSON value; nullptr: no expires_in
        std::chrono::seconds lifetime;
    } cases[] = {
        {"3600", 3600s},
        {"\"3600\"", 3600s},
        {"3599.9", 3599s},
        {"1", 1s},
        {nullptr, 120s},  // tried once and refreshed when refused
        {"0", 120s},
        {"0.5", 120s},
        {"-5", 120s},
        {"-1e300", 120s},
        {"\"-40\"", 120s},
        {"\"soon\"", 120s},
        {"null", 120s},
        {"true", 120s},
        {"[3600]", 120s},
        {"1e300", longest},
        {"9223372036854775807", longest},
        {"18446744073709551615", longest},
        {"\"99999999999999999999999\"", longest},
        {"31708800.5", longest},
    };
    for (const auto& c : cases) {
        std::string body = R"({"access_token": "at", "token_type": "Bearer")";
        if (c.expiresIn != nullptr) body += std::string(R"(, "expires_in": )") + c.expiresIn;
        body += "}";
        const OAuthGrant grant = ReadTokenAnswer(200, body, "login.example.jp", kNow);
        EXPECT_EQ(grant.expiresAt - kNow, c.lifetime) << body;
    }
}

TEST(TokenAnswer, OnlyABearerTokenIsTaken) {
    const struct {
        const char* body;
        bool taken;
    } cases[] = {
        {R"({"access_token": "at", "token_type": "Bearer", "refresh_token": "rt"})", true},
        {R"({"access_token": "at", "token_type": "bearer"})", true},
        {R"({"access_token": "at", "token_type": "mac"})", false},
        {R"({"access_token": "at", "token_type": "N_A"})", false},
        {R"({"access_token": "at"})", false},
        {R"({"token_type": "Bearer"})", false},
        {R"({"access_token": "", "token_type": "Bearer"})", false},
    };
    for (const auto& c : cases) {
        if (c.taken) {
            EXPECT_EQ(ReadTokenAnswer(200, c.body, "login.example.jp", kNow).accessToken, "at")
                << c.body;
        } else {
            EXPECT_EQ(KindOf([&] { ReadTokenAnswer(200, c.body, "login.example.jp", kNow); }),
                      MailFailure::ProviderFailed)
                << c.body;
        }
    }
}

// What the person is told to do follows the answer: a 400 that names no error is a code or
// refresh token refused (sign in again), a 5xx the server's trouble (try later).
TEST(TokenAnswer, ARefusalWithoutAnErrorBodyAsksForAFreshSignIn) {
    const struct {
        int status;
        const char* body;
        MailFailure kind;
    } cases[] = {
        {400, "", MailFailure::GrantRefused},
        {400, "Bad Request", MailFailure::GrantRefused},
        {400, "{}", MailFailure::GrantRefused},
        {400, R"({"error_description": "AADSTS70000"})", MailFailure::GrantRefused},
        {400, R"({"error": "invalid_grant"})", MailFailure::GrantRefused},
        {400, R"({"error": "invalid_client"})", MailFailure::ClientRefused},
        {400, R"({"error": "temporarily_unavailable"})", MailFailure::ProviderFailed},
        {401, "", MailFailure::ProviderFailed},
        {500, "", MailFailure::ProviderFailed},
        {503, "{}", MailFailure::ProviderFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOf([&] { ReadTokenAnswer(c.status, c.body, "login.example.jp", kNow); }),
                  c.kind)
            << c.status << " " << c.body;
    }
    EXPECT_NE(MailFailureText(MailException(MailFailure::GrantRefused, "login.example.jp"))
                  .find("サインインし直して"),
              std::string::npos);
}

TEST(OAuthGrant, IsFreshOnlyWithAMinuteToSpare) {
    const struct {
        const char* token;
        std::chrono::seconds left;
        bool fresh;
    } cases[] = {
        {"at", 3600s, true}, {"at", 61s, true},  {"at", 60s, false}, {"at", 30s, false},
        {"at", 0s, false},   {"at", -5s, false}, {"", 3600s, false},
    };
    for (const auto& c : cases) {
        const OAuthGrant grant{c.token, "rt", kNow + c.left};
        EXPECT_EQ(grant.Fresh(kNow), c.fresh) << c.left.count() << " s, token " << c.token;
    }
    EXPECT_FALSE((OAuthGrant{"at", "rt", {}}.Fresh(kNow))) << "no lifetime known";
}

TEST(QueryValue, ReadsOneFieldPercentDecoded) {
    struct Case {
        const char* target;
        const char* key;
        // nullopt means the field is absent, which differs from present but empty, as in "state=".
        // A '+' reads as a blank, text after '#' does not count, and "codex" is not taken for
        // "code".
        std::optional<std::string> value;
    } cases[] = {
        {"/?code=abc&state=xyz", "state", "xyz"},
        {"/?code=a%2Fb%3D&state=x", "code", "a/b="},
        {"/?error=access_denied&error_description=The+user+said+no", "error_description",
         "The user said no"},
        {"/?state=&code=1", "state", ""},
        {"/?code=1#state=2", "state", std::nullopt},
        {"/?codex=1", "code", std::nullopt},
        {"/favicon.ico", "code", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryValue(c.target, c.key), c.value) << c.target;
}

// Write callback for libcurl, which may call it several times for one answer, so it appends. It
// must return the number of bytes taken; any other number makes libcurl abort the transfer.
size_t Keep(char* data, size_t size, size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

// Asks the listener for `target` from a thread, as a browser would, keeping the answer with its
// header.
std::thread Visit(uint16_t port, std::string target, std::string* answer) {
    // Port and target are captured by value because Visit returns while the thread is still
    // running. The answer is only pointed to: it must outlive the thread and may be read only
    // after the join.
    return std::thread([port, target, answer] {
        CURL* curl = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Puts the status line and header fields into the same string as the page, which lets the
        // tests look for 404 and Cache-Control there.
        curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
        // Bounds the request, so that joining the thread ends even if the listener never answers.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    });
}

// A connection that says nothing, as a browser's preconnect; nullptr when none is taken.
std::unique_ptr<CURL, void (*)(CURL*)> Connect(uint16_t port) {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // libcurl stops after connecting and sends no request. The connection stays open as long as
    // the returned handle lives.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    if (curl_easy_perform(curl.get()) != CURLE_OK) curl.reset();
    return curl;
}

TEST(LoopbackRedirect, ListensOnLoopbackAtAPortTheSystemChose) {
    LoopbackRedirect one;
    // Both listeners are alive at once, so they cannot have been given the same port.
    LoopbackRedirect two;
    EXPECT_NE(one.port(), 0);
    EXPECT_NE(one.port(), two.port());
    EXPECT_EQ(one.RedirectUri(), "http://127.0.0.1:" + std::to_string(one.port()) + "/");
    EXPECT_NE(Connect(one.port()), nullptr);
}

TEST(LoopbackRedirect, TakesTheRedirectWithItsStateAndWaitsPastAnyOther) {
    struct Case {
        const char* target;
        std::optional<MailFailure> failure;  // none: the code "C1" comes back
        const char* page;
    } cases[] = {
        {"/?code=C1&state=S1", std::nullopt, "200 OK"},
        {"/?state=S1&code=C1&scope=mail", std::nullopt, "サインインしました。"},
        {"/?error=access_denied&state=S1", MailFailure::ConsentMissing, "できませんでした"},
        {"/?error=invalid_scope&state=S1", MailFailure::ScopeRefused, "できませんでした"},
        {"/?error=server_error&state=S1", MailFailure::ProviderFailed, "できませんでした"},
        // Anyone on the machine can send these: they are refused and the wait goes on.
        {"/?code=C1&state=S2", MailFailure::SignInTimedOut, "400 Bad Request"},
        {"/?code=C1", MailFailure::SignInTimedOut, "無効です"},
        {"/?error=access_denied&state=S2", MailFailure::SignInTimedOut, "無効です"},
        {"/?state=S1", MailFailure::SignInTimedOut, "認可コードがありません"},
        {"/favicon.ico", MailFailure::SignInTimedOut, "404 Not Found"},
    };
    for (const Case& c : cases) {
        LoopbackRedirect redirect;
        std::string answer;
        std::thread browser = Visit(redirect.port(), c.target, &answer);
        const bool waitsOn = c.failure == MailFailure::SignInTimedOut;
        const auto until = std::chrono::steady_clock::now() + (waitsOn ? 1s : 10s);
        std::optional<MailFailure> failure;
        std::string code;
        try {
            code = redirect.WaitForCode("S1", until, nullptr, "login.example.jp");
        } catch (const MailException& e) {
            failure = e.kind();
            EXPECT_EQ(e.server(), "login.example.jp");
        }
        browser.join();
        EXPECT_EQ(failure, c.failure) << c.target;
        if (!c.failure) {
            EXPECT_EQ(code, "C1");
        }
        EXPECT_NE(answer.find(c.page), std::string::npos) << c.target << ": " << answer;
        EXPECT_NE(answer.find("Cache-Control: no-store"), std::string::npos);
    }
}

TEST(LoopbackRedirect, EndsAtItsBoundOrAtOnceOnCancelWhileNothingComes) {
    LoopbackRedirect redirect;
    // A connection that says nothing (a browser's preconnect) holds nothing up.
    const auto idle = Connect(redirect.port());
    ASSERT_NE(idle, nullptr);
    auto start = std::chrono::steady_clock::now();
    // The bound is 300 ms; the 5 s checked below leaves room for a slow machine and still catches
    // a wait held up by the idle connection.
    EXPECT_EQ(KindOf([&] { redirect.WaitForCode("S", start + 300ms, nullptr, "p"); }),
              MailFailure::SignInTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    MailCancel cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(100ms);
        cancel.Cancel();
    });
    start = std::chrono::steady_clock::now();
    // With a bound of 60 s, ending within 5 s can only come from the cancel, sent after about 100
    // ms while the wait is normally under way.
    EXPECT_EQ(KindOf([&] { redirect.WaitForCode("S", start + 60s, &cancel, "p"); }),
              MailFailure::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The thread uses cancel by reference, so it has to finish before cancel goes out of scope.
    canceller.join();
}

TEST(RandomUrlToken, IsUrlSafeOfTheLengthAskedAndNeverTheSame) {
    const std::string one = RandomUrlToken(32);
    // The argument counts random bytes, not characters: 32 bytes are 256 bits, which at 6 bits a
    // character take 43 characters, without '=' padding.
    EXPECT_EQ(one.size(), 43u);
    EXPECT_EQ(
        one.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_NE(one, RandomUrlToken(32));
}

}  // namespace
}  // namespace quendal
