// The user's state folder: what the program keeps between runs that is neither settings nor
// data the user made (copies kept while a file is written in place, autosaves).
#pragma once

#include <string>

#include "platform/user_folders.h"

namespace quendal {

// $XDG_STATE_HOME/quendal (an absolute XDG_STATE_HOME only), else ~/.local/state/quendal;
// empty when there is no home to put it in.
std::string UserStateFolder();

// The same folder, made when missing and held to the user alone (MakePrivateFolder): `path`
// when it may be used, else `refused` says why.
struct StateFolder {
    std::string path;
    std::string refused;
};
inline StateFolder OpenUserStateFolder() {
    StateFolder state;
    const std::string folder = UserStateFolder();
    state.refused = folder.empty() ? "no home folder is known" : MakePrivateFolder(folder);
    if (!state.refused.empty() && !folder.empty()) state.refused = folder + ": " + state.refused;
    if (state.refused.empty()) state.path = folder;
    return state;
}
// OpenUserStateFolder's path; empty when it is refused.
inline std::string MakeUserStateFolder() { return OpenUserStateFolder().path; }

// The user's home folder: $HOME when absolute, else the password database's; empty when
// neither says.
std::string HomeFolder();

}  // namespace quendal
