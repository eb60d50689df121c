// The mail settings, kept in the ini file's [Server Section]: MailServer (the server, as
// ever), MailSecurity (none | starttls | tls; missing means none), MailUser, MailCaFile. The
// password is never written there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mail_request.h"

namespace quendal {

// quendal.ini (the executable's base name) beside the executable when that folder is writable
// or the file already exists there; otherwise in the per-user configuration folder.
std::string IniFilePath();
// The same for a given executable path (IniFilePath passes the running one's).
std::string IniFilePathFor(const std::string& executablePath);

// The value of MailServer in [Server Section]; empty when absent. At most 511 bytes.
std::string ReadMailServer(const std::string& iniPath);

// Stores the value, creating file, section and key as needed; other lines stay as they were.
// Returns false when the file could not be written.
bool WriteMailServer(const std::string& iniPath, const std::string& server);

// Every key of the section; the password stays empty. Throws MailException(BadSetting) when
// MailSecurity holds anything but none, starttls or tls (sending in the clear because of a
// misspelt "starttls" is not an option).
MailAccount ReadMailAccount(const std::string& iniPath);

// Stores server, security, user and CA file (never the password); false when the file could
// not be written.
bool WriteMailAccount(const std::string& iniPath, const MailAccount& account);

// Shows the question modally; true when confirmed with OK, with the text entered (CP932).
using MailServerPrompt = std::function<bool(std::string& entered)>;

// The stored server, else asks once; a confirmed non-empty answer is stored and returned.
// Empty when no server is known.
std::string EnsureMailServer(const std::string& iniPath, const MailServerPrompt& prompt);
std::string EnsureMailServer(const MailServerPrompt& prompt);

}  // namespace quendal

namespace quendal {

// How the connection to the mail server is protected.
enum class MailSecurity { None, StartTls, Tls };

// "none", "starttls", "tls" (any letter case); nothing for any other text.
std::optional<MailSecurity> ParseMailSecurity(std::string_view text);
const char* MailSecurityName(MailSecurity security);  // "none", "starttls", "tls"
// The port a server is reached on when the setting names none: 25, 587, 465.
uint16_t DefaultPort(MailSecurity security);

// Everything of [Server Section] but the password, which is never written to the ini.
struct MailSettings {
    std::string server;    // MailServer, as stored
    std::string security;  // MailSecurity, as stored; empty when absent
    std::string user;      // MailUser, CP932
    std::string caFile;    // MailCaFile
};

MailSettings ReadMailSettings(const std::string& iniPath);
// False when the file could not be written.
bool WriteMailSettings(const std::string& iniPath, const MailSettings& settings);

}  // namespace quendal
