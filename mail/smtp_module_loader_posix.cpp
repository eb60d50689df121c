#include <dlfcn.h>

#include "mail/smtp_module_loader.h"
#include "mail/smtp_module_loader_system.h"
#include "platform/exe_path.h"
#include "platform/user_folders.h"

namespace quendal {

const char* const kSmtpModuleName = "libquendal_smtp.so";

namespace module_system {

std::vector<std::string> FoldersFor(const std::string& executableFolder) {
    return {executableFolder, JoinPath(FolderOf(executableFolder), "lib/quendal")};
}

Opened Open(const std::string& path) {
    // RTLD_LOCAL: libcurl's and OpenSSL's symbols stay the module's own.
    Opened opened;
    opened.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
        const char* why = dlerror();
        opened.why = why != nullptr ? why : path;
    }
    return opened;
}

void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }

void Close(void* handle) { dlclose(handle); }

}  // namespace module_system
}  // namespace quendal
