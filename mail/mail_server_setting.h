// The mail settings, kept in the ini file's [Server Section]: MailServer (the server, as
// ever), MailSecurity (none | starttls | tls; missing means none), MailUser, MailCaFile,
// MailSignIn (password | oauth; missing means password) and for OAuth 2.0 MailOAuthProvider
// (google | microsoft | other), MailOAuthClientId, MailOAuthClientSecret, MailOAuthAuthUrl,
// MailOAuthTokenUrl, MailOAuthScope, MailOAuthRedirectPort. The password and the tokens are never
// written there.
#pragma once

#include <functional>
#include <string>

#include "mail/mail_account.h"
#include "mail/mail_failure.h"
#include "mail/oauth.h"

namespace quendal {

// quendal.ini (the executable's base name) beside the executable when the user owns that
// folder; otherwise in the per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config),
// as IniPathFor (platform/ini_file.h) decides.
std::string IniFilePath();
// The same for a given executable path (IniFilePath passes the running one's).
std::string IniFilePathFor(const std::string& executablePath);

// The value of MailServer in [Server Section]; empty when absent. At most 511 bytes.
std::string ReadMailServer(const std::string& iniPath);

// Stores the value, creating file, section and key as needed; other lines stay as they were.
// Throws FileError when the file could not be written, IniValueRefused for a line break.
void WriteMailServer(const std::string& iniPath, const std::string& server);

// Shows the question modally; true when confirmed with OK, with the text entered (CP932).
using MailServerPrompt = std::function<bool(std::string& entered)>;

// The stored server, else asks once; a confirmed non-empty answer is stored when the file
// takes it, and returned either way. Empty when no server is known.
std::string EnsureMailServer(const std::string& iniPath, const MailServerPrompt& prompt);

// Everything of [Server Section] but the password, which is never written to the ini.
struct MailSettings {
    std::string server;    // MailServer, as stored
    std::string security;  // MailSecurity, as stored; empty when absent
    std::string user;      // MailUser, CP932
    std::string caFile;    // MailCaFile
    std::string signIn;    // MailSignIn, as stored; empty when absent
    std::string oauthProvider;
    std::string oauthClientId;
    // The registered application's, where the provider issues one to desktop programs (it
    // proves nothing there, RFC 8252 8.5); never the person's own secret.
    std::string oauthClientSecret;
    std::string oauthAuthUrl;  // empty: the preset's
    std::string oauthTokenUrl;
    std::string oauthScope;
    std::string oauthRedirectPort;  // empty: the system chooses; else 1 to 65535
};

MailSettings ReadMailSettings(const std::string& iniPath);
// Throws as WriteMailServer does.
void WriteMailSettings(const std::string& iniPath, const MailSettings& settings);

// A setting CheckMailSettings finds wrong: the front ends name its field or option by it.
enum class MailSettingFault {
    Security,           // MailSecurity is not empty, none, starttls or tls
    SignIn,             // MailSignIn is not empty, password or oauth
    OAuthProvider,      // not google, microsoft or other
    OAuthClientId,      // missing
    OAuthAuthUrl,       // the authorization address missing
    OAuthAuthHttps,     // ... not https://
    OAuthTokenUrl,      // the token address missing
    OAuthTokenHttps,    // ... not https://
    OAuthScope,         // missing
    OAuthRedirectPort,  // not empty nor a port number
    OAuthPlainRoute,    // an access token would go in the clear: MailSecurity none
    OAuthWithoutUser,   // an access token with no user (the account's mail address) to sign in
};

struct MailSettingsProblem {
    MailSettingFault fault;
    MailException error;  // as the mail layer reports it
};

// The first wrong setting, in the order the settings window shows its fields; nothing when a
// send can go. A misspelt "starttls" must not send in the clear, so an unknown security is wrong.
std::optional<MailSettingsProblem> CheckMailSettings(const MailSettings& settings);

// Why an access token may not sign in on this route (`server` names it): a plain route, or no
// user. The one rule for the settings and for every delivery that carries a token.
std::optional<MailSettingsProblem> TokenRouteProblem(MailSecurity security, const std::string& user,
                                                     const std::string& server);

// The account a delivery needs, the password left empty. Throws MailException(BadSetting)
// for an unknown security.
MailAccount AccountFromSettings(const MailSettings& settings);
MailAccount ReadMailAccount(const std::string& iniPath);  // from ReadMailSettings

// The provider to sign in with, or nothing for a password. Throws MailException(BadSetting)
// for an unknown sign-in or provider, and for a provider without its client id, https://
// addresses or scope.
std::optional<OAuthProvider> OAuthProviderFromSettings(const MailSettings& settings);

// What the settings resolve to, once for a send or a connection test.
struct MailRoute {
    MailAccount account;                    // the password and the token left empty
    std::optional<OAuthProvider> provider;  // OAuth 2.0; nothing: a password where a user is set
};

// Throws the MailException of CheckMailSettings's problem.
MailRoute ResolveMailSettings(const MailSettings& settings);

}  // namespace quendal
