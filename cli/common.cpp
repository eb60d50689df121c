#include "cli/common.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace quendal::cli {

// Null means the option was not given; a flag that was given yields a pointer to an empty string.
// The pointer leads into the options map, so it is good only while this ParsedArgs lives.
const std::string* ParsedArgs::Value(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

ParsedArgs ParseArgs(const Command& command, const Args& args,
                     const std::vector<OptionSpec>& specs) {
    ParsedArgs out;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are too short to be options and count as positionals.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string inlineValue;
        bool hasInlineValue = false;
        // The split is at the first "=", so "--template=a=b" gives the value "a=b". Short aliases
        // are not split: "-o=x" is looked up whole.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            hasInlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : specs) {
            if (name == s.name || (s.alias && name == s.alias)) spec = &s;
        }
        if (!spec) throw UsageError(command, "unknown option " + name);
        if (!spec->takesValue) {
            if (hasInlineValue)
                throw UsageError(command, std::string(spec->name) + " takes no value");
            // The entry itself marks the flag as given, which is what Has looks for.
            out.options[spec->name].clear();
        } else if (hasInlineValue) {
            out.options[spec->name] = inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "--template --utf8" makes
            // "--utf8" the path.
            out.options[spec->name] = args[++i];
        } else {
            throw UsageError(command, name + " needs a value");
        }
    }
    return out;
}

void PrintError(std::string_view message) {
    const std::string shown = Printable(message);
    std::fprintf(stderr, "zrgtool: %s\n", shown.c_str());
}

namespace {

std::string& MessageFile() {
    static std::string path;
    return path;
}

// Each line of `message` after `prefix`, as one write.
void PrintLinesAfter(const std::string& prefix, std::string_view message) {
    std::string shown;
    for (size_t start = 0;;) {
        const size_t end = message.find('\n', start);
        shown += prefix + Printable(message.substr(start, end - start)) + '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::fputs(shown.c_str(), stderr);
}

}  // namespace

void PrintErrorLines(std::string_view message) { PrintLinesAfter("zrgtool: ", message); }

void SetMessageFile(const std::string& path) { MessageFile() = path; }

void PrintAboutFile(std::string_view message) {
    if (MessageFile().empty()) return PrintErrorLines(message);
    PrintLinesAfter("zrgtool: " + Printable(MessageFile()) + ": ", message);
}

std::string CodePoint(char32_t c) {
    char buffer[16];
    // Four digits are a minimum: 0x1B gives "U+001B". Even eight digits need 11 bytes with the
    // NUL, so the buffer holds them.
    std::snprintf(buffer, sizeof buffer, "U+%04" PRIX32, static_cast<uint32_t>(c));
    return buffer;
}

StoredForm ReadFormWarned(const std::string& path) {
    SetMessageFile(path);
    StoredForm stored = ReadFormFile(path);
    if (stored.OfAnotherSize()) {
        const std::string size = std::to_string(stored.fileSize);
        const std::string form = std::to_string(kFormFileSize);
        PrintError("warning: " + path + " holds " + size + " bytes, not the " + form +
                   " of a form file; read as a form file all the same (" +
                   (stored.fileSize < kFormFileSize ? "the missing bytes as zeros"
                                                    : "the bytes past " + form + " ignored") +
                   ")");
    }
    return stored;
}

int ReportUsageError(const UsageError& e) {
    PrintError(e.what());
    std::fprintf(stderr, "usage: zrgtool %s\n(zrgtool %s --help tells more)\n",
                 e.command().synopsis, e.command().name);
    return kExitUsage;
}

// Call it straight after the failure, since a later library call may change errno.
std::string ErrnoText() { return std::strerror(errno); }

}  // namespace quendal::cli
