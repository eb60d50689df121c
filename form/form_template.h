// The service's template form_au.def: its lines (comments dropped) and the form version text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace quendal {

inline constexpr const char* kTemplateFileName = "form_au.def";

// The most of a template that is held whole (the window's): the service's is a few KB, and a
// larger file is a mistake that would fill the memory. zrgtool streams any size.
inline constexpr uint64_t kHeldTemplateLimit = uint64_t{16} << 20;

struct FormTemplate {
    std::vector<std::string> lines;
    std::string versionText;
    // The file the lines came from; empty when no template was found.
    std::string path;

    // Reads the first form_au.def that the search finds (FindTemplate: the current folder,
    // the user's data folder, the installed data folder). Without one, every member is empty;
    // one over kHeldTemplateLimit leaves them empty too and throws TemplateTooLarge.
    void Load();
    // The same from a given path; throws FileError when the file cannot be opened or read to
    // its end (the lines read before a read error are then kept) or is no regular file, and
    // TemplateTooLarge (every member empty) past kHeldTemplateLimit.
    void LoadFrom(const std::string& file);
};

// The last 11 bytes of the first line, less their last byte; bytes, not characters. A first
// line holding a NUL counts as ending there.
std::string DeriveVersionText(const std::vector<std::string>& lines);

// Hands `take` every line that the reader keeps from a template file's bytes, in file order,
// as views into `bytes`: a line ends at LF, a CR right before it goes with it, a last line
// without LF still counts (a CR at its end stays), a line whose first byte is '#' is dropped. False
// from `take` stops the walk.
void ForEachTemplateLine(std::string_view bytes, const std::function<bool(std::string_view)>& take);

}  // namespace quendal
