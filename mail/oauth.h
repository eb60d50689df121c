// Sign-in with OAuth 2.0 as a desktop program should do it (RFC 8252): the system browser on
// the provider's authorization address with PKCE (S256) and a random state, the answer taken on
// a loopback redirect (mail/loopback_redirect.h), the code exchanged for tokens over HTTPS, the
// access token refreshed with the refresh token. Used by the windows and by zrgtool alike.
//
//  - Everything blocks its thread and ends within its bound, or at once on MailCancel. Failures
//    are MailException with the sign-in's kinds (SignInTimedOut, ConsentMissing, ScopeRefused,
//    ClientRefused, GrantRefused, ProviderFailed, ProviderUnreachable) and server() the
//    provider's host; Cancelled for a cancel at any step. A redirect with another state is
//    anyone's request on this machine: refused, and the wait goes on.
//  - The token address must be https://; HTTPS goes through the SMTP module's libcurl, so that
//    the programs link no TLS library.
//  - Nothing here stores, logs or shows a token: the caller keeps the refresh token (the
//    windows in the keyring, zrgtool nowhere).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mail_request.h"

namespace quendal {

enum class OAuthPreset { Google, Microsoft, Other };

// "google", "microsoft", "other" (any letter case); nothing for any other text.
std::optional<OAuthPreset> ParseOAuthPreset(std::string_view text);
const char* OAuthPresetName(OAuthPreset preset);

struct OAuthProvider {
    std::string authorizationUrl;  // https://, opened in the browser
    std::string tokenUrl;          // https://, where the code and the refresh token go
    std::string scope;             // space-separated
    std::string clientId;          // the registered application's, from the user or the package
    std::string clientSecret;      // only where the provider issues one to desktop programs
    std::string caFile;            // more trusted certificates for the token address; "" none
    // The loopback redirect's port, for providers that match the registered redirect address
    // exactly; 0: one the system chooses (RFC 8252 7.3).
    uint16_t redirectPort = 0;
};

// The addresses and scope of a preset; the client id and secret are left to the caller.
// Other gives an empty provider.
OAuthProvider PresetProvider(OAuthPreset preset);

struct OAuthGrant {
    std::string accessToken;
    std::string refreshToken;                           // empty when the provider gave none
    std::chrono::system_clock::time_point expiresAt{};  // epoch: unknown, taken as expired
    // Usable for a while yet (a minute's margin, for the clock and the delivery).
    bool Fresh(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;
};

struct Pkce {
    std::string verifier;   // 43 characters of base64url
    std::string challenge;  // base64url(SHA-256(verifier)), method S256
};

// Fresh random bytes from the system, as base64url without padding.
std::string RandomUrlToken(size_t bytes);
// Throws MailException(ModuleMissing) when the module that brings SHA-256 cannot be loaded.
Pkce MakePkce();
// RFC 7636's S256 transform (for the tests' and the fake provider's side).
std::string PkceChallenge(std::string_view verifier);

// The address to open in the browser. Throws MailException(BadSetting) when the provider's
// authorization address is not https:// or the client id is missing.
std::string AuthorizationAddress(const OAuthProvider& provider, const std::string& redirectUri,
                                 const std::string& state, const std::string& challenge);

struct OAuthBounds {
    std::chrono::milliseconds browser{std::chrono::minutes(5)};  // the person's sign-in
    std::chrono::milliseconds exchange = kDefaultMailDeadline;   // each HTTPS exchange
};

// The provider's answer to a token request, read at `now`: the grant (a bearer token, its
// lifetime from expires_in, clamped), or the MailException its error names (server() is
// `provider`).
OAuthGrant ReadTokenAnswer(int status, std::string_view body, const std::string& provider,
                           std::chrono::system_clock::time_point now);

// The code for tokens. The verifier and redirect address are the ones of the authorization.
OAuthGrant ExchangeCode(const OAuthProvider& provider, const std::string& code,
                        const std::string& verifier, const std::string& redirectUri,
                        std::chrono::milliseconds deadline, const MailCancel* cancel);

// A new access token for the grant's refresh token, which stays unless the provider gives a
// new one. Throws GrantRefused when the provider no longer takes it.
void RefreshGrant(const OAuthProvider& provider, OAuthGrant& grant,
                  std::chrono::milliseconds deadline, const MailCancel* cancel);

// The whole sign-in: a loopback redirect on 127.0.0.1 at a port the system chooses, PKCE and
// state, `openBrowser` given the address (it opens the browser, or prints the address), the
// wait for the redirect within bounds.browser, the exchange.
OAuthGrant SignInWithBrowser(const OAuthProvider& provider,
                             const std::function<void(const std::string& address)>& openBrowser,
                             const OAuthBounds& bounds, const MailCancel* cancel);

// Runs `attempt` with an access token of the grant: refreshed first when it is not fresh, and
// refreshed and tried once more when the server refuses it (TokenRefused). Throws what
// `attempt` throws, and GrantRefused when the refresh token is no longer taken: only a new
// sign-in helps then.
void WithAccessToken(const OAuthProvider& provider, OAuthGrant& grant,
                     const std::function<void(const std::string& accessToken)>& attempt,
                     std::chrono::milliseconds deadline, const MailCancel* cancel);

// Whether `url` is an https:// address (any letter case) with something after the scheme and
// no blank or line break in it.
bool IsHttpsUrl(std::string_view url);

// The host of an https:// address, for messages ("" when there is none).
std::string HostOfUrl(std::string_view url);

// An OAuth error code as the kind of failure it is (access_denied -> ConsentMissing, ...).
MailFailure OAuthErrorKind(std::string_view error);

}  // namespace quendal
