// Faults while saving and reading a form: a full device, a refused write, a save killed before
// its rename, special files where a form file or the template should be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "form/form_file.h"
#include "form/form_template.h"
#include "platform/atomic_file.h"
#include "tests/support/as_user.h"
#include "tests/support/small_device.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

using testing::EntriesIn;
using testing::ReadBytes;

FormRecord Sample(const char* name) {
    FormRecord r;
    r.kind = FormKind::New;
    StoreText(r.name, name);
    return r;
}

class SmallDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!device_.mounted()) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << device_.error() << ")";
        }
        WriteFormFile(path_, "v1", Sample("old"));
        old_ = ReadBytes(path_);
    }

    testing::SmallDevice device_;
    const std::string path_ = device_ / "form.zrg";
    std::string old_;
};

TEST_F(SmallDevice, FullDeviceIsReportedAndTheOldFileStaysWhole) {
    device_.Fill();
    try {
        WriteFormFile(path_, "v2", Sample("new"));
        FAIL() << "a save onto a full device must fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), path_);
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
    }
    EXPECT_EQ(ReadBytes(path_), old_);
    EXPECT_EQ(EntriesIn(device_.path()), 2u);  // the form and the filler, no temporary file
}

TEST_F(SmallDevice, ReadOnlyDeviceIsReportedAndTheOldFileStaysWhole) {
    ASSERT_TRUE(device_.RemountReadOnly()) << std::strerror(errno);
    try {
        WriteFormFile(path_, "v2", Sample("new"));
        FAIL() << "a save onto a read-only device must fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), std::strerror(EROFS));
    }
    EXPECT_EQ(ReadBytes(path_), old_);
}

TEST(KilledSave, OldFileWholeAndTheLeftoverCleanedAtTheNextSave) {
    const testing::TempFolder dir;
    const std::string path = dir / "form.zrg";
    WriteFormFile(path, "v1", Sample("old"));
    const std::string old = ReadBytes(path);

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

    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(EntriesIn(dir.path()), 2u) << "the killed save leaves its temporary file";
    WriteFormFile(path, "v3", Sample("next"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "the next save removes it";
    const StoredForm stored = ReadFormFile(path);
    EXPECT_EQ(TextOf(stored.version), "v3");
    EXPECT_EQ(TextOf(stored.record.name), "next");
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
            try {
                ReadFormFile(path);
                out += "read";
            } catch (const FileError& e) {
                out += e.reason();
            }
            try {
                FormTemplate().LoadFrom(path);
                out += ",loaded;";
            } catch (const FileError&) {
                out += ",refused;";
            }
        }
        return out;
    });
    const std::string special = std::string(kNotARegularFile) + ",refused;";
    EXPECT_EQ(outcome, special + special + std::strerror(EISDIR) + ",refused;");
}

}  // namespace
}  // namespace quendal
