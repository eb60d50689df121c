// The service's template form_au.def: its lines (comments dropped) and the form version text.
#pragma once

#include <string>
#include <vector>

namespace quendal {

inline constexpr const char* kTemplateFileName = "form_au.def";

struct FormTemplate {
    std::vector<std::string> lines;
    std::string versionText;

    // Reads "form_au.def" from the current directory. A missing or unreadable file leaves
    // both members empty, without a word.
    void Load();
    // The same from a given path; returns false when the file could not be opened or read
    // to its end (the lines read before a read error are kept).
    bool LoadFrom(const std::string& path);
};

// The last 11 bytes of the first line, less their last byte; bytes, not characters.
std::string DeriveVersionText(const std::vector<std::string>& lines);

}  // namespace quendal
