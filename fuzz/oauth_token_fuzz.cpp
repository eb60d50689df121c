// The token address's answer, from both sides.
//
// - Any answer: the first two bytes are the HTTP status (most often 200), the rest its body of
//   up to the 64 KiB the exchange takes. It gives a grant (status 200, a bearer token, an
//   expiry after now and at most a year and a day away) or a MailException naming the
//   provider; nothing else escapes.
// - The provider's answer made of the input (tokens of any text, any expires_in, as a number or
//   a string): the grant holds the same tokens and, for a lifetime of up to a year, expires
//   exactly that many seconds from now.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "mail/mail_request.h"
#include "mail/oauth.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr const char* kProvider = "oauth2.example.jp";
constexpr auto kLongestExpiry = 366 * 24h;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "oauth_token_fuzz: %s\n", what);
    std::abort();
}

void CheckAnyAnswer(int status, std::string_view body, Clock::time_point now) {
    try {
        const quendal::OAuthGrant grant = quendal::ReadTokenAnswer(status, body, kProvider, now);
        if (status != 200) Fail("a grant from a refusal");
        if (grant.accessToken.empty()) Fail("a grant without an access token");
        if (grant.expiresAt <= now || grant.expiresAt > now + kLongestExpiry)
            Fail("an expiry outside the lifetime a token can have");
    } catch (const quendal::MailException& e) {
        if (e.server() != kProvider) Fail("a failure that names another server");
    }
}

// Any bytes as a JSON string: they are the token's text, whatever it holds.
std::string Text(FuzzedDataProvider& in, size_t most) {
    const std::string bytes = in.ConsumeRandomLengthString(most);
    return nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void CheckProvidersAnswer(FuzzedDataProvider& in, Clock::time_point now) {
    const std::string access = Text(in, 2048);
    const std::string refresh = Text(in, 512);
    const bool asString = in.ConsumeBool();
    const long long lifetime = in.ConsumeIntegral<long long>();
    std::string body = "{\"access_token\":" + access + ",\"token_type\":\"Bearer\",\"expires_in\":";
    body += asString ? "\"" + std::to_string(lifetime) + "\"" : std::to_string(lifetime);
    body += ",\"refresh_token\":" + refresh + ",\"scope\":\"https://mail.google.com/\"}";

    const auto given = [](const std::string& json) {
        return nlohmann::json::parse(json).get<std::string>();
    };
    quendal::OAuthGrant grant;
    try {
        grant = quendal::ReadTokenAnswer(200, body, kProvider, now);
    } catch (const quendal::MailException&) {
        if (!given(access).empty()) Fail("a provider's grant was refused");
        return;
    }
    if (grant.accessToken != given(access) || grant.refreshToken != given(refresh))
        Fail("the tokens changed on the way");
    if (lifetime >= 1 && lifetime <= 365LL * 24 * 3600 &&
        grant.expiresAt != now + std::chrono::seconds(lifetime))
        Fail("the lifetime given is not the one kept");
    if (grant.expiresAt <= now || grant.expiresAt > now + kLongestExpiry)
        Fail("an expiry outside the lifetime a token can have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Clock::time_point now = Clock::now();
    if (size >= 2) {
        // Mostly 200: the answers that carry a grant are the ones worth reading.
        const int status = data[0] < 0xC0 ? 200 : 100 + (data[1] % 500);
        CheckAnyAnswer(status, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2),
                       now);
    }
    FuzzedDataProvider in(data, size);
    CheckProvidersAnswer(in, now);
    return 0;
}
