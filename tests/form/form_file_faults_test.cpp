// Faults while saving and reading a form: a full device, a refused write, a save killed before
// its rename, special files where a form file or the template should be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/atomic_file.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Entries(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

FormRecord Sample(const char* name) {
    FormRecord r;
    r.kind = FormKind::New;
    StoreText(r.name, name);
    return r;
}

class SmallDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quendal-device-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=16k") != 0) {
            int err = errno;
            fs::remove(dir_);
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(err) << ")";
        }
        mounted_ = true;
        path_ = (dir_ / "form.zrg").string();
        WriteFormFile(path_, "v1", Sample("old"));
        old_ = Slurp(path_);
    }
    void TearDown() override {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::string path_;
    std::string old_;
    bool mounted_ = false;
};

TEST_F(SmallDevice, FullDeviceIsReportedAndTheOldFileStaysWhole) {
    {
        // Fill what is left, down to the last byte.
        std::ofstream filler(dir_ / "filler", std::ios::binary);
        std::string block(1024, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    try {
        WriteFormFile(path_, "v2", Sample("new"));
        FAIL() << "a save onto a full device must fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), path_);
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
    }
    EXPECT_EQ(Slurp(path_), old_);
    EXPECT_EQ(Entries(dir_), 2u);  // the form and the filler, no temporary file
}

TEST_F(SmallDevice, ReadOnlyDeviceIsReportedAndTheOldFileStaysWhole) {
    ASSERT_EQ(mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k"), 0)
        << std::strerror(errno);
    try {
        WriteFormFile(path_, "v2", Sample("new"));
        FAIL() << "a save onto a read-only device must fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), std::strerror(EROFS));
    }
    EXPECT_EQ(Slurp(path_), old_);
}

TEST(KilledSave, OldFileWholeAndTheLeftoverCleanedAtTheNextSave) {
    fs::path dir = fs::temp_directory_path() / ("quendal-killed-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "form.zrg").string();
    WriteFormFile(path, "v1", Sample("old"));
    const std::string old = Slurp(path);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetBeforeRenameHookForTesting([](const std::string&) { raise(SIGKILL); });
        WriteFormFile(path, "v2", Sample("new"));
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Entries(dir), 2u) << "the killed save leaves its temporary file";
    WriteFormFile(path, "v3", Sample("next"));
    EXPECT_EQ(Entries(dir), 1u) << "the next save removes it";
    FormVersionBlock version;
    FormRecord r;
    ASSERT_TRUE(ReadFormFile(path, version, r));
    EXPECT_EQ(TextOf(version), "v3");
    EXPECT_EQ(TextOf(r.name), "next");
    fs::remove_all(dir);
}

// A FIFO that nobody writes to would hold an open or a read for ever, /dev/zero would be read
// without end: both are refused at once. The child ends itself if anything waits.
TEST(SpecialFiles, FormFileAndTemplateAreRefusedNeverWaitedOn) {
    quendal::testing::TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string outcome = quendal::testing::InChild([&] {
        alarm(20);
        std::string out;
        for (const std::string& path :
             std::vector<std::string>{dir / "fifo", "/dev/zero", dir.path()}) {
            FormVersionBlock version;
            FormRecord record;
            std::string why;
            out += ReadFormFile(path, version, record, &why) ? "read" : why;
            FormTemplate t;
            out += t.LoadFrom(path) ? ",loaded;" : ",refused;";
        }
        return out;
    });
    const std::string special = std::string(kNotARegularFile) + ",refused;";
    EXPECT_EQ(outcome, special + special + std::strerror(EISDIR) + ",refused;");
}

}  // namespace
}  // namespace quendal
