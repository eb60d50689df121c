// Where form_au.def is found: the order of the places, the first that opens wins.
#include "form/template_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "form/form_template.h"
#include "form/template_source.h"
#include "platform/file_error.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using quendal::testing::ReadBytes;
using quendal::testing::TempFolder;
using Paths = std::vector<std::string>;

// Only path strings are compared, so none of these folders has to exist. With XDG_DATA_HOME set to
// an absolute path, the home folder adds no candidate, as the first case shows.
TEST(TemplateCandidates, InTheirOrderWithoutRepeats) {
    struct Case {
        const char* what;
        // The values stand in this order: current folder, XDG_DATA_HOME, home, the program's own
        // path, the installed data folder. The program's path loses its last two parts and gains
        // share/quendal: /opt/q/bin/quendal gives /opt/q/share/quendal/form_au.def.
        TemplatePlaces places;
        Paths paths;
    };
    // An empty place is left out, except that an empty current folder still yields the bare name,
    // so even five empty places give one candidate. /usr/bin/quendal leads to /usr/share/quendal,
    // the same as the installed folder, and the path is listed once.
    const Case cases[] = {
        {"every place",
         {"/work", "/data", "/home/u", "/opt/q/bin/quendal", "/usr/share/quendal"},
         {"/work/form_au.def", "/data/quendal/form_au.def", "/opt/q/share/quendal/form_au.def",
          "/usr/share/quendal/form_au.def"}},
        {"no XDG_DATA_HOME: ~/.local/share",
         {"/work", "", "/home/u", "", "/usr/share/quendal"},
         {"/work/form_au.def", "/home/u/.local/share/quendal/form_au.def",
          "/usr/share/quendal/form_au.def"}},
        {"a relative XDG_DATA_HOME is ignored",
         {"/work", "data", "/home/u", "", ""},
         {"/work/form_au.def", "/home/u/.local/share/quendal/form_au.def"}},
        {"installed where the build's prefix says: once",
         {"/work", "/data", "", "/usr/bin/quendal", "/usr/share/quendal"},
         {"/work/form_au.def", "/data/quendal/form_au.def", "/usr/share/quendal/form_au.def"}},
        {"the current folder unknown: the bare name", {"", "", "", "", ""}, {"form_au.def"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TemplateCandidates(c.places), c.paths);
    }
}

class TemplateSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders start without a template. "installed" is named below but not made, so a
        // search also meets a folder that does not exist.
        for (const char* d : {"work", "data/quendal", "prefix/bin", "prefix/share/quendal"})
            fs::create_directories(dir_ / d);
        // No file prefix/bin/quendal is created: its path alone leads the search to
        // prefix/share/quendal.
        places_ = {dir_ / "work", dir_ / "data", dir_ / "home", dir_ / "prefix/bin/quendal",
                   dir_ / "installed"};
    }
    void Put(const std::string& path, const std::string& bytes = "[Form 01.02.03]\n") {
        testing::WriteBytes(dir_ / path, bytes);
    }

    TempFolder dir_;
    TemplatePlaces places_;
};

// Templates are added from the lowest rank to the highest and none is removed, so each step shows
// the new one beating one that is still there. With none at all the result is an empty string.
TEST_F(TemplateSearch, TheFirstFoundWins) {
    EXPECT_EQ(FindTemplate(places_), "");
    Put("prefix/share/quendal/form_au.def");
    EXPECT_EQ(FindTemplate(places_), dir_ / "prefix/share/quendal/form_au.def");
    Put("data/quendal/form_au.def");
    EXPECT_EQ(FindTemplate(places_), dir_ / "data/quendal/form_au.def");
    Put("work/form_au.def");
    EXPECT_EQ(FindTemplate(places_), dir_ / "work/form_au.def");
}

// On Linux a folder can be opened for reading, so a successful open alone does not prove that a
// template was found.
TEST_F(TemplateSearch, AFolderUnderTheNameIsPassedOver) {
    fs::create_directories(dir_ / "work/form_au.def");
    Put("data/quendal/form_au.def");
    EXPECT_EQ(FindTemplate(places_), dir_ / "data/quendal/form_au.def");
}

TEST_F(TemplateSearch, AFileTheUserCannotReadIsPassedOver) {
    // Root reads every file: the search runs as an ordinary user in a child.
    Put("work/form_au.def");
    Put("data/quendal/form_au.def");
    // Mode 0200 takes away every read bit, yet the file still exists: a search that tested only
    // for existence would stop here.
    chmod((dir_ / "work/form_au.def").c_str(), 0200);
    // After the change of user the child needs search permission on each folder down to the second
    // template. Without it that one would be out of reach as well.
    for (const char* d : {"", "/work", "/data", "/data/quendal"})
        chmod((dir_.path() + d).c_str(), 0755);
    const std::string expected = dir_ / "data/quendal/form_au.def";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        // Status 2 sets a failed switch apart from a wrong search result, 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // A failed EXPECT in the child would not reach the parent's test result, so the answer
        // travels as the exit status. _exit also skips the fixture's destructors, which belong to
        // the parent.
        _exit(FindTemplate(places_) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TemplateSearch, BesideTheProgramOnlyWhereNoOtherUserCanWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to others";
    Put("prefix/share/quendal/form_au.def", "[Form planted]\n");
    fs::create_directories(dir_ / "installed");
    Put("installed/form_au.def");
    const std::string beside = dir_ / "prefix/share/quendal/form_au.def";
    const std::string installed = dir_ / "installed/form_au.def";
    const struct {
        const char* what;
        const char* path;  // below the test's folder
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool used;
    } cases[] = {
        {"ours", "prefix/share/quendal", 0, 0, 0755, true},
        {"the file another user's", "prefix/share/quendal/form_au.def", 1234, 1234, 0644, false},
        {"the folder another user's", "prefix/share/quendal", 1234, 1234, 0755, false},
        {"a folder above another user's", "prefix/share", 1234, 1234, 0755, false},
        {"the folder writable by another group", "prefix/share/quendal", 0, 1234, 0775, false},
        // A umask of 002 leaves folders writable by the user's private group: no one else's.
        {"the folder writable by our own group", "prefix/share/quendal", 0, 0, 0775, true},
        {"the file writable by everyone", "prefix/share/quendal/form_au.def", 0, 0, 0666, false},
        {"a shared sticky folder above", "prefix", 0, 0, 01777, true},
        {"a shared folder above, not sticky", "prefix", 0, 0, 0777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ / c.path;
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(FindTemplate(places_), c.used ? beside : installed);
        ASSERT_EQ(chown(path.c_str(), before.st_uid, before.st_gid), 0);
        ASSERT_EQ(chmod(path.c_str(), before.st_mode & 07777), 0);
    }
}

TEST_F(TemplateSearch, APickedTemplateIsCopiedIntoTheUserDataFolder) {
    places_.xdgDataHome = dir_ / "fresh/data";  // not there yet: made
    Put("picked.def", "# note\r\n[Form 02.03.04]\r\n[x]\r\n");
    const std::string installed = InstallUserTemplate(dir_ / "picked.def", places_);
    EXPECT_EQ(installed, dir_ / "fresh/data/quendal/form_au.def");
    EXPECT_EQ(ReadBytes(installed), "# note\r\n[Form 02.03.04]\r\n[x]\r\n");
    // The copy lands in one of the searched places, and work holds no template here, so the next
    // search returns it.
    EXPECT_EQ(FindTemplate(places_), installed);
    // Picked again: replaced whole.
    Put("other.def", "[Form 09]\n");
    // The new text has 10 bytes against 30 before, so leftovers of the old file would show in the
    // comparison.
    InstallUserTemplate(dir_ / "other.def", places_);
    EXPECT_EQ(ReadBytes(installed), "[Form 09]\n");
}

TEST_F(TemplateSearch, APickThatIsNoTemplateChangesNothing) {
    Put("data/quendal/form_au.def", "[Form 01]\n");
    Put("comments.def", "# only\n# comments\n");
    Put("empty.def", "");
    // Two files without a section line, a path that does not exist and a folder: each is refused
    // before the template already in place is touched.
    for (const char* bad : {"comments.def", "empty.def", "missing.def", "work"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(InstallUserTemplate(dir_ / bad, places_), FileError);
        EXPECT_EQ(ReadBytes(dir_ / "data/quendal/form_au.def"), "[Form 01]\n");
    }
    // Over the limit: refused, and nothing copied.
    Put("big.def", "[Form 02]\n");
    // truncate lengthens the file to one byte past the limit and keeps its valid first line, so
    // size is the only ground for refusal.
    ASSERT_EQ(truncate((dir_ / "big.def").c_str(), static_cast<off_t>(kHeldTemplateLimit + 1)), 0);
    EXPECT_THROW(InstallUserTemplate(dir_ / "big.def", places_), TemplateTooLarge);
    EXPECT_EQ(ReadBytes(dir_ / "data/quendal/form_au.def"), "[Form 01]\n");
    // Without XDG_DATA_HOME and home there is no user data folder to copy into. The source is a
    // good template, so the error comes from the missing target.
    places_.xdgDataHome.clear();
    places_.home.clear();
    EXPECT_THROW(InstallUserTemplate(dir_ / "data/quendal/form_au.def", places_), FileError);
}

}  // namespace
}  // namespace quendal
