// zrgtool's commands. Each lives in a cmd_*.cpp of its own, defines its Command, and gets one
// row in main.cpp's table.
#pragma once

#include <string>
#include <vector>

namespace quendal::cli {

// Exit statuses, after sysexits.h; validate exits with the validation code (0 to 12) and
// convert with 1 when the form fails validation.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitData = 65;
inline constexpr int kExitUnavailable = 69;  // send: the mail was not delivered
inline constexpr int kExitIo = 74;

using Args = std::vector<std::string>;  // the arguments after the command's name

struct Command {
    const char* name;
    const char* synopsis;  // the usage line after "zrgtool "
    const char* help;      // what it does, its options and exit statuses; ends with a line feed
    int (*run)(const Args& args);
};

extern const Command kShowCommand;
extern const Command kCreateCommand;
extern const Command kValidateCommand;
extern const Command kConvertCommand;
extern const Command kSendCommand;

}  // namespace quendal::cli
