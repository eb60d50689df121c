// The program's settings: the ini file, its place chosen once at start-up, and what it keeps.
// app/ makes one and hands it to the windows; none of them looks for the file itself.
#pragma once

#include <string>
#include <utility>

#include "mail/mail_server_setting.h"

namespace quendal {

class SettingsFile {
  public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    // quendal.ini where IniFilePath finds it for the running executable.
    static SettingsFile OfThisProgram() { return SettingsFile(IniFilePath()); }

    const std::string& path() const { return path_; }

    // The stored server, else asks once (see EnsureMailServer).
    std::string EnsureMailServer(const MailServerPrompt& prompt) const {
        return quendal::EnsureMailServer(path_, prompt);
    }
    MailSettings Mail() const { return ReadMailSettings(path_); }
    // Throws FileError, or IniValueRefused for a value that cannot be one line (see
    // WriteMailSettings).
    void StoreMail(const MailSettings& settings) const { WriteMailSettings(path_, settings); }

  private:
    std::string path_;
};

}  // namespace quendal
