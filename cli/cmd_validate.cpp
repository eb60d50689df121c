/*
 * Runs the form rules over one form file, prints their messages as UTF-8 and hands the first
 * failed rule's number back as the exit status.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "form/form_file.h"
#include "form/validation.h"
#include "platform/cp932.h"

namespace quendal::cli {
namespace {

int Run(const Args& args) {
    const ParsedArgs parsed = ParseArgs(kValidateCommand, args, {});
    if (parsed.positionals.size() != 1) throw UsageError(kValidateCommand, "expects one form file");

    const auto [version, record, size] = ReadFormWarned(parsed.positionals[0]);
    std::string messages;
    // The first failed rule's number is the exit status.
    const ValidationRule rule = ValidateForm(record, messages);
    // This happens before the status is returned, so a failed write ends in kExitIo even when a
    // rule failed too.
    if (!WriteAll(1, DecodeCp932(messages))) {
        throw CommandFailed(kExitIo, "cannot write to standard output: " + ErrnoText());
    }
    // The enum converts to int by itself, so its values are the exit statuses listed in the help
    // below. Renumbering the rules would change what calling scripts see.
    return rule;
}

}  // namespace

const Command kValidateCommand = {
    "validate",
    "validate FILE.zrg",
    "Checks the form as the window's Convert does and prints one line (UTF-8) per failed rule\n"
    "on standard output. The form's version is not checked.\n"
    "\n"
    "Exit status: the code of the first failed rule: 0 the form passes, 1 author number (for a\n"
    "change), 2 name, 3 reading, 4 handle, 5 name and handle both private, 6 mail address,\n"
    "7 home page, 8 postal code, 9 prefecture, 10 city, 11 street, 12 phone; 64 usage error,\n"
    "65 an empty file (no form file), 74 the file cannot be read.\n",
    Run,
};

}  // namespace quendal::cli
