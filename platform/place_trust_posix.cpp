#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/exe_path.h"
#include "platform/place_trust.h"

namespace quendal {

PlaceTrust TrustOfPlace(const std::string& path) {
    PlaceTrust trust;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return trust;
        trust.verdict = PlaceTrust::Verdict::Refused;
        trust.reason = path + ": " + std::strerror(errno);
        return trust;
    }
    trust.path = resolved;
    free(resolved);
    const uid_t self = geteuid();
    // From the file up to the root: whoever may write one of them may change what is loaded.
    for (std::string at = trust.path;; at = FolderOf(at)) {
        struct stat st {};
        const bool above = at != trust.path;
        std::string why;
        if (lstat(at.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (S_ISLNK(st.st_mode))
            why = "turned into a symbolic link while it was looked at";
        else if (st.st_uid != self && st.st_uid != 0)
            why = "owned by another user (uid " + std::to_string(st.st_uid) + ")";
        else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                 !(above && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
            why = (st.st_mode & S_IWOTH) != 0 ? "writable by every user" : "writable by its group";
        if (!why.empty()) {
            trust.verdict = PlaceTrust::Verdict::Refused;
            trust.reason = (above ? "its folder " + at + " is " : "it is ") + why;
            return trust;
        }
        if (at == "/") break;
    }
    trust.verdict = PlaceTrust::Verdict::Trusted;
    return trust;
}

}  // namespace quendal
