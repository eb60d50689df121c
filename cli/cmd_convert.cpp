/*
 * Runs the convert command: it parses the options, takes exactly one form file, has the form and
 * its template read and checked together, and writes the resulting text to standard output. Usage
 * and write errors leave Run as exceptions, while success returns kExitOk. The Command object at
 * the end ties the name, the synopsis and the help text to Run, which in turn names that object in
 * its usage errors.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/convert.h"

namespace quendal::cli {
namespace {

int Run(const Args& args) {
    const ParsedArgs parsed = ParseArgs(kConvertCommand, args, ConvertOptionSpecs());
    // Checked before positionals[0] is used below, and before any file is opened.
    if (parsed.positionals.size() != 1) throw UsageError(kConvertCommand, "expects one form file");
    ConvertRequest request = ConvertRequestFrom(parsed, parsed.positionals[0]);

    ConvertInput input = ReadConvertInput(request);
    // Descriptor 1 is standard output. The errno text is fetched straight after the failed write,
    // before another call can change it.
    if (!WriteSubmission(1, input, request.utf8)) {
        throw CommandFailed(kExitIo, "cannot write to standard output: " + ErrnoText());
    }
    return kExitOk;
}

}  // namespace

// The initializers go by position: name, synopsis, help, function. The help repeats the exit
// statuses by hand, so a change to them in Run has to be made here too.
const Command kConvertCommand = {
    "convert",
    "convert FILE.zrg [--template PATH] [--utf8]",
    "Turns the form file into submission text, as the window's Convert does. The file's stored\n"
    "version must equal the template's version text (else the refusal is printed on stderr,\n"
    "exit 65); then the form must pass validation (else its messages on stderr, exit 1); then\n"
    "every line of the text is written to standard output followed by CR LF, as CP932 bytes.\n"
    "\n"
    "  --template PATH   the template (default: the first form_au.def found in the current\n"
    "                    folder, in $XDG_DATA_HOME/quendal (else ~/.local/share/quendal), in\n"
    "                    the installed data folder <prefix>/share/quendal). Without one the\n"
    "                    version text is empty, so only a file saved under an empty version\n"
    "                    is accepted, and the text is empty, with a warning on stderr; a PATH\n"
    "                    that cannot be read is treated the same; a FIFO, a device or a\n"
    "                    folder in its place is an error (exit 74).\n"
    "  --utf8            write the text as UTF-8 instead of CP932\n"
    "\n"
    "A template that holds none of the form's headers ([お名前] and the like) gives no text:\n"
    "nothing is written, exit 65.\n"
    "\n"
    "Exit status: 0 done, 1 the form fails validation, 64 usage error, 65 the file's version\n"
    "differs from the template's, a field holds a control character, the file is empty or\n"
    "the template holds none of the form's headers, 74 the file cannot be read or the output\n"
    "cannot be written.\n",
    Run,
};

}  // namespace quendal::cli
