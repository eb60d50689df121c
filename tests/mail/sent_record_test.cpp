#include "mail/sent_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "mail/mail_message.h"
#include "platform/file_error.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

MailReceipt Receipt(std::time_t when, const std::string& body) {
    MailReceipt receipt;
    receipt.data = MailData("taro@example.jp", "entry@example.net", "\x8d\xec\x8e\xd2", body, when);
    receipt.sentAt = when;
    receipt.server = "smtp.example.jp:587";
    receipt.reply = "250 2.0.0 Ok: queued as 4Q2";
    return receipt;
}

class SentRecord : public ::testing::Test {
  protected:
    testing::TempFolder data;
    // Must stay below data: members are initialised in order of declaration, and this one reads
    // data.path().
    std::string folder = SentFolder(data.path());
};

TEST_F(SentRecord, KeepsTheMailAsSentWithItsFactsNewestFirst) {
    const MailReceipt first = Receipt(1766000000, "A\r\nB\r\n");
    const MailReceipt second = Receipt(1766000600, "C\r\n");
    KeepSentMail(folder, first, "entry@example.net", false, "\x8c\xa9\x96\x7b");
    // A line break in a fact cannot start a key of its own.
    MailReceipt odd = second;
    odd.reply = "250 ok\nkind=change";
    KeepSentMail(folder, odd, "entry@example.net", true, "name");

    const std::vector<SentMail> mails = ListSentMails(folder);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].sentAt, second.sentAt);
    EXPECT_TRUE(mails[0].changeForm);
    EXPECT_EQ(mails[0].reply, "250 ok kind=change");
    EXPECT_EQ(mails[1].sentAt, first.sentAt);
    EXPECT_FALSE(mails[1].changeForm);
    EXPECT_EQ(mails[1].server, "smtp.example.jp:587");
    EXPECT_EQ(mails[1].recipient, "entry@example.net");
    EXPECT_EQ(mails[1].reply, "250 2.0.0 Ok: queued as 4Q2");
    EXPECT_EQ(mails[1].name, "\x8c\xa9\x96\x7b");
    EXPECT_EQ(SentMailData(mails[1]), first.data);

#ifndef _WIN32
    // Windows: the folder takes the user's own rights from the profile it is made in.
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "what was sent is the user's alone";
#endif
}

#ifndef _WIN32
TEST_F(SentRecord, ItsFilesAreTheUsersAloneWhateverTheUmask) {
    const mode_t saved = umask(022);
    const SentMail kept =
        KeepSentMail(folder, Receipt(1766000000, "A\r\n"), "e@example.net", false, "name");
    umask(saved);
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "the address and the phone are in it";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(SentRecord, AFolderThatIsNotTheUsersAloneIsRefusedWithWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to others";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* refusal;  // empty: kept, and the folder is 0700 after
    } cases[] = {
        {"the user's, open to others: narrowed", 0, 0755, ""},
        {"another user's", 1234, 0700, "owned by another user (uid 1234)"},
        {"another user's, open to all", 1234, 0777, "owned by another user (uid 1234)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        try {
            KeepSentMail(folder, Receipt(1766000000, "A\r\n"), "e@example.net", false, "n");
            EXPECT_STREQ(c.refusal, "");
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), folder);
            EXPECT_EQ(e.reason(), c.refusal);
            EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written there";
        }
    }
    // A link to a folder elsewhere, even the user's own, is not followed.
    fs::remove_all(folder);
    fs::create_directory(data.path() + "/elsewhere");
    fs::create_directory_symlink(data.path() + "/elsewhere", folder);
    EXPECT_THROW(KeepSentMail(folder, Receipt(1766000000, "A\r\n"), "e@example.net", false, "n"),
                 FileError);
    EXPECT_TRUE(fs::is_empty(data.path() + "/elsewhere"));
}
#endif

TEST_F(SentRecord, ListsOnlyWholeRecords) {
    EXPECT_TRUE(ListSentMails(folder).empty()) << "no folder yet";
    const SentMail kept =
        KeepSentMail(folder, Receipt(1766000000, "A"), "e@example.net", false, "");
    // Facts whose mail is gone, facts without a date, a stray file: none is listed.
    testing::WriteBytes(folder + "/20260101-000000Z-0.sent", "sent=1\nto=e@example.net\n");
    // This record gets its .eml beside it, so the missing sent= line alone must keep it out.
    testing::WriteBytes(folder + "/20260101-000001Z-0.sent", "to=e@example.net\n");
    testing::WriteBytes(folder + "/20260101-000001Z-0.eml", "x");
    testing::WriteBytes(folder + "/notes.txt", "x");
    const std::vector<SentMail> mails = ListSentMails(folder);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailPath, kept.mailPath);
}

// The facts file reads as UTF-8 text; one written before, with the name in the form's CP932,
// still reads with the same name.
TEST_F(SentRecord, TheFactsAreUtf8AndOlderCp932NamesStillRead) {
    const std::string cp932Name = "\x8c\xa9\x96\x7b";  // 見本
    const SentMail kept =
        KeepSentMail(folder, Receipt(1766000000, "A"), "e@example.net", false, cp932Name);
    const std::string factsPath = kept.mailPath.substr(0, kept.mailPath.size() - 4) + ".sent";
    const std::string facts = testing::ReadBytes(factsPath);
    EXPECT_NE(facts.find("\nname=\xe8\xa6\x8b\xe6\x9c\xac\n"), std::string::npos) << facts;

    testing::WriteBytes(folder + "/20200101-000000Z-1.eml", "x");
    testing::WriteBytes(folder + "/20200101-000000Z-1.sent",
                        "sent=1577836800\nto=e@example.net\nname=" + cp932Name + "\n");
    const std::vector<SentMail> mails = ListSentMails(folder);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].name, cp932Name);
    EXPECT_EQ(mails[1].name, cp932Name) << "the older record";
}

TEST_F(SentRecord, FindsTheSameTextDeliveredToTheSameAddress) {
    KeepSentMail(folder, Receipt(1766000000, "A\r\nB\r\n"), "entry@example.net", false, "");
    const struct {
        const char* recipient;
        const char* body;
        bool found;
    } cases[] = {
        {"entry@example.net", "A\r\nB\r\n", true},
        {"entry@example.net", "A\nB\n", true},  // the same text once its line ends are CR LF
        {"entry@example.net", "A\r\nB\r\nC\r\n", false},
        {"other@example.net", "A\r\nB\r\n", false},
    };
    // The third case only extends the kept text, so a matching beginning is not enough; the fourth
    // changes the address alone.
    for (const auto& c : cases) {
        EXPECT_EQ(FindSameDelivery(folder, c.recipient, c.body).has_value(), c.found)
            << c.recipient << " " << c.body;
    }
}

}  // namespace
}  // namespace quendal
