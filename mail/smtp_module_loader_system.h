// What loading the SMTP module takes from the system: smtp_module_loader_posix.cpp (dlopen)
// and smtp_module_loader_win.cpp (LoadLibraryExW); the search and its words are
// smtp_module_loader.cpp's.
#pragma once

#include <string>
#include <vector>

namespace quendal::module_system {

// The folders beside or above the executable's folder where the module is looked for, in order.
std::vector<std::string> FoldersFor(const std::string& executableFolder);

struct Opened {
    void* handle = nullptr;  // nullptr: not loaded
    std::string why;         // the system's words when it was not
};
Opened Open(const std::string& path);
void* Symbol(void* handle, const char* name);
void Close(void* handle);

}  // namespace quendal::module_system
