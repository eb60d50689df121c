#include "cli/common.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quendal::cli {

const std::string* ParsedArgs::Value(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

std::string ParseArgs(const Args& args, const std::vector<OptionSpec>& specs, ParsedArgs& out) {
    out = ParsedArgs();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            hasInlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : specs) {
            if (name == s.name || (s.alias && name == s.alias)) spec = &s;
        }
        if (!spec) return "unknown option " + name;
        if (!spec->takesValue) {
            if (hasInlineValue) return std::string(spec->name) + " takes no value";
            out.options[spec->name].clear();
        } else if (hasInlineValue) {
            out.options[spec->name] = inlineValue;
        } else if (i + 1 < args.size()) {
            out.options[spec->name] = args[++i];
        } else {
            return name + " needs a value";
        }
    }
    return {};
}

void PrintError(std::string_view message) {
    std::fprintf(stderr, "zrgtool: %.*s\n", static_cast<int>(message.size()), message.data());
}

int UsageError(const Command& command, std::string_view message) {
    PrintError(message);
    std::fprintf(stderr, "usage: zrgtool %s\n(zrgtool %s --help tells more)\n", command.synopsis,
                 command.name);
    return kExitUsage;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace quendal::cli
