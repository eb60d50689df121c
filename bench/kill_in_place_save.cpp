// Kills in-place saves at random moments and counts the files lost: after each kill the file
// must hold its old or its new contents whole, or the copy its save kept must hold the old.
// Usage: kill_in_place_save [KILLS]  (200 by default); exit status 1 when a file was lost.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;
using quendal::DiscardUnfinishedWrites;
using quendal::FindUnfinishedWrite;
using quendal::ReadWholeFile;
using quendal::SaveFile;

namespace {

// A form file's size, every generation's bytes different all through.
std::string Generation(int n) {
    std::string bytes(2164, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + (n + i) % 26);
    return bytes;
}

std::string Read(const std::string& path) {
    try {
        return ReadWholeFile(path);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 200;
    std::string root = (fs::temp_directory_path() / "quendal-kill-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    const std::string path = root + "/form.zrg";
    // A second hard link: every save of the file is written in place.
    SaveFile(path, Generation(0));
    fs::create_hard_link(path, root + "/other-name.zrg");

    // How long one save takes here, so that the kills fall all over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 20; ++i) SaveFile(path, Generation(i));
    const auto oneSave = (std::chrono::steady_clock::now() - start) / 20;
    std::string old = Generation(20);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count() * 3 / 2 + 1);
    int whole = 0, fromCopy = 0, lost = 0;
    for (int k = 0; k < kills; ++k) {
        const std::string next = Generation(21 + k);
        int ready[2];
        if (pipe(ready) != 0) return 2;
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            if (write(ready[1], "g", 1) != 1) _exit(3);
            SaveFile(path, next);
            _exit(0);
        }
        close(ready[1]);
        char go;
        if (read(ready[0], &go, 1) != 1) return 2;
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const std::string now = Read(path);
        const std::string copy = FindUnfinishedWrite(path);
        if (now == old || now == next) {
            ++whole;
            if (now == next) old = next;
        } else if (!copy.empty() && Read(copy) == old) {
            ++fromCopy;
            SaveFile(path, old);  // what taking the offered copy does
        } else {
            ++lost;
            std::fprintf(stderr,
                         "kill %d: the file holds %zu bytes of neither, no copy of the old\n", k,
                         now.size());
            SaveFile(path, old);
        }
        DiscardUnfinishedWrites(path);
    }
    std::printf(
        "in-place save killed %d times at random within %lld us (one save: %lld us): "
        "%d files whole, %d restored from the kept copy, %d lost\n",
        kills, static_cast<long long>(delay.max()),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count()),
        whole, fromCopy, lost);
    fs::remove_all(root);
    return lost == 0 ? 0 : 1;
}
