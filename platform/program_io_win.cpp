#include "platform/program_io.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/windows_text.h"

namespace quendal {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without a parsed wide command line, argv is the fallback, in whatever encoding it came.
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(Utf8Of(wide[i]));
    // The array and its strings are one block, so a single LocalFree releases both.
    LocalFree(wide);
    return out;
}

void UseBinaryStandardStreams() {
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

bool AskOnTerminal(const std::string& question, std::string& answer, TerminalEcho echo) {
    // The console itself, whatever standard input and output were redirected to.
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD saved = 0;
    const bool isConsole = GetConsoleMode(in, &saved);
    if (!isConsole || out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return false;
    }
    const bool hidden = echo == TerminalEcho::Hidden;
    const DWORD shown = hidden ? saved & ~ENABLE_ECHO_INPUT : saved | ENABLE_ECHO_INPUT;
    SetConsoleMode(in, shown | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    const std::wstring asked = WideOf(question);
    DWORD done = 0;
    WriteConsoleW(out, asked.data(), static_cast<DWORD>(asked.size()), &done, nullptr);
    std::wstring typed;
    bool ended = false;
    for (;;) {
        wchar_t c = 0;
        DWORD n = 0;
        if (!ReadConsoleW(in, &c, 1, &n, nullptr) || n == 0) break;
        if (c == L'\r') continue;
        if (c == L'\n') {
            ended = true;
            break;
        }
        typed.push_back(c);
    }
    // The line break the hidden Enter did not show.
    if (hidden) WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
    SetConsoleMode(in, saved);
    CloseHandle(in);
    CloseHandle(out);
    answer = Utf8Of(typed);
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    return ended;
}

const char* SystemLineEnd() { return "\r\n"; }

}  // namespace quendal
