// Temporary folders and whole-file bytes for the tests, the fuzz harnesses and their helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendal::testing {

// A fresh folder of its own (mode 0700, under $TMPDIR or /tmp), removed with everything in it
// when the object goes. Every run and every worktree gets another name, so tests running side
// by side never meet.
class TempFolder {
  public:
    TempFolder() {
#ifdef _WIN32
        // No mkdtemp on Windows; the folder is made only when the name is new.
        std::random_device random;
        for (int attempt = 0; path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("quendal-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
            if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "quendal-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: cannot make " + pattern);
        path_ = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's bytes; throws when they could not all be written.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// How many entries the folder holds.
inline size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

}  // namespace quendal::testing
