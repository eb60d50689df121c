// The module is taken only from a full path, never through the DLL search order: a
// quendal_smtp.dll (or a libcurl.dll) planted in the current folder or on PATH is not loaded.
#include <windows.h>

#include "mail/smtp_module_loader.h"
#include "mail/smtp_module_loader_system.h"
#include "platform/windows_text.h"

namespace quendal {

const char* const kSmtpModuleName = "quendal_smtp.dll";

namespace module_system {
namespace {

std::string Why(DWORD code) {
    char text[256] = {};
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

}  // namespace

// Only beside it: the setup puts the module there.
std::vector<std::string> FoldersFor(const std::string& executableFolder) {
    return {executableFolder};
}

Opened Open(const std::string& path) {
    // The module's own imports come from its folder and the system's, nowhere else.
    Opened opened;
    opened.handle = LoadLibraryExW(WideOf(path).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (opened.handle == nullptr) opened.why = path + ": " + Why(GetLastError());
    return opened;
}

void* Symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void Close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace module_system
}  // namespace quendal
