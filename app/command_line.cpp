#include "app/command_line.h"

#include "res/version_info.h"

namespace quendal {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    auto fail = [&line](std::string why) {
        line.action = CommandLine::Action::Usage;
        line.error = std::move(why);
        return line;
    };
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (!optionsEnd && arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            return fail("unknown option " + arg);
        } else if (arg.empty()) {
            return fail("an empty file name");
        } else if (!line.file.empty()) {
            return fail("one form file at a time");
        } else {
            line.file = arg;
        }
    }
    return line;
}

std::string UsageText(const std::string& program, const std::string& userDataFolder,
                      const std::string& installedDataFolder) {
    return "usage: " + program + " [FILE.zrg]\n" + "       " + program +
           " --help | --version\n"
           "\n"
           "Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ: fill in the author application form, keep it as a\n"
           ".zrg form file, turn it into the service's submission text and send it.\n"
           "\n"
           "  FILE.zrg    open this form file at start, as ﾌｧｲﾙ → 開く does. When the program\n"
           "              already runs for this user, the running window opens it and comes\n"
           "              to the front, and this start ends at once.\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "\n"
           "The service's template form_au.def is taken from the first of: the current folder,\n" +
           "  " + userDataFolder + "\n  " + installedDataFolder +
           "\n"
           "ﾌｧｲﾙ → ﾃﾝﾌﾟﾚｰﾄの指定... copies a template into the second.\n";
}

std::string VersionText(const std::string& program) {
    const VersionResource& v = OwnVersionResource();
    return program + " " + std::to_string(v.productVersion[0]) + "." +
           std::to_string(v.productVersion[1]) + "." + std::to_string(v.productVersion[2]) + "." +
           std::to_string(v.productVersion[3]) + "\n";
}

}  // namespace quendal
