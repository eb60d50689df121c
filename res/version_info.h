// The program's name, version and rights notice, as the about box and --version show them.
#pragma once

#include <cstdint>
#include <string>

namespace quendal {

struct ProgramVersion {
    std::string productName;  // CP932
    std::string versionText;  // CP932: "1, 0, 0, 1", the numbers as the about box shows them
    std::string rights;       // CP932
    uint16_t numbers[4];
};

// This program's own, from the project version.
const ProgramVersion& OwnVersion();

}  // namespace quendal
