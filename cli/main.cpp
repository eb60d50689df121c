// zrgtool: form files and submission text from the command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/common.h"

namespace quendal::cli {
namespace {

const Command* const kCommands[] = {
    &kShowCommand, &kCreateCommand, &kValidateCommand, &kConvertCommand, &kSendCommand,
};

const Command* Find(const std::string& name) {
    for (const Command* c : kCommands) {
        if (name == c->name) return c;
    }
    return nullptr;
}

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

void PrintHelp(const Command& c) { std::printf("usage: zrgtool %s\n\n%s", c.synopsis, c.help); }

bool AsksForHelp(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

int Main(int argc, char** argv) {
    if (argc < 2) {
        PrintOverview(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    Args args(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || name == "help") {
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
    if (AsksForHelp(args)) {
        PrintHelp(*command);
        return kExitOk;
    }
    return command->run(args);
}

}  // namespace
}  // namespace quendal::cli

int main(int argc, char** argv) {
    try {
        return quendal::cli::Main(argc, argv);
    } catch (const std::exception& e) {
        quendal::cli::PrintError(std::string("internal error: ") + e.what());
        return 70;  // EX_SOFTWARE
    }
}
