// Whether a file found beside or above the executable (a module to load, a template, the
// settings) may be used: anyone who can write where it lies may have put it there.
#pragma once

#include <string>

namespace quendal {

struct PlaceTrust {
    enum class Verdict { Missing, Trusted, Refused };
    Verdict verdict = Verdict::Missing;
    std::string path;    // Trusted: the path to use (POSIX: links resolved, the one checked)
    std::string reason;  // Refused: why, naming the path at fault
};
// Trusted when `path` and every folder above it belong to this user or to root (Windows: the
// file and its folder, the user's, the administrators' or the system's, and no write right for
// Everyone, signed-in users or Users) and no one else may write them (POSIX: a group's write
// right counts only where the group is the user's private one); a folder above that anyone may
// write to counts when it is sticky (/tmp), as no one can move what is ours in it.
PlaceTrust TrustOfPlace(const std::string& path);
// TrustOfPlace, and for a refused place one line on stderr (once a process for each path)
// naming it and why it is passed over.
PlaceTrust TrustedPlaceOrSay(const std::string& path);

}  // namespace quendal
