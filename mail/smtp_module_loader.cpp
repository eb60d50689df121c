/*
 * Goes through the candidate paths once per process, keeps the first library that has
 * quendal_smtp_run, and hands out its entry points. call_once has Load finish before entry, module
 * or problem is read, so those reads need no lock.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "mail/smtp_module_loader.h"
#include "platform/exe_path.h"

namespace quendal {

const char* const kSmtpModuleName = "libquendal_smtp.so";

namespace {

std::once_flag loaded;
QuendalSmtpRun entry = nullptr;
void* module = nullptr;
std::string problem;

void Load() {
    for (const std::string& path : SmtpModuleCandidates()) {
        // RTLD_LOCAL: libcurl's and OpenSSL's symbols stay the module's own.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // Read straight after dlopen, as a later dl call can replace the message.
            const char* why = dlerror();
            problem += (problem.empty() ? "" : "; ") + std::string(why != nullptr ? why : path);
            continue;
        }
        auto run = reinterpret_cast<QuendalSmtpRun>(dlsym(handle, "quendal_smtp_run"));
        if (run == nullptr) {
            problem += (problem.empty() ? "" : "; ") + path + ": no quendal_smtp_run";
            dlclose(handle);
            continue;
        }
        entry = run;  // stays loaded for the process's life
        module = handle;
        problem.clear();
        return;
    }
}

}  // namespace

std::vector<std::string> SmtpModuleCandidates() {
    std::vector<std::string> paths;
    const char* chosen = std::getenv("QUENDAL_SMTP_MODULE");
    if (chosen != nullptr && chosen[0] == '/') paths.emplace_back(chosen);
    const std::string exe = ExecutablePath();
    if (!exe.empty()) {
        // For /opt/q/bin/app this gives /opt/q/bin/libquendal_smtp.so, then
        // /opt/q/bin/../lib/quendal/libquendal_smtp.so.
        const std::string folder = FolderOf(exe);
        paths.push_back(folder + "/" + kSmtpModuleName);
        paths.push_back(folder + "/../lib/quendal/" + kSmtpModuleName);
    }
    return paths;
}

QuendalSmtpRun LoadSmtpModule() {
    std::call_once(loaded, Load);
    if (entry == nullptr) throw SmtpModuleMissing(problem);
    return entry;
}

void* SmtpModuleSymbol(const char* name) {
    // Throws unless module is set; dlsym must not run with a null handle, which on Linux means the
    // global search order.
    LoadSmtpModule();
    return dlsym(module, name);
}

}  // namespace quendal
