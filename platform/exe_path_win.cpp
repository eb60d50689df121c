/*
 * The Windows side of the path helpers: both kinds of slash separate, and a drive or network share
 * counts as a root that FolderOf does not cut into. Paths are UTF-8 outside and become wide only
 * for the system calls. MakeFolders climbs with FolderOf to the nearest existing folder, creates
 * the rest on the way back and leaves the reason for a failure in errno.
 */
#include "platform/exe_path.h"

#include <cerrno>
#include <vector>

#include "platform/windows_text.h"

namespace quendal {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// "C:" or "\\server\share": the part of a path no folder can be taken off.
size_t RootLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // For "\\srv\data\x.exe" the server ends at 5 and the share at 10, so the root is
        // "\\srv\data".
        size_t server = path.find_first_of("\\/", 2);
        if (server == std::string_view::npos) return path.size();
        size_t share = path.find_first_of("\\/", server + 1);
        return share == std::string_view::npos ? path.size() : share;
    }
    return 0;
}

}  // namespace

std::string ExecutablePath() {
    // GetModuleFileNameW cuts a long path without saying so other than by filling the buffer.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return Utf8Of(std::wstring_view(buffer.data(), n));
        // Doubling from MAX_PATH, 260, the last try is made with 33280 characters.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string BaseNameOf(std::string_view path) {
    auto slash = LastSeparator(path);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A drive may stand before a bare name: "C:my.tool.exe" gives "my.tool".
    if (slash == std::string_view::npos && RootLength(name) == 2) name = name.substr(2);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

std::string FolderOf(std::string_view path) {
    const size_t root = RootLength(path);
    auto slash = LastSeparator(path);
    if (slash == std::string_view::npos || slash < root) {
        // "C:quendal.exe" lies in the current folder of drive C, hence "C:."; a plain "." would
        // mean the current drive.
        return root == 2 ? std::string(path.substr(0, 2)) + "." : ".";
    }
    // The root's own separator stays: the folder of "C:\quendal.exe" is "C:\".
    if (slash == root) return std::string(path.substr(0, slash + 1));
    return std::string(path.substr(0, slash));
}

bool MakeFolders(const std::string& folder) {
    const std::wstring wide = WideOf(folder);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = FolderOf(folder);
    // "C:\" is its own parent, which ends the climb. When the inner call fails, it has already set
    // errno.
    if (parent != folder && parent != "." && !MakeFolders(parent)) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // Taken before the next system call, which may overwrite the last error.
    const DWORD code = GetLastError();
    attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    // The callers word the failure with strerror, as on POSIX.
    errno = attributes != INVALID_FILE_ATTRIBUTES ? ENOTDIR : ErrnoOf(code);
    return false;
}

std::string ExecutableBaseName() { return BaseNameOf(ExecutablePath()); }

}  // namespace quendal
