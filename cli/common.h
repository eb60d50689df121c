// What every command needs: argument parsing, messages, reading a form, writing to a descriptor.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <string_view>
#include <vector>
#include "platform/atomic_file.h"

#include "cli/commands.h"
#include "form/form_file.h"
#include "form/form_record.h"
#include "platform/printable.h"

namespace quendal::cli {

// A command's own failure: what() is its stderr line (after "zrgtool: "), status() its exit
// status.
class CommandFailed : public std::runtime_error {
  public:
    CommandFailed(int status, const std::string& line)
        : std::runtime_error(line), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

struct OptionSpec {
    const char* name;   // "--template"
    const char* alias;  // "-o", or nullptr
    bool takesValue;
};

struct ParsedArgs {
    std::vector<std::string> positionals;
    std::map<std::string, std::string> options;  // by spec name; a flag maps to ""; last wins

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    const std::string* Value(const std::string& name) const;
};

// Wrong use of a command: what() is what is wrong.
class UsageError : public std::runtime_error {
  public:
    UsageError(const Command& command, const std::string& message)
        : std::runtime_error(message), command_(&command) {}
    const Command& command() const { return *command_; }

  private:
    const Command* command_;
};

// Accepts "--name value", "--name=value", the alias, and "--" before positionals that begin
// with "-". Throws UsageError for an option `command` does not take or one without its value.
ParsedArgs ParseArgs(const Command& command, const Args& args,
                     const std::vector<OptionSpec>& specs);

// "zrgtool: <message>" on stderr (the message is UTF-8, made Printable).
void PrintError(std::string_view message);
// The same for a text of several lines: "zrgtool: " before each, each made Printable.
void PrintErrorLines(std::string_view message);

// The file the command works on: the messages that name no file of their own (a refused
// version, the validation messages, a mail failure, what was delivered) are about it.
void SetMessageFile(const std::string& path);
// "zrgtool: FILE: <line>" on stderr for each line of `message` (UTF-8, each made Printable);
// without a file set, as PrintErrorLines.
void PrintAboutFile(std::string_view message);

// The form file at `path`, read as the format says; one of another size than a form file's
// is read all the same, with a warning on stderr.
StoredForm ReadFormWarned(const std::string& path);

// "U+001B" and the like.
std::string CodePoint(char32_t c);

// The message and the command's usage line on stderr; returns kExitUsage.
int ReportUsageError(const UsageError& e);

// The system's words for the current errno.
std::string ErrnoText();

}  // namespace quendal::cli
