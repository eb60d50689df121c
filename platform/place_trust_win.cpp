#include <windows.h>

#include "platform/exe_path.h"
#include "platform/place_trust.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"

namespace quendal {

PlaceTrust TrustOfPlace(const std::string& path) {
    PlaceTrust trust;
    const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return trust;
        trust.verdict = PlaceTrust::Verdict::Refused;
        trust.reason = "cannot be looked at (error " + std::to_string(code) + ")";
        return trust;
    }
    // The file and the folder it lies in: the rights above a program's folder are the
    // system's own on Windows, and only an owner's set them.
    const std::string folder = FolderOf(path);
    for (const std::string& at : {path, folder}) {
        const bool above = at != path;
        const std::wstring wide = WideOf(at);
        const FileOwner owner = OwnerOf(wide);
        const char* why = owner == FileOwner::Other     ? "owned by another user"
                          : owner == FileOwner::Unknown ? "of an owner the system does not say"
                          : WritableByEveryone(wide)    ? "writable by every user"
                                                        : nullptr;
        if (why == nullptr) continue;
        trust.verdict = PlaceTrust::Verdict::Refused;
        trust.reason = std::string(above ? "its folder " + at + " is " : "it is ") + why;
        return trust;
    }
    trust.verdict = PlaceTrust::Verdict::Trusted;
    trust.path = path;
    return trust;
}

}  // namespace quendal
