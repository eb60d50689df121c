#include "mail/mail_server_setting.h"

#include <cerrno>
#include <cstring>

#include "mail/mail_failure.h"
#include "mail/server_address.h"
#include "platform/exe_path.h"
#include "platform/file_error.h"
#include "platform/ini_file.h"
#include "platform/user_folders.h"

namespace quendal {
namespace {

constexpr const char* kSection = "Server Section";
constexpr const char* kKey = "MailServer";
constexpr const char* kSecurityKey = "MailSecurity";
constexpr const char* kUserKey = "MailUser";
constexpr const char* kCaFileKey = "MailCaFile";
constexpr const char* kSignInKey = "MailSignIn";
constexpr const char* kProviderKey = "MailOAuthProvider";
constexpr struct {
    const char* key;
    std::string MailSettings::*field;
} kOAuthFields[] = {
    {kProviderKey, &MailSettings::oauthProvider},
    {"MailOAuthClientId", &MailSettings::oauthClientId},
    {"MailOAuthClientSecret", &MailSettings::oauthClientSecret},
    {"MailOAuthAuthUrl", &MailSettings::oauthAuthUrl},
    {"MailOAuthTokenUrl", &MailSettings::oauthTokenUrl},
    {"MailOAuthScope", &MailSettings::oauthScope},
    {"MailOAuthRedirectPort", &MailSettings::oauthRedirectPort},
};

// The per-user folder may not exist yet; the folder beside the executable always does.
void MakeIniFolder(const std::string& iniPath) {
    const std::string folder = FolderOf(iniPath);
    // The reason is taken from errno, so no other call may come between the failure and strerror.
    if (!MakeFolders(folder))
        throw FileError(FileError::Action::Write, folder, std::strerror(errno));
}

}  // namespace

std::string IniFilePathFor(const std::string& executablePath) {
    return IniPathFor(executablePath, UserConfigHome());
}

std::string IniFilePath() { return IniFilePathFor(ExecutablePath()); }

std::string ReadMailServer(const std::string& iniPath) {
    return ReadIniValue(iniPath, kSection, kKey, "", kIniValueLimit);
}

void WriteMailServer(const std::string& iniPath, const std::string& server) {
    MakeIniFolder(iniPath);
    WriteIniValue(iniPath, kSection, kKey, server);
}

// An empty result has three causes: no prompt was given, the question was not confirmed, or the
// answer was blank. The order of the tests matters, because calling an empty std::function would
// throw std::bad_function_call.
std::string EnsureMailServer(const std::string& iniPath, const MailServerPrompt& prompt) {
    std::string stored = ReadMailServer(iniPath);
    if (!stored.empty()) return stored;
    std::string entered;
    if (!prompt || !prompt(entered) || entered.empty()) return {};
    try {
        // If this write fails, the next call finds nothing stored and asks again.
        WriteMailServer(iniPath, entered);
    } catch (const std::runtime_error&) {
        // Written back when possible; this window uses the answer either way.
    }
    return entered;
}

}  // namespace quendal

namespace quendal {

MailSettings ReadMailSettings(const std::string& iniPath) {
    MailSettings settings;
    settings.server = ReadMailServer(iniPath);
    settings.security = ReadIniValue(iniPath, kSection, kSecurityKey);
    settings.user = ReadIniValue(iniPath, kSection, kUserKey);
    settings.caFile = ReadIniValue(iniPath, kSection, kCaFileKey);
    settings.signIn = ReadIniValue(iniPath, kSection, kSignInKey);
    for (const auto& f : kOAuthFields) settings.*f.field = ReadIniValue(iniPath, kSection, f.key);
    return settings;
}

namespace {

// An empty value is written only over a key that is there, so that a file keeps its shape.
void WriteSetting(const std::string& iniPath, const char* key, const std::string& value) {
    // No stored value can be a line break, so it tells a missing key from an empty one.
    if (value.empty() && ReadIniValue(iniPath, kSection, key, "\n") == "\n") return;
    // Clearing a stored MailUser leaves the key with an empty value; in a file without MailUser
    // the same call adds nothing.
    WriteIniValue(iniPath, kSection, key, value);
}

}  // namespace

// The keys are stored one by one, not as a unit. A line break in the user name throws at MailUser,
// when the server and security before it are already stored and the keys after it keep their old
// values.
void WriteMailSettings(const std::string& iniPath, const MailSettings& settings) {
    MakeIniFolder(iniPath);
    WriteSetting(iniPath, kKey, settings.server);
    WriteSetting(iniPath, kSecurityKey, settings.security);
    WriteSetting(iniPath, kUserKey, settings.user);
    WriteSetting(iniPath, kCaFileKey, settings.caFile);
    WriteSetting(iniPath, kSignInKey, settings.signIn);
    for (const auto& f : kOAuthFields) WriteSetting(iniPath, f.key, settings.*f.field);
}

namespace {

MailSettingsProblem Problem(MailSettingFault fault, const std::string& server, std::string detail) {
    return {fault, MailException(MailFailure::BadSetting, server, {}, std::move(detail))};
}

std::optional<MailSettingsProblem> SecurityProblem(const MailSettings& settings,
                                                   MailSecurity& security) {
    security = MailSecurity::None;
    if (settings.security.empty()) return std::nullopt;
    const std::optional<MailSecurity> parsed = ParseMailSecurity(settings.security);
    if (!parsed) {
        return Problem(MailSettingFault::Security, settings.server,
                       std::string(kSecurityKey) + "=" + settings.security);
    }
    security = *parsed;
    return std::nullopt;
}

std::optional<MailSettingsProblem> ProviderProblem(const MailSettings& settings,
                                                   std::optional<OAuthProvider>& provider) {
    provider.reset();
    const std::string& kind = settings.signIn;
    if (kind.empty() || kind == "password") return std::nullopt;
    if (kind != "oauth") {
        return Problem(MailSettingFault::SignIn, settings.server,
                       std::string(kSignInKey) + "=" + kind);
    }
    const std::optional<OAuthPreset> preset = ParseOAuthPreset(settings.oauthProvider);
    if (!preset) {
        return Problem(MailSettingFault::OAuthProvider, settings.server,
                       std::string(kProviderKey) + "=" + settings.oauthProvider);
    }
    OAuthProvider p = PresetProvider(*preset);
    if (!settings.oauthAuthUrl.empty()) p.authorizationUrl = settings.oauthAuthUrl;
    if (!settings.oauthTokenUrl.empty()) p.tokenUrl = settings.oauthTokenUrl;
    if (!settings.oauthScope.empty()) p.scope = settings.oauthScope;
    p.clientId = settings.oauthClientId;
    p.clientSecret = settings.oauthClientSecret;
    p.caFile = settings.caFile;
    const std::string& server = settings.server;
    if (p.clientId.empty())
        return Problem(MailSettingFault::OAuthClientId, server, kOAuthIncomplete);
    if (p.authorizationUrl.empty()) {
        return Problem(MailSettingFault::OAuthAuthUrl, server, kOAuthIncomplete);
    }
    if (!IsHttpsUrl(p.authorizationUrl)) {
        return Problem(MailSettingFault::OAuthAuthHttps, p.authorizationUrl,
                       "the authorization address must be https://");
    }
    if (p.tokenUrl.empty())
        return Problem(MailSettingFault::OAuthTokenUrl, server, kOAuthIncomplete);
    if (!IsHttpsUrl(p.tokenUrl)) {
        return Problem(MailSettingFault::OAuthTokenHttps, p.tokenUrl,
                       "the token address must be https://");
    }
    if (p.scope.empty()) return Problem(MailSettingFault::OAuthScope, server, kOAuthIncomplete);
    if (const std::string& port = settings.oauthRedirectPort; !port.empty()) {
        const std::optional<uint16_t> number = ParsePortNumber(port);
        if (!number) {
            return Problem(MailSettingFault::OAuthRedirectPort, server,
                           "MailOAuthRedirectPort=" + port);
        }
        p.redirectPort = *number;
    }
    provider = std::move(p);
    return std::nullopt;
}

}  // namespace

std::optional<MailSettingsProblem> TokenRouteProblem(MailSecurity security, const std::string& user,
                                                     const std::string& server) {
    // A token is as good as a password for its lifetime: it never goes out in the clear.
    if (security == MailSecurity::None) {
        return Problem(MailSettingFault::OAuthPlainRoute, server, kOAuthNeedsTls);
    }
    if (user.empty()) {
        return MailSettingsProblem{MailSettingFault::OAuthWithoutUser,
                                   MailException(MailFailure::SignInRequired, server)};
    }
    return std::nullopt;
}

std::optional<MailSettingsProblem> CheckMailSettings(const MailSettings& settings) {
    MailSecurity security;
    if (auto problem = SecurityProblem(settings, security)) return problem;
    std::optional<OAuthProvider> provider;
    if (auto problem = ProviderProblem(settings, provider)) return problem;
    if (provider) return TokenRouteProblem(security, settings.user, settings.server);
    return std::nullopt;
}

MailAccount AccountFromSettings(const MailSettings& settings) {
    MailAccount account;
    account.server = settings.server;
    if (auto problem = SecurityProblem(settings, account.security)) throw problem->error;
    account.user = settings.user;
    account.caFile = settings.caFile;
    return account;
}

MailAccount ReadMailAccount(const std::string& iniPath) {
    return AccountFromSettings(ReadMailSettings(iniPath));
}

std::optional<OAuthProvider> OAuthProviderFromSettings(const MailSettings& settings) {
    std::optional<OAuthProvider> provider;
    if (auto problem = ProviderProblem(settings, provider)) throw problem->error;
    return provider;
}

MailRoute ResolveMailSettings(const MailSettings& settings) {
    if (auto problem = CheckMailSettings(settings)) throw problem->error;
    return MailRoute{AccountFromSettings(settings), OAuthProviderFromSettings(settings)};
}

}  // namespace quendal
