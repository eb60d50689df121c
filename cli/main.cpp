// zrgtool: form files and submission text from the command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/common.h"
#include "cli/convert.h"
#include "form/form_document.h"
#include "form/form_file.h"
#include "mail/mail_failure.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "platform/program_io.h"

namespace quendal::cli {
namespace {

// The order here is the order of the commands in the overview and in the full help. Find, too,
// looks no further than this table.
const Command* const kCommands[] = {
    &kShowCommand, &kCreateCommand, &kValidateCommand, &kConvertCommand, &kSendCommand,
};

const Command* Find(const std::string& name) {
    for (const Command* c : kCommands) {
        if (name == c->name) return c;
    }
    return nullptr;
}

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong.
void PrintOverview(std::FILE* to) {
    std::fputs(
        "usage: zrgtool COMMAND ARGUMENTS...\n"
        "       zrgtool COMMAND --help\n"
        "\n"
        "Form files (.zrg) and submission text from the command line. Texts are CP932 in\n"
        "the files and UTF-8 on the terminal.\n"
        "\n"
        "Commands:\n",
        to);
    for (const Command* c : kCommands) std::fprintf(to, "  zrgtool %s\n", c->synopsis);
    std::fputs(
        "\n"
        "Exit statuses: 0 done; 64 usage error; 65 bad data (input, or a form refused for\n"
        "its version); 69 the mail was not delivered (send); 74 a file cannot be read or\n"
        "written. validate exits with the validation code (0 to 12), convert and send\n"
        "with 1 when the form fails validation.\n",
        to);
}

// The format ends without a line feed because the help texts bring their own.
void PrintHelp(const Command& c) { std::printf("usage: zrgtool %s\n\n%s", c.synopsis, c.help); }

// Looks through the arguments before they are parsed, so "show --bogus --help" prints help and no
// usage error. Stopping at "--" keeps a file named "--help" reachable, as in "show -- --help".
bool AsksForHelp(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// The one place where what the core throws becomes a stderr line and an exit status.
int Reported(int (*run)(int, char**), int argc, char** argv) {
    // The std::exception handler has to stay last. UsageError, CommandFailed and FormInvalid
    // derive from it through runtime_error, and placed earlier it would catch them and report an
    // internal error with status 70.
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        return ReportUsageError(e);
    } catch (const CommandFailed& e) {
        PrintError(e.what());
        return e.status();
    } catch (const FileError& e) {
        PrintError(e.what());
        return kExitIo;
    } catch (const NotAFormFile& e) {
        PrintError(e.what());
        return kExitData;
    } catch (const VersionRefused& e) {
        // The refusal and the validation messages are the form's own texts; the versions the
        // refusal quotes may hold anything. CP932's second bytes are never control bytes.
        const std::string refusal =
            VersionMismatchMessage(Printable(e.current(), true), Printable(e.stored(), true));
        // Goes out without the "zrgtool: " prefix, as the validation messages below do. Decoding
        // comes last because the message is put together in CP932.
        std::fprintf(stderr, "%s\n", DecodeCp932(refusal).c_str());
        return kExitData;
    } catch (const FormInvalid& e) {
        std::string messages = DecodeCp932(e.messages());
        // The messages end in a line feed and the format adds another; dropping one avoids a blank
        // line at the end.
        if (!messages.empty() && messages.back() == '\n') messages.pop_back();
        std::fprintf(stderr, "%s\n", messages.c_str());
        return kExitInvalid;
    } catch (const MailException& e) {
        // Printed line by line, because the failure text may hold several lines and their line
        // feeds must survive Printable.
        PrintErrorLines(MailFailureText(e));
        return kExitUnavailable;
    } catch (const std::exception& e) {
        PrintError(std::string("internal error: ") + e.what());
        return 70;  // EX_SOFTWARE
    }
}

int Main(int argc, char** argv) {
    if (argc < 2) {
        PrintOverview(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    // Leaves out the program and command names. With argc 2 the range is empty; the check above
    // rules out anything smaller.
    Args args(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || name == "help") {
        // "help show" prints one command's text, and further arguments are ignored. A bare "help"
        // falls through to the overview, followed by the help of every command in the table.
        if (name == "help" && !args.empty()) {
            const Command* c = Find(args[0]);
            if (!c) {
                PrintError("unknown command " + args[0]);
                PrintOverview(stderr);
                return kExitUsage;
            }
            PrintHelp(*c);
            return kExitOk;
        }
        PrintOverview(stdout);
        for (const Command* c : kCommands) {
            std::printf("\n");
            PrintHelp(*c);
        }
        return kExitOk;
    }
    const Command* command = Find(name);
    if (!command) {
        PrintError("unknown command " + name);
        PrintOverview(stderr);
        return kExitUsage;
    }
    // Checked before run, so the commands need no --help option of their own and no valid
    // arguments to show it.
    if (AsksForHelp(args)) {
        PrintHelp(*command);
        return kExitOk;
    }
    return command->run(args);
}

}  // namespace
}  // namespace quendal::cli

int main(int argc, char** argv) {
    quendal::UseBinaryStandardStreams();
    std::vector<std::string> args = quendal::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    // The pointers lead into the strings, so they are gathered once args is complete and args must
    // outlive the call. Growing the vector later could move the strings and leave the pointers
    // dangling.
    for (std::string& arg : args) pointers.push_back(arg.data());
    // Keeps the convention that argv[argc] is null; the count passed below leaves this entry out.
    pointers.push_back(nullptr);
    return quendal::cli::Reported(quendal::cli::Main, static_cast<int>(args.size()),
                                  pointers.data());
}
