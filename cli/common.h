// What every command needs: argument parsing, messages, reading a form, writing to a descriptor.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <string_view>
#include <vector>
#include "platform/atomic_file.h"

#include "cli/commands.h"
#include "form/form_record.h"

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

// Accepts "--name value", "--name=value", the alias, and "--" before positionals that begin
// with "-". Returns an empty text on success, else what is wrong.
std::string ParseArgs(const Args& args, const std::vector<OptionSpec>& specs, ParsedArgs& out);

// "zrgtool: <message>" on stderr (the message is UTF-8).
void PrintError(std::string_view message);

// Prints the message and the command's usage line on stderr; returns kExitUsage.
int UsageError(const Command& command, std::string_view message);

// The system's words for the current errno.
std::string ErrnoText();

}  // namespace quendal::cli
