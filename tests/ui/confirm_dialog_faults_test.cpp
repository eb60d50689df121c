// Saving the submission text onto a full device: the person is told, nothing is called saved,
// and a file that was there stays whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mail/mail_server_setting.h"
#include "platform/cp932.h"
#include "scripted_prompts.h"
#include "tests/support/small_device.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/submission_mail_of.h"
#include "ui/confirm_dialog.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using testing::EntriesIn;
using testing::MessageCall;
using testing::ReadBytes;
using testing::ScriptedPrompts;
using testing::TempFolder;
using testing::WriteBytes;

// A 16 KiB tmpfs of its own; the ini stays on the ordinary disk.
class FullDeviceSave : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!device_.mounted()) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << device_.error() << ")";
        }
    }

    // Opens the window on `lines`, saves to `path` through the scripted save dialog and
    // answers the one message box that follows.
    void SaveAs(const SubmissionLines& lines, const std::string& path) {
        WriteMailServer(folder_ / "quendal.ini", "mail.invalid");
        ConfirmDialog dialog(lines, testing::MailOf(lines), SettingsFile(folder_ / "quendal.ini"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        prompts.fileAnswers.push_back(QString::fromStdString(path));
        prompts.messageAnswers.push_back(MessageResult::Ok);
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        prompts.ExpectAllAnswersUsed();
    }

    // The one box shown is the error box, naming the file and the full device.
    void ExpectOnlyTheErrorBox(const std::string& path) {
        ASSERT_EQ(prompts.messages.size(), 1u);
        const MessageCall& box = prompts.messages[0];
        EXPECT_EQ(box.caption, QStringLiteral("ｴﾗｰﾒｯｾｰｼﾞ"));
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_TRUE(box.text.contains(QString::fromStdString(path))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << box.text.toStdString();
        EXPECT_FALSE(box.text.contains(QStringLiteral("完了"))) << box.text.toStdString();
        EXPECT_NE(box.caption, QStringLiteral("保存完了"));
    }

    const SubmissionLines lines_{Cp932FromUtf8("[お名前]"), Cp932FromUtf8("見本 太郎"), "",
                                 std::string(4000, 'x')};
    testing::SmallDevice device_;
    TempFolder folder_;
    ScriptedPrompts prompts;
};

TEST_F(FullDeviceSave, ANewFileIsReportedAndNothingIsLeftBehind) {
    device_.Fill();
    const std::string path = device_ / "out.txt";
    SaveAs(lines_, path);
    ExpectOnlyTheErrorBox(path);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(EntriesIn(device_.path()), 1u) << "only the filler; no temporary file";
}

TEST_F(FullDeviceSave, AnExistingFileIsReportedAndKeptWhole) {
    const std::string path = device_ / "out.txt";
    WriteBytes(path, "the old text\r\n");
    device_.Fill();
    SaveAs(lines_, path);
    ExpectOnlyTheErrorBox(path);
    EXPECT_EQ(ReadBytes(path), "the old text\r\n");
    EXPECT_EQ(EntriesIn(device_.path()), 2u) << "the old file and the filler; no temporary file";
}

}  // namespace
}  // namespace quendal
