// The module is taken only from a full path, never through the DLL search order: a
// quendal_smtp.dll (or a libcurl.dll) planted in the current folder or on PATH is not loaded.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "mail/smtp_module_loader.h"
#include "platform/exe_path.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"

namespace quendal {

const char* const kSmtpModuleName = "quendal_smtp.dll";

namespace {

std::once_flag loaded;
HMODULE module = nullptr;
QuendalSmtpRun entry = nullptr;
std::string problem;

std::string Why(DWORD code) {
    char text[256] = {};
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

void Load() {
    for (const std::string& path : SmtpModuleCandidates()) {
        // The module's own imports come from its folder and the system's, nowhere else.
        HMODULE candidate =
            LoadLibraryExW(WideOf(path).c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (candidate == nullptr) {
            problem += (problem.empty() ? "" : "; ") + path + ": " + Why(GetLastError());
            continue;
        }
        auto run = reinterpret_cast<QuendalSmtpRun>(
            reinterpret_cast<void*>(GetProcAddress(candidate, "quendal_smtp_run")));
        if (run == nullptr) {
            problem += (problem.empty() ? "" : "; ") + path + ": no quendal_smtp_run";
            FreeLibrary(candidate);
            continue;
        }
        module = candidate;  // stays loaded for the process's life
        entry = run;
        problem.clear();
        return;
    }
}

}  // namespace

std::vector<std::string> SmtpModuleCandidates() {
    std::vector<std::string> paths;
    const char* chosen = std::getenv("QUENDAL_SMTP_MODULE");
    if (chosen != nullptr && IsAbsolutePath(chosen)) paths.emplace_back(chosen);
    const std::string exe = ExecutablePath();
    if (!exe.empty()) paths.push_back(JoinPath(FolderOf(exe), kSmtpModuleName));
    return paths;
}

QuendalSmtpRun LoadSmtpModule() {
    std::call_once(loaded, Load);
    if (entry == nullptr) throw SmtpModuleMissing(problem);
    return entry;
}

void* SmtpModuleSymbol(const char* name) {
    LoadSmtpModule();
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace quendal
