// A command-line program's arguments and standard streams, as the same bytes on every system.
#pragma once

#include <string>
#include <vector>

namespace quendal {

// The arguments as UTF-8: argv as given (Windows: the wide command line, so a file name with
// any character arrives whole, not through the ANSI code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard input, output and error pass bytes unchanged (Windows: binary mode, so no LF
// becomes CR LF and Ctrl-Z ends nothing).
void UseBinaryStandardStreams();

enum class TerminalEcho { Shown, Hidden };

// Asks `question` on the terminal (Windows: the console), whatever standard input and output
// were redirected to, and reads one line, shown as typed or hidden. False when there is no
// terminal or the line never ended.
bool AskOnTerminal(const std::string& question, std::string& answer, TerminalEcho echo);

// The line end of the system's own text files ("\n", on Windows "\r\n").
const char* SystemLineEnd();

}  // namespace quendal
