#include "cli/commands.h"
#include "cli/common.h"
#include "cli/form_json.h"

namespace quendal::cli {
namespace {

int Run(const Args& args) {
    const ParsedArgs parsed = ParseArgs(kShowCommand, args, {});
    if (parsed.positionals.size() != 1) throw UsageError(kShowCommand, "expects one form file");

    const auto [version, record, size] = ReadFormWarned(parsed.positionals[0]);

    const std::string text = FormJson(version, record);
    if (!WriteAll(1, text)) {
        throw CommandFailed(kExitIo, "cannot write to standard output: " + ErrnoText());
    }
    return kExitOk;
}

}  // namespace

const Command kShowCommand = {
    "show",
    "show FILE.zrg",
    "Prints the form file as one JSON object (UTF-8) on standard output: formVersion, kind,\n"
    "authorNumber, name, nameHidden, nameReading, nameReadingHidden, handle1, handle1Hidden,\n"
    "handle2, handle2Hidden, mail1, mail1Hidden, mail2, mail2Hidden, url1, url1Hidden, url2,\n"
    "url2Hidden, comment (an array of its three slots), postalCode, prefecture, city, street,\n"
    "building, phone. Texts are decoded from CP932; a byte that does not decode shows as U+FFFD.\n"
    "kind and the *Hidden flags are the stored 32-bit integers, whatever they hold.\n"
    "\n"
    "A file of another size than 2164 bytes is read all the same, with a warning on stderr.\n"
    "\n"
    "Exit status: 0 done, 64 usage error, 65 an empty file (no form file), 74 the file cannot\n"
    "be read.\n",
    Run,
};

}  // namespace quendal::cli
