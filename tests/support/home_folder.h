// A home of the test's own for what the program looks for there (the documents folder), put
// in place for the object's lifetime; the user's folders list left out, so that the documents
// folder is ~/Documents.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace quendal::testing {

class ScopedHome {
  public:
    // With `documents`, ~/Documents is made.
    explicit ScopedHome(bool documents) : home_(Saved("HOME")), config_(Saved("XDG_CONFIG_HOME")) {
        std::filesystem::create_directory(folder_ / "home");
        std::filesystem::create_directory(folder_ / "config");
        if (documents) std::filesystem::create_directory(folder_ / "home/Documents");
        setenv("HOME", (folder_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    ~ScopedHome() {
        Restore("HOME", home_);
        Restore("XDG_CONFIG_HOME", config_);
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    std::string home() const { return folder_ / "home"; }
    std::string documents() const { return folder_ / "home/Documents"; }

  private:
    static std::optional<std::string> Saved(const char* name) {
        const char* value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    TempFolder folder_;
    std::optional<std::string> home_;
    std::optional<std::string> config_;
};

}  // namespace quendal::testing
