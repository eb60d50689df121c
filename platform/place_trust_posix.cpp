#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exe_path.h"
#include "platform/place_trust.h"

namespace quendal {
namespace {

// A group of this user alone, as a umask of 002 leaves folders writable by: the private group
// the system made with the user (the user's primary group, of the same name, naming no other
// member). Its write right lets no one else in.
bool GroupOfOursAlone(gid_t group) {
    std::vector<char> userBuffer(16384);
    struct passwd user {};
    struct passwd* me = nullptr;
    if (getpwuid_r(geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) != 0 ||
        me == nullptr || me->pw_gid != group)
        return false;
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        std::strcmp(found->gr_name, me->pw_name) != 0)
        return false;
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (std::strcmp(*member, me->pw_name) != 0) return false;
    }
    return true;
}

}  // namespace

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
        else if ((st.st_mode & S_IWOTH) != 0 &&
                 !(above && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
            why = "writable by every user";
        else if ((st.st_mode & S_IWGRP) != 0 && !GroupOfOursAlone(st.st_gid) &&
                 !(above && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
            why = "writable by its group (gid " + std::to_string(st.st_gid) + ")";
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
