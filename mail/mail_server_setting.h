// The mail settings, kept in the ini file's [Server Section]: MailServer (the server, as
// ever), MailSecurity (none | starttls | tls; missing means none), MailUser, MailCaFile,
// MailSignIn (password | oauth; missing means password) and for OAuth 2.0 MailOAuthProvider
// (google | microsoft | other), MailOAuthClientId, MailOAuthClientSecret, MailOAuthAuthUrl,
// MailOAuthTokenUrl, MailOAuthScope. The password and the tokens are never written there.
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
};

MailSettings ReadMailSettings(const std::string& iniPath);
// Throws as WriteMailServer does.
void WriteMailSettings(const std::string& iniPath, const MailSettings& settings);

// The account a delivery needs, the password left empty. Throws MailException(BadSetting)
// when the security is anything but empty, none, starttls or tls: a misspelt "starttls" must
// not send in the clear.
MailAccount AccountFromSettings(const MailSettings& settings);
MailAccount ReadMailAccount(const std::string& iniPath);  // from ReadMailSettings

// The provider to sign in with, or nothing for a password. Throws MailException(BadSetting)
// for an unknown sign-in or provider, and for a provider without its addresses or scope.
std::optional<OAuthProvider> OAuthProviderFromSettings(const MailSettings& settings);

}  // namespace quendal
