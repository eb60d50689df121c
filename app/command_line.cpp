#include "app/command_line.h"

#include "platform/user_folders.h"
#include "quendal_version.h"

namespace quendal {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Returns a copy of the line. A file name taken before the error stays in it, so the action
    // must be looked at first.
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
            // The first argument that decides ends the parsing: "a.zrg --help" gives Help, but
            // "a.zrg b.zrg --help" gives Usage, because the second file is met first.
            line.action = CommandLine::Action::Help;
            return line;
        } else if (!optionsEnd && arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            // A lone "-" has size 1, so it passes this test and is taken as a file name. After
            // "--" a name such as "-x.zrg" is taken too.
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

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes a file: URL's path stands for; empty for a URL of another host.
std::string FileUrlPath(const std::string& url) {
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        // With no slash after the host, npos as the count takes all that is left, and the path
        // below becomes empty.
        const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!host.empty() && host != "localhost") return {};
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it, as in
        // "50%", stays as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // Only a bare "?" or "#" ends the path; "%3F" was decoded above and stays part of the
            // name.
            break;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace

std::string AbsoluteFilePath(const std::string& given, const std::string& currentFolder) {
    std::string path = given;
    if (given.rfind("file:", 0) == 0) {
        const std::string local = FileUrlPath(given);
        // When the URL yields no path, the given text stays and is treated as an ordinary name
        // below.
        if (!local.empty()) path = local;
    }
    if (path.empty()) return path;
    if (!IsAbsolutePath(path)) path = JoinPath(currentFolder, path);
    // A Windows path (C:\x, \\server\x) is taken as joined: the system resolves its "." and
    // "..", and a backslash is no separator in a POSIX name.
    if (path.front() != '/') return path;
    // "." and ".." taken out by the name alone, as a file dialog's path would be.
    std::vector<std::string> parts;
    // "/a/./b/../c" leaves the parts a and c, hence "/a/c". Empty parts from doubled or trailing
    // slashes drop out. The last part sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" is "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    // No parts left means the root itself, which must not come back as an empty path.
    return out.empty() ? "/" : out;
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

std::string VersionText(const std::string& program) { return program + " " QUENDAL_VERSION "\n"; }

}  // namespace quendal
