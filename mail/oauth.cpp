#include "mail/oauth.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "mail/loopback_redirect.h"
#include "mail/secure_random.h"
#include "mail/smtp_module_loader.h"

namespace quendal {
namespace {

// A token answer is a few kilobytes; more is no answer of a token address.
constexpr size_t kAnswerLimit = 65536;
// Access tokens live an hour or so; a longer lifetime is taken as this, so that no answer can
// push the expiry past what a time point holds.
constexpr long long kLongestLifetime = 366LL * 24 * 3600;

// Only ASCII letters change, whatever the locale, so protocol words compare the same everywhere.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Three bytes make four digits of six bits each. One byte left over gives two digits and two give
// three, with no "=" padding, as PKCE demands. The bytes FB FF become 62, 63, 60, which is "-_8".
std::string Base64Url(const unsigned char* data, size_t size) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        const unsigned value = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) |
                               (i + 2 < size ? data[i + 2] : 0);
        out.push_back(kDigits[(value >> 18) & 63]);
        out.push_back(kDigits[(value >> 12) & 63]);
        if (i + 1 < size) out.push_back(kDigits[(value >> 6) & 63]);
        if (i + 2 < size) out.push_back(kDigits[value & 63]);
    }
    return out;
}

// RFC 3986's unreserved characters stay; everything else is %XX.
std::string PercentEncoded(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because a negative char would index outside kHex. A space
    // becomes %20, not "+".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// A field with an empty value is left out altogether, so a client without a secret sends no
// client_secret. The keys are not encoded and must be plain words. A code of "a/b" with an empty
// secret gives "code=a%2Fb".
std::string Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (value.empty()) continue;
        if (!out.empty()) out += '&';
        out += key;
        out += '=';
        out += PercentEncoded(value);
    }
    return out;
}

// An entry point of the SMTP module, or MailException(ModuleMissing) naming `server`.
void* ModuleEntry(const char* name, const std::string& server) {
    void* entry = nullptr;
    try {
        // The loader's own exception is translated so that callers meet a MailException here as
        // for any other failure. A module that loads but lacks the entry point gets the same kind
        // below.
        entry = SmtpModuleSymbol(name);
    } catch (const SmtpModuleMissing& missing) {
        throw MailException(MailFailure::ModuleMissing, server, {},
                            CleanServerText(missing.what()));
    }
    if (entry == nullptr) {
        throw MailException(MailFailure::ModuleMissing, server, {},
                            std::string("the module has no ") + name);
    }
    return entry;
}

// A plain function with an untyped context, as the module's job takes no C++ callable. It is set
// only together with a MailCancel, so the context needs no null check.
int AskCancel(const void* context) {
    return static_cast<const MailCancel*>(context)->IsCancelled() ? 1 : 0;
}

OAuthGrant PostForTokens(const OAuthProvider& provider, const std::string& form,
                         std::chrono::milliseconds deadline, const MailCancel* cancel) {
    const std::string host = HostOfUrl(provider.tokenUrl);
    if (!IsHttpsUrl(provider.tokenUrl)) {
        throw MailException(MailFailure::BadSetting, provider.tokenUrl, {},
                            "the token address must be https://");
    }
    if (cancel != nullptr && cancel->IsCancelled()) {
        throw MailException(MailFailure::Cancelled, host);
    }
    CheckCaFile(provider.caFile, host);
    auto post = reinterpret_cast<QuendalHttpsPost>(ModuleEntry("quendal_https_post", host));
    std::vector<char> body(kAnswerLimit);
    QuendalHttpsJob job{};
    job.abi = kQuendalSmtpAbi;
    job.url = provider.tokenUrl.c_str();
    job.form = form.c_str();
    job.caFile = provider.caFile.c_str();
    job.deadlineMs = deadline.count();
    job.connectTimeoutMs = std::min(deadline, kDefaultConnectTimeout).count();
    job.cancelFd = cancel != nullptr ? cancel->WaitHandle() : -1;
    job.isCancelled = cancel != nullptr ? AskCancel : nullptr;
    job.cancelContext = cancel;
    job.body = body.data();
    job.bodyCapacity = body.size();
    QuendalHttpsOutcome outcome{};
    const int failure = post(&job, &outcome);
    if (failure == static_cast<int>(MailFailure::Cancelled)) {
        throw MailException(MailFailure::Cancelled, host);
    }
    if (failure != 0) {
        throw MailException(MailFailure::ProviderUnreachable, host, {},
                            CleanServerText(outcome.detail));
    }
    if (outcome.bodyCut) {
        throw MailException(MailFailure::ProviderFailed, host, {}, "answer too long");
    }
    return ReadTokenAnswer(outcome.status, std::string_view(body.data(), outcome.bodySize), host,
                           std::chrono::system_clock::now());
}

// The whole seconds an answer's expires_in gives, at most kLongestLifetime; 0 when it gives
// none above 0 (missing, negative, a fraction of one, not a number). A string is read as its
// leading digits.
long long LifetimeSeconds(const nlohmann::json& answer) {
    auto it = answer.find("expires_in");
    if (it == answer.end()) return 0;
    if (it->is_number_unsigned()) {
        const auto value = it->get<unsigned long long>();
        return value > static_cast<unsigned long long>(kLongestLifetime)
                   ? kLongestLifetime
                   : static_cast<long long>(value);
    }
    if (it->is_number()) {
        const auto value = it->get<double>();
        if (!(value >= 1)) return 0;
        return value >= kLongestLifetime ? kLongestLifetime : static_cast<long long>(value);
    }
    if (it->is_string()) {
        // strtoll stops at the range's end where atoll would overflow.
        const long long value = std::strtoll(it->get<std::string>().c_str(), nullptr, 10);
        return value < 0 ? 0 : std::min(value, kLongestLifetime);
    }
    return 0;
}

}  // namespace

OAuthGrant ReadTokenAnswer(int status, std::string_view body, const std::string& provider,
                           std::chrono::system_clock::time_point now) {
    nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    // A 400 is the request's fault, not the server's: with no error named, the code or the
    // refresh token it carried is what strict providers refuse, so signing in again helps.
    const bool namesError = answer.is_object() && answer.contains("error");
    if (status == 400 && !namesError) {
        throw MailException(MailFailure::GrantRefused, provider, {}, "HTTP 400");
    }
    if (!answer.is_object()) {
        throw MailException(MailFailure::ProviderFailed, provider, {},
                            "HTTP " + std::to_string(status));
    }
    auto text = [&answer](const char* key) {
        auto it = answer.find(key);
        return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (status != 200 || answer.contains("error")) {
        const std::string error = text("error");
        std::string detail = error.empty() ? "HTTP " + std::to_string(status) : error;
        if (const std::string description = text("error_description"); !description.empty()) {
            detail += ": " + description;
        }
        throw MailException(OAuthErrorKind(error), provider, {}, detail);
    }
    OAuthGrant grant;
    grant.accessToken = text("access_token");
    grant.refreshToken = text("refresh_token");
    if (grant.accessToken.empty() || Lower(text("token_type")) != "bearer") {
        throw MailException(MailFailure::ProviderFailed, provider, {}, "no bearer access token");
    }
    // Without a lifetime the token is tried once and refreshed when refused.
    const long long seconds = LifetimeSeconds(answer);
    grant.expiresAt = now + std::chrono::seconds(seconds > 0 ? seconds : 120);
    return grant;
}

std::optional<OAuthPreset> ParseOAuthPreset(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower == "google") return OAuthPreset::Google;
    if (lower == "microsoft") return OAuthPreset::Microsoft;
    if (lower == "other") return OAuthPreset::Other;
    return std::nullopt;
}

// These are the words ParseOAuthPreset reads back. With no default label, a compiler can warn when
// a new preset is not handled.
const char* OAuthPresetName(OAuthPreset preset) {
    switch (preset) {
        case OAuthPreset::Google:
            return "google";
        case OAuthPreset::Microsoft:
            return "microsoft";
        case OAuthPreset::Other:
            break;
    }
    return "other";
}

OAuthProvider PresetProvider(OAuthPreset preset) {
    OAuthProvider provider;
    switch (preset) {
        case OAuthPreset::Google:
            provider.authorizationUrl = "https://accounts.google.com/o/oauth2/v2/auth";
            provider.tokenUrl = "https://oauth2.googleapis.com/token";
            provider.scope = "https://mail.google.com/";
            break;
        case OAuthPreset::Microsoft:
            // "common" takes work or school accounts and personal ones alike.
            provider.authorizationUrl =
                "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
            provider.tokenUrl = "https://login.microsoftonline.com/common/oauth2/v2.0/token";
            // Two scopes in one string, parted by a space. Microsoft issues a refresh token only
            // when offline_access is among them.
            provider.scope = "https://outlook.office.com/SMTP.Send offline_access";
            break;
        case OAuthPreset::Other:
            break;
    }
    return provider;
}

// The minute's margin keeps a token from running out during the sign-in it is used for. A grant
// with the assumed lifetime of 120 seconds therefore counts as fresh for about 60.
bool OAuthGrant::Fresh(std::chrono::system_clock::time_point now) const {
    return !accessToken.empty() && expiresAt > now + std::chrono::minutes(1);
}

// The argument counts random bytes, not characters: 16 bytes give 22 characters.
std::string RandomUrlToken(size_t bytes) {
    std::vector<unsigned char> random(bytes);
    FillSecureRandom(random.data(), random.size());
    return Base64Url(random.data(), random.size());
}

// The hash is taken over the verifier's text, not the random bytes behind it, and its raw 32 bytes
// are encoded, not their hex form. The provider repeats this sum, so any difference makes the
// exchange fail.
std::string PkceChallenge(std::string_view verifier) {
    auto sha256 = reinterpret_cast<QuendalSha256>(ModuleEntry("quendal_sha256", {}));
    unsigned char digest[32];
    sha256(verifier.data(), verifier.size(), digest);
    return Base64Url(digest, sizeof digest);
}

// The challenge travels through the browser while the verifier stays in the process until the
// exchange, so a code picked up on the way is of no use alone.
Pkce MakePkce() {
    Pkce pkce;
    pkce.verifier = RandomUrlToken(32);  // 43 characters, RFC 7636's least
    pkce.challenge = PkceChallenge(pkce.verifier);
    return pkce;
}

std::string AuthorizationAddress(const OAuthProvider& provider, const std::string& redirectUri,
                                 const std::string& state, const std::string& challenge) {
    if (!IsHttpsUrl(provider.authorizationUrl)) {
        throw MailException(MailFailure::BadSetting, provider.authorizationUrl, {},
                            "the authorization address must be https://");
    }
    if (provider.clientId.empty()) {
        throw MailException(MailFailure::ClientRefused, HostOfUrl(provider.authorizationUrl), {},
                            "no client id");
    }
    std::string address = provider.authorizationUrl;
    // A configured address may already carry a query, which is then continued with "&" instead of
    // a second "?".
    address += address.find('?') == std::string::npos ? '?' : '&';
    address += Form({{"response_type", "code"},
                     {"client_id", provider.clientId},
                     {"redirect_uri", redirectUri},
                     {"scope", provider.scope},
                     {"state", state},
                     {"code_challenge", challenge},
                     {"code_challenge_method", "S256"}});
    // Google gives a refresh token only when asked for one, and again only with the consent.
    if (HostOfUrl(provider.authorizationUrl) == "accounts.google.com") {
        // The leading "&" is right because Form has already written response_type. The test goes
        // by the address, not the preset, so a provider set as "other" with this host gets the
        // same treatment.
        address += "&access_type=offline&prompt=consent";
    }
    return address;
}

// The redirect address must equal the one sent in the authorization request, and the verifier must
// belong to the challenge sent there; the provider refuses the code otherwise.
OAuthGrant ExchangeCode(const OAuthProvider& provider, const std::string& code,
                        const std::string& verifier, const std::string& redirectUri,
                        std::chrono::milliseconds deadline, const MailCancel* cancel) {
    return PostForTokens(provider,
                         Form({{"grant_type", "authorization_code"},
                               {"code", code},
                               {"redirect_uri", redirectUri},
                               {"client_id", provider.clientId},
                               {"client_secret", provider.clientSecret},
                               {"code_verifier", verifier}}),
                         deadline, cancel);
}

void RefreshGrant(const OAuthProvider& provider, OAuthGrant& grant,
                  std::chrono::milliseconds deadline, const MailCancel* cancel) {
    if (grant.refreshToken.empty()) {
        throw MailException(MailFailure::GrantRefused, HostOfUrl(provider.tokenUrl), {},
                            "no refresh token");
    }
    OAuthGrant fresh = PostForTokens(provider,
                                     Form({{"grant_type", "refresh_token"},
                                           {"refresh_token", grant.refreshToken},
                                           {"client_id", provider.clientId},
                                           {"client_secret", provider.clientSecret},
                                           {"scope", provider.scope}}),
                                     deadline, cancel);
    // A provider may leave the refresh token out of its answer when the old one stays valid.
    // Without this line the next refresh would fail and the person would have to sign in again.
    if (fresh.refreshToken.empty()) fresh.refreshToken = grant.refreshToken;
    // The caller's grant is replaced only here, so a failed or cancelled refresh leaves it as it
    // was.
    grant = std::move(fresh);
}

OAuthGrant SignInWithBrowser(const OAuthProvider& provider,
                             const std::function<void(const std::string& address)>& openBrowser,
                             const OAuthBounds& bounds, const MailCancel* cancel) {
    const std::string host = HostOfUrl(provider.authorizationUrl);
    if (!IsHttpsUrl(provider.tokenUrl)) {
        throw MailException(MailFailure::BadSetting, provider.tokenUrl, {},
                            "the token address must be https://");
    }
    LoopbackRedirect redirect(provider.redirectPort);
    const Pkce pkce = MakePkce();
    const std::string state = RandomUrlToken(16);
    const std::string address =
        AuthorizationAddress(provider, redirect.RedirectUri(), state, pkce.challenge);
    const auto until = std::chrono::steady_clock::now() + bounds.browser;
    openBrowser(address);
    const std::string code = redirect.WaitForCode(state, until, cancel, host);
    return ExchangeCode(provider, code, pkce.verifier, redirect.RedirectUri(), bounds.exchange,
                        cancel);
}

// Refreshes at most once and calls attempt at most twice, so attempt must be fit to run again
// after TokenRefused. The deadline bounds the refresh, not attempt. Even when this throws, the
// grant may hold new tokens worth saving.
void WithAccessToken(const OAuthProvider& provider, OAuthGrant& grant,
                     const std::function<void(const std::string& accessToken)>& attempt,
                     std::chrono::milliseconds deadline, const MailCancel* cancel) {
    bool refreshed = false;
    if (!grant.Fresh()) {
        RefreshGrant(provider, grant, deadline, cancel);
        refreshed = true;
    }
    try {
        attempt(grant.accessToken);
    } catch (const MailException& failure) {
        // A token just given and refused is no matter of age: refreshing cannot help.
        if (failure.kind() != MailFailure::TokenRefused || refreshed) throw;
        // Reached when a token that looked fresh was refused, for instance because it was revoked
        // early. A failure of the second attempt goes straight to the caller.
        RefreshGrant(provider, grant, deadline, cancel);
        attempt(grant.accessToken);
    }
}

// The scheme may be in any case, but something must follow it. The explicit length 5 keeps the NUL
// in the set of refused characters. That matters because the token address goes to the module as a
// C string, which would end at a NUL.
bool IsHttpsUrl(std::string_view url) {
    return Lower(url.substr(0, 8)) == "https://" && url.size() > 8 &&
           url.find_first_of(std::string_view(" \t\r\n\0", 5)) == std::string_view::npos;
}

std::string HostOfUrl(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    // The path and query are cut off first, so that an "@" inside them is not taken for the end of
    // a user name.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so it is cut after the bracket instead of at the first
    // colon: "me@[::1]:443" gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the
    // result is empty.
    if (!rest.empty() && rest.front() == '[')
        return std::string(rest.substr(0, rest.find(']') + 1));
    return std::string(rest.substr(0, rest.find(':')));
}

// The names are matched exactly as the standards spell them; an unknown or empty one falls through
// to ProviderFailed.
MailFailure OAuthErrorKind(std::string_view error) {
    if (error == "access_denied" || error == "consent_required" ||
        error == "interaction_required") {
        return MailFailure::ConsentMissing;
    }
    if (error == "invalid_scope") return MailFailure::ScopeRefused;
    if (error == "invalid_client" || error == "unauthorized_client") {
        return MailFailure::ClientRefused;
    }
    // This covers a used or expired code as well as a revoked refresh token, so a new browser
    // sign-in is the way on.
    if (error == "invalid_grant") return MailFailure::GrantRefused;
    return MailFailure::ProviderFailed;
}

}  // namespace quendal
