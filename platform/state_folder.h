// The user's state folder: what the program keeps between runs that is neither settings nor
// data the user made (copies kept while a file is written in place, autosaves).
#pragma once

#include <string>

namespace quendal {

// $XDG_STATE_HOME/quendal (an absolute XDG_STATE_HOME only), else ~/.local/state/quendal;
// empty when there is no home to put it in.
std::string UserStateFolder();

// The same folder, made when missing (the last part private, 0700); empty when it cannot be
// made or is not a folder of ours.
std::string MakeUserStateFolder();

// The user's home folder: $HOME when absolute, else the password database's; empty when
// neither says.
std::string HomeFolder();

}  // namespace quendal
