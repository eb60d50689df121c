/*
 * Checks how a program's path is split into folder and base name, how the running executable is
 * found, and how a chain of missing folders is made.
 */
#include "platform/exe_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

TEST(ExePath, BaseNameLosesOnlyTheLastExtension) {
    EXPECT_EQ(BaseNameOf("/opt/q/my.tool.exe"), "my.tool");
    EXPECT_EQ(BaseNameOf("/opt/q/quendal"), "quendal");
    EXPECT_EQ(BaseNameOf("quendal.exe"), "quendal");
    EXPECT_EQ(BaseNameOf("/opt/v1.2/quendal"), "quendal");  // a dotted folder is not an extension
    // A dot that opens the name starts no extension, while a final dot goes as an empty one.
    EXPECT_EQ(BaseNameOf("/opt/q/.quendal"), ".quendal");
    EXPECT_EQ(BaseNameOf("/opt/q/quendal."), "quendal");
}

TEST(ExePath, FolderOf) {
    EXPECT_EQ(FolderOf("/opt/q/quendal"), "/opt/q");
    EXPECT_EQ(FolderOf("/quendal"), "/");
    EXPECT_EQ(FolderOf("quendal"), ".");
}

TEST(ExePath, RunningExecutable) {
    std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Compares the files themselves, not the spelling of their paths.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
    // Ties the test to the name of its own binary; renaming that target means changing this line.
    EXPECT_EQ(ExecutableBaseName(), "platform_tests");
}

TEST(ExePath, MakeFoldersCreatesEveryMissingLevel) {
    const testing::TempFolder folder;
    const std::string& root = folder.path();
    EXPECT_TRUE(MakeFolders(root + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_TRUE(MakeFolders(root + "/a/b/c"));  // already there
    std::filesystem::path file = root + "/file";
    testing::WriteBytes(file, "");
    // An existing folder counts as success, but a plain file in the way, at the end or midway,
    // does not.
    EXPECT_FALSE(MakeFolders(file.string()));
    EXPECT_FALSE(MakeFolders(file.string() + "/below"));
}

}  // namespace
}  // namespace quendal
