#include "mail/smtp_module_loader.h"

#include <cstdlib>
#include <mutex>

#include "mail/smtp_module_loader_system.h"
#include "platform/exe_path.h"
#include "platform/place_trust.h"
#include "platform/user_folders.h"

namespace quendal {
namespace {

std::once_flag loaded;
QuendalSmtpRun entry = nullptr;
void* module = nullptr;
std::string problem;

void Note(const std::string& what) { problem += (problem.empty() ? "" : "; ") + what; }

// The one the person named is theirs to choose; one found beside the executable is loaded only
// from a place no other user can write to, or its code would run as this user.
std::string PathToLoad(const std::string& candidate, bool named) {
    if (named) return candidate;
    const PlaceTrust trust = TrustedPlaceOrSay(candidate);
    if (trust.verdict == PlaceTrust::Verdict::Missing) Note(candidate + ": no such file");
    if (trust.verdict == PlaceTrust::Verdict::Refused)
        Note(candidate + ": passed over, " + trust.reason);
    return trust.verdict == PlaceTrust::Verdict::Trusted ? trust.path : std::string();
}

const char* NamedModule() {
    const char* chosen = std::getenv("QUENDAL_SMTP_MODULE");
    return chosen != nullptr && IsAbsolutePath(chosen) ? chosen : nullptr;
}

void Load() {
    const char* named = NamedModule();
    for (const std::string& candidate : SmtpModuleCandidates()) {
        const std::string path = PathToLoad(candidate, named != nullptr && candidate == named);
        if (path.empty()) continue;
        const module_system::Opened opened = module_system::Open(path);
        if (opened.handle == nullptr) {
            Note(opened.why);
            continue;
        }
        auto run = reinterpret_cast<QuendalSmtpRun>(
            module_system::Symbol(opened.handle, "quendal_smtp_run"));
        if (run == nullptr) {
            Note(path + ": no quendal_smtp_run");
            module_system::Close(opened.handle);
            continue;
        }
        entry = run;  // stays loaded for the process's life
        module = opened.handle;
        problem.clear();
        return;
    }
}

}  // namespace

std::vector<std::string> SmtpModuleCandidates() {
    std::vector<std::string> paths;
    if (const char* named = NamedModule()) paths.emplace_back(named);
    const std::string exe = ExecutablePath();
    if (!exe.empty()) {
        for (const std::string& folder : module_system::FoldersFor(FolderOf(exe)))
            paths.push_back(JoinPath(folder, kSmtpModuleName));
    }
    return paths;
}

QuendalSmtpRun LoadSmtpModule() {
    std::call_once(loaded, Load);
    if (entry == nullptr) throw SmtpModuleMissing(problem);
    return entry;
}

void* SmtpModuleSymbol(const char* name) {
    LoadSmtpModule();
    return module_system::Symbol(module, name);
}

}  // namespace quendal
