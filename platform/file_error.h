// How the core reports a failure, and FileError, the failure of a file.
//
// The core (platform/, form/, mail/) returns a value or throws a typed exception derived from
// std::runtime_error: FileError (a file that cannot be read or written), VersionRefused (a form
// file of another version, form/form_document.h), MailException (a mail not delivered,
// mail/mail_request.h), TcpError (inside the mail layer only). An answer that may be missing
// is a value too (an optional, or a check's code such as ValidateForm's); a bool with an
// out-parameter for the reason is not used. Each front end turns the exceptions into words in
// one place: the windows into a box (ui/error_box.h), zrgtool into a stderr line and its exit
// status (cli/main.cpp).
#pragma once

#include <stdexcept>
#include <string>

namespace quendal {

class FileError : public std::runtime_error {
  public:
    enum class Action { Read, Write };

    // `reason` is the system's own words (strerror).
    FileError(Action action, std::string path, std::string reason)
        : std::runtime_error(
              std::string(action == Action::Read ? "cannot read " : "cannot write ") + path + ": " +
              reason),
          action_(action),
          path_(std::move(path)),
          reason_(std::move(reason)) {}
    Action action() const { return action_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    Action action_;
    std::string path_;
    std::string reason_;
};

}  // namespace quendal
