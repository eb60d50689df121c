#include "platform/program_io.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/atomic_file.h"

namespace quendal {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() {}

bool AskOnTerminal(const std::string& question, std::string& answer, TerminalEcho echo) {
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
    termios saved{};
    const bool canHide = echo == TerminalEcho::Hidden && tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    bool written = WriteAll(tty, question);
    answer.clear();
    char c = 0;
    bool ended = false;
    while (written) {
        ssize_t n = read(tty, &c, 1);
        if (n <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        answer.push_back(c);
    }
    if (canHide) tcsetattr(tty, TCSAFLUSH, &saved);
    close(tty);
    return ended;
}

const char* SystemLineEnd() { return "\n"; }

}  // namespace quendal
