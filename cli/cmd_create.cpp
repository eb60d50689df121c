#include <cerrno>
#include <cstring>

#include "cli/commands.h"
#include "cli/common.h"
#include "cli/form_json.h"
#include "form/form_file.h"
#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "platform/file_error.h"
#include "platform/program_io.h"

namespace quendal::cli {
namespace {

// A form's JSON is a few kilobytes; more is no form, and is not held in memory to find out.
constexpr size_t kMostJsonBytes = 1 << 20;

int Run(const Args& args) {
    const ParsedArgs parsed = ParseArgs(kCreateCommand, args, {{"--output", "-o", true}});
    if (parsed.positionals.size() != 1) throw UsageError(kCreateCommand, "expects one JSON file");
    const std::string* outPath = parsed.Value("--output");
    if (!outPath || outPath->empty()) throw UsageError(kCreateCommand, "needs -o OUT.zrg");
    const std::string& inPath = parsed.positionals[0];

    // A FIFO or a device is refused at once, never waited on.
    std::string input = ReadWholeFile(inPath, kMostJsonBytes + 1);
    if (input.size() > kMostJsonBytes) {
        PrintError(inPath + ": more than 1 MiB, too large for a form's JSON; nothing written");
        return kExitData;
    }
    const FormFromJson form = ReadFormJson(input);
    if (form.outcome == FormFromJson::Outcome::NoObject) {
        PrintError(inPath + ": " + form.faults.front());
        return kExitData;
    }
    if (form.outcome == FormFromJson::Outcome::Faults) {
        for (const std::string& fault : form.faults) PrintError(fault);
        PrintError(inPath + ": nothing written");
        return kExitData;
    }
    WriteFormFile(*outPath, form.version, form.record);
    return kExitOk;
}

}  // namespace

// The widths and the size limit in this help are typed by hand, while the code takes them from the
// field table and constants; a change there has to be repeated here.
const Command kCreateCommand = {
    "create",
    "create JSON_FILE -o OUT.zrg",
    "Writes a form file from a JSON object with the keys that show prints (UTF-8 texts, kind\n"
    "and flags as integers, comment as an array of up to three texts). A missing key is an\n"
    "empty text or 0. Every text must be representable in CP932 and fit its field: at most\n"
    "its width less one byte (name 100 bytes, authorNumber and postalCode 8, phone 15, a\n"
    "comment slot 250, formVersion 103) and hold no control character (the comment alone\n"
    "may hold line breaks). The input is at most 1 MiB. The file is replaced whole or not at\n"
    "all.\n"
    "\n"
    "  -o, --output OUT.zrg   the form file to write\n"
    "\n"
    "Exit status: 0 written; 64 usage error; 65 invalid JSON or more than 1 MiB, an unknown\n"
    "key, a wrong type, a number out of range, a character CP932 cannot hold, a control\n"
    "character or a text too long (each named on stderr, nothing written);\n"
    "74 JSON_FILE cannot be read or OUT cannot be written.\n",
    Run,
};

}  // namespace quendal::cli
