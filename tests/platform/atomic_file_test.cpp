#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_error.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;
using quendal::testing::AsNobody;
using quendal::testing::kNobody;
using quendal::testing::ReadBytes;

// "saved", or the reason the save was refused with.
std::string Save(const std::string& path, const std::string& bytes) {
    try {
        SaveFile(path, bytes);
        return "saved";
    } catch (const FileError& e) {
        return e.reason();
    }
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A process id that nobody has: a child that has already ended.
pid_t DeadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders belong to the ordinary user the rules are tried as.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(stateHome_.path().c_str(), kNobody, kNobody), 0);
        }
        const char* saved = std::getenv("XDG_STATE_HOME");
        savedStateHome_ = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("XDG_STATE_HOME", stateHome_.path().c_str(), 1);
    }
    void TearDown() override {
        if (savedStateHome_) {
            setenv("XDG_STATE_HOME", savedStateHome_->c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
    }
    // What in-place saves keep in the state folder.
    std::vector<std::string> Kept() const {
        const fs::path folder = fs::path(stateHome_.path()) / "quendal";
        return fs::exists(folder) ? Entries(folder) : std::vector<std::string>{};
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // A file of the ordinary user's (or of `uid`), with its mode set.
    std::string Make(const std::string& name, const std::string& bytes, mode_t mode = 0644,
                     uid_t uid = kNobody) {
        const std::string path = Path(name);
        quendal::testing::WriteBytes(path, bytes);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
        }
        return path;
    }
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    quendal::testing::TempFolder folder_;
    fs::path dir_ = folder_.path();
    quendal::testing::TempFolder stateHome_;
    std::optional<std::string> savedStateHome_;
};

TEST_F(AtomicFile, CreatesAndReplaces) {
    SaveFile(Path("a"), std::string("one\0two", 7));
    EXPECT_EQ(ReadWholeFile(Path("a")), std::string("one\0two", 7));
    SaveFile(Path("a"), "x");
    EXPECT_EQ(ReadWholeFile(Path("a")), "x");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"a"});
}

TEST_F(AtomicFile, ReadOnlyFileIsRefusedAndNeverReplaced) {
    const std::string path = Make("ro.zrg", "old", 0444);
    const ino_t inode = StatOf(path).st_ino;
    EXPECT_EQ(AsNobody([&] { return Save(path, "new"); }), "Permission denied");
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"ro.zrg"});
}

TEST_F(AtomicFile, SymbolicLinksAreSavedThroughAndStayLinks) {
    fs::create_directory(dir_ / "real");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir_ / "real").c_str(), kNobody, kNobody), 0);
    }
    const std::string target = Make("real/form.zrg", "old");
    // A relative link into another folder, an absolute link to that link, a dangling link.
    const struct {
        std::string link;
        std::string pointsTo;
    } links[] = {{Path("rel"), "real/form.zrg"}, {Path("abs"), Path("rel")}, {Path("new"), "made"}};
    for (const auto& l : links) {
        ASSERT_EQ(symlink(l.pointsTo.c_str(), l.link.c_str()), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(l.link.c_str(), kNobody, kNobody), 0);
        }
    }
    EXPECT_EQ(AsNobody([&] { return Save(Path("abs"), "via abs") + "," + Save(Path("new"), "n"); }),
              "saved,saved");
    for (const auto& l : links) EXPECT_TRUE(S_ISLNK(StatOf(l.link).st_mode)) << l.link;
    EXPECT_EQ(ReadBytes(target), "via abs");
    EXPECT_EQ(ReadBytes(Path("made")), "n");
    EXPECT_EQ(Entries(dir_ / "real"), std::vector<std::string>{"form.zrg"});
}

// In a sticky folder anyone may write to, another user's link may point at any file of ours;
// it is followed only when it is ours or the folder owner's, as the kernel's
// fs.protected_symlinks would have it, whatever the machine says.
TEST_F(AtomicFile, ALinkOfAnotherUserInASharedFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of other users";
    const std::string own = Make("own.zrg", "mine");
    fs::create_directory(dir_ / "real");
    ASSERT_EQ(chown((dir_ / "real").c_str(), kNobody, kNobody), 0);
    Make("real/form.zrg", "mine too");
    for (const char* folder : {"shared", "open"}) fs::create_directory(dir_ / folder);
    ASSERT_EQ(chmod((dir_ / "shared").c_str(), 01777), 0);  // root's, as /tmp is
    ASSERT_EQ(chmod((dir_ / "open").c_str(), 0777), 0);     // not sticky: the rule does not apply
    const uid_t other = 1234;
    const struct {
        std::string link;
        std::string pointsTo;
        uid_t owner;
        gid_t group;
        std::string saved;  // what saving through link (or a file below it) does
    } cases[] = {
        {"shared/theirs", own, other, other, kForeignLinkInSharedFolder},
        {"shared/mine", own, kNobody, kNobody, "saved"},
        {"shared/folders", own, 0, 0, "saved"},
        // The owner counts, never the group.
        {"shared/theirs-in-folder-group", own, other, 0, kForeignLinkInSharedFolder},
        {"shared/folders-other-group", own, 0, other, "saved"},
        {"open/theirs", own, other, other, "saved"},
        {"shared/dir/form.zrg", Path("real"), other, other, kForeignLinkInSharedFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = Path(c.link.substr(0, c.link.find('/', 7)));
        ASSERT_EQ(symlink(c.pointsTo.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.owner, c.group), 0);
        const std::string target = c.pointsTo == own ? own : Path("real/form.zrg");
        const std::string before = ReadBytes(target);
        EXPECT_EQ(AsNobody([&] { return Save(Path(c.link), "new"); }), c.saved);
        EXPECT_EQ(ReadBytes(target), c.saved == "saved" ? "new" : before);
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
        // Reading through it is held to the same rule.
        EXPECT_EQ(AsNobody([&] {
                      try {
                          return ReadWholeFile(Path(c.link));
                      } catch (const FileError& e) {
                          return e.reason();
                      }
                  }),
                  c.saved == "saved" ? "new" : c.saved);
        quendal::testing::WriteBytes(target, before);
    }
    EXPECT_EQ(Entries(dir_ / "shared"),
              (std::vector<std::string>{"dir", "folders", "folders-other-group", "mine", "theirs",
                                        "theirs-in-folder-group"}));
}

// Each relative target counts from the folder of the link that holds it, also when that folder
// was itself reached through a link.
TEST_F(AtomicFile, RelativeTargetsCountFromTheirOwnLinksFolder) {
    fs::create_directories(dir_ / "deep/inner");
    fs::create_directory(dir_ / "other");
    quendal::testing::WriteBytes(dir_ / "deep/form.zrg", "old");
    quendal::testing::WriteBytes(dir_ / "form.zrg", "decoy");
    fs::create_directory_symlink("deep/inner", dir_ / "in");              // in -> deep/inner
    ASSERT_EQ(symlink("../form.zrg", Path("deep/inner/up").c_str()), 0);  // -> deep/form.zrg
    ASSERT_EQ(symlink("../in/up", Path("other/hop").c_str()), 0);         // -> in/up
    EXPECT_EQ(Save(Path("other/hop"), "new"), "saved");
    EXPECT_EQ(ReadBytes(dir_ / "deep/form.zrg"), "new");
    EXPECT_EQ(ReadBytes(dir_ / "form.zrg"), "decoy");
    EXPECT_TRUE(S_ISLNK(StatOf(Path("other/hop")).st_mode));
}

TEST_F(AtomicFile, LinkLoopIsRefused) {
    ASSERT_EQ(symlink("b", Path("a").c_str()), 0);
    ASSERT_EQ(symlink("a", Path("b").c_str()), 0);
    EXPECT_EQ(Save(Path("a"), "x"), std::strerror(ELOOP));
}

TEST_F(AtomicFile, HardLinksStayOneFile) {
    const std::string path = Make("a.zrg", "old");
    ASSERT_EQ(link(path.c_str(), Path("b.zrg").c_str()), 0);
    EXPECT_EQ(AsNobody([&] { return Save(path, "new"); }), "saved");
    EXPECT_EQ(ReadBytes(Path("b.zrg")), "new");
    EXPECT_EQ(StatOf(path).st_ino, StatOf(Path("b.zrg")).st_ino);
    EXPECT_EQ(StatOf(path).st_nlink, 2u);
}

TEST_F(AtomicFile, FolderThatTakesNoNewFileGetsItsFileWrittenInPlace) {
    fs::create_directory(dir_ / "locked");
    const std::string path = Make("locked/form.zrg", "old contents");
    const ino_t inode = StatOf(path).st_ino;
    ASSERT_EQ(chmod((dir_ / "locked").c_str(), 0555), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir_ / "locked").c_str(), kNobody, kNobody), 0);
    }
    EXPECT_EQ(
        AsNobody([&] { return Save(path, "new") + "," + Save(Path("locked/other.zrg"), "x"); }),
        "saved,Permission denied");
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(Entries(dir_ / "locked"), std::vector<std::string>{"form.zrg"});
    chmod((dir_ / "locked").c_str(), 0755);
}

TEST_F(AtomicFile, ModeOwnerAndGroupAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to others";
    // Root may set any owner: the file is replaced by rename and keeps owner, group, mode.
    const std::string theirs = Make("theirs.zrg", "old", 02640, 1234);
    ASSERT_EQ(chown(theirs.c_str(), 1234, 4321), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 02640), 0);
    const ino_t before = StatOf(theirs).st_ino;
    EXPECT_EQ(Save(theirs, "new"), "saved");
    struct stat st = StatOf(theirs);
    EXPECT_NE(st.st_ino, before) << "replaced by rename";
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);

    // An ordinary user may not give a file away: root's file that others may write is
    // written in place, so that it stays root's.
    const std::string roots = Make("roots.zrg", "old", 0666, 0);
    const ino_t rootsInode = StatOf(roots).st_ino;
    EXPECT_EQ(AsNobody([&] { return Save(roots, "new"); }), "saved");
    st = StatOf(roots);
    EXPECT_EQ(st.st_ino, rootsInode);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadBytes(roots), "new");
}

TEST_F(AtomicFile, AGroupThatAloneDiffersIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set a group";
    // Our own file with another group: the temporary is ours in both, so only its group moves.
    const std::string path = Make("ours.zrg", "old", 0640, 0);
    ASSERT_EQ(chown(path.c_str(), 0, 4321), 0);
    const ino_t before = StatOf(path).st_ino;
    EXPECT_EQ(Save(path, "new"), "saved");
    const struct stat st = StatOf(path);
    EXPECT_NE(st.st_ino, before) << "replaced by rename";
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A POSIX ACL as the kernel stores it: version 2, then (tag, permissions, id) entries.
std::string Acl(std::initializer_list<std::array<uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&bytes](uint32_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}
constexpr uint32_t kAnyone = 0xFFFFFFFF;
// user::rw- user:1234:r-- group::r-- mask::r-- other::---
const std::string kReaderAcl = Acl({{0x01, 6, kAnyone},
                                    {0x02, 4, 1234},
                                    {0x04, 4, kAnyone},
                                    {0x10, 4, kAnyone},
                                    {0x20, 0, kAnyone}});

std::string Attribute(const std::string& path, const char* name) {
    char value[512];
    ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("none: ") + std::strerror(errno)
                 : std::string(value, static_cast<size_t>(n));
}

TEST_F(AtomicFile, ExtendedAttributesAndTheAclAreKept) {
    const std::string path = Make("f.zrg", "old", 0640);
    if (setxattr(path.c_str(), "user.origin", "mail", 4, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    ASSERT_EQ(Attribute(path, "user.origin"), "mail");
    ASSERT_EQ(
        setxattr(path.c_str(), "system.posix_acl_access", kReaderAcl.data(), kReaderAcl.size(), 0),
        0)
        << std::strerror(errno);
    // A default ACL on the folder would open a new file to another reader: not this one.
    const std::string plain = Make("plain.zrg", "old", 0600);
    const std::string widening = Acl({{0x01, 7, kAnyone},
                                      {0x02, 6, 4321},
                                      {0x04, 0, kAnyone},
                                      {0x10, 6, kAnyone},
                                      {0x20, 0, kAnyone}});
    ASSERT_EQ(
        setxattr(dir_.c_str(), "system.posix_acl_default", widening.data(), widening.size(), 0), 0);
    const ino_t before = StatOf(path).st_ino;
    EXPECT_EQ(AsNobody([&] { return Save(path, "new") + "," + Save(plain, "new"); }),
              "saved,saved");
    EXPECT_NE(StatOf(path).st_ino, before) << "replaced by rename";
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Attribute(path, "user.origin"), "mail");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), kReaderAcl);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(Attribute(plain, "system.posix_acl_access"),
              std::string("none: ") + std::strerror(ENODATA));
    EXPECT_EQ(StatOf(plain).st_mode & 07777, 0600u);
}

// An attribute the user may not set on a new file (the security namespace is the
// administrator's) is kept by writing in place, with the old contents kept meanwhile.
TEST_F(AtomicFile, AnAttributeThatCannotBeCopiedGetsTheFileWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set a security attribute";
    const std::string path = Make("f.zrg", "old");
    ASSERT_EQ(setxattr(path.c_str(), "security.quendal-test", "label", 5, 0), 0)
        << std::strerror(errno);
    const ino_t before = StatOf(path).st_ino;
    EXPECT_EQ(AsNobody([&] { return Save(path, "new"); }), "saved");
    EXPECT_EQ(StatOf(path).st_ino, before);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Attribute(path, "security.quendal-test"), "label");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f.zrg"});
    EXPECT_EQ(Kept(), std::vector<std::string>{});
}

TEST_F(AtomicFile, NewFilesGet0666LessTheUmask) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const std::string path = Path("new-" + std::to_string(c.umask));
        EXPECT_EQ(AsNobody([&] {
                      umask(c.umask);
                      return Save(path, "x");
                  }),
                  "saved");
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
        // Saving again keeps the mode the file has, whatever the umask (and a file made
        // read-only by the umask is refused).
        EXPECT_EQ(AsNobody([&] {
                      umask(0);
                      return Save(path, "y");
                  }),
                  (c.mode & 0200) ? "saved" : "Permission denied");
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
    }
}

// In a folder with a default ACL a new file is what the kernel makes of any new file there
// (as `touch` makes it): the default entries, and a mask from the default mask and 0666, the
// umask not asked. Nothing after the creation narrows it again.
TEST_F(AtomicFile, ANewFileTakesTheFolderDefaultAclAsTouchWould) {
    // user::rwx user:4321:rw- group::r-x mask::rwx other::r--
    const std::string inherited = Acl({{0x01, 7, kAnyone},
                                       {0x02, 6, 4321},
                                       {0x04, 5, kAnyone},
                                       {0x10, 7, kAnyone},
                                       {0x20, 4, kAnyone}});
    if (setxattr(dir_.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) !=
        0)
        GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
    for (mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        const std::string touched = Path("touched-" + std::to_string(mask));
        const std::string saved = Path("saved-" + std::to_string(mask));
        EXPECT_EQ(AsNobody([&] {
                      umask(mask);
                      const int fd = open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                      if (fd < 0) return std::string(std::strerror(errno));
                      close(fd);
                      return Save(saved, "new");
                  }),
                  "saved");
        EXPECT_EQ(StatOf(saved).st_mode & 07777, StatOf(touched).st_mode & 07777);
        EXPECT_EQ(StatOf(saved).st_mode & 07777, 0664u) << "the group bits are the mask, rw-";
        EXPECT_EQ(Attribute(saved, "system.posix_acl_access"),
                  Attribute(touched, "system.posix_acl_access"));
        // Saved again, it keeps what it was given.
        EXPECT_EQ(AsNobody([&] { return Save(saved, "again"); }), "saved");
        EXPECT_EQ(Attribute(saved, "system.posix_acl_access"),
                  Attribute(touched, "system.posix_acl_access"));
        EXPECT_EQ(StatOf(saved).st_mode & 07777, 0664u);
    }
}

// In place, with the modification time put back as it was.
void RewriteKeepingTheTime(const std::string& path, const std::string& bytes) {
    const struct stat before = StatOf(path);
    quendal::testing::WriteBytes(path, bytes);
    const timespec back[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), back, 0), 0);
}

// What another program may do to a file, and what of the stamp tells it: the change time tells
// every change, also one whose modification time was put back.
TEST_F(AtomicFile, AStampTellsEachChangeAnotherProgramMakes) {
    const struct {
        const char* change;
        void (*make)(const std::string& path);
        bool sameInode, sameSize;
        std::optional<bool> sameModified;  // a new file may have the same time, or not
    } cases[] = {
        {"rewritten in place, its time put back",
         [](const std::string& path) { RewriteKeepingTheTime(path, "OLD CONTENTS"); }, true, true,
         true},
        {"appended to, its time put back",
         [](const std::string& path) { RewriteKeepingTheTime(path, "old contents and more"); },
         true, false, true},
        {"replaced by rename",
         [](const std::string& path) {
             const std::string other = path + ".new";
             quendal::testing::WriteBytes(other, "OLD CONTENTS");
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         },
         false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string path = Make("f.zrg", "old contents");
        const std::optional<FileStamp> before = StampOf(path);
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(StampOf(path), before) << "nothing changed";
        EXPECT_EQ(before->size, 12);
        EXPECT_EQ(before->inode, StatOf(path).st_ino);
        c.make(path);
        const std::optional<FileStamp> after = StampOf(path);
        ASSERT_TRUE(after.has_value());
        EXPECT_NE(after, before);
        EXPECT_EQ(after->inode == before->inode, c.sameInode);
        EXPECT_EQ(after->size == before->size, c.sameSize);
        if (c.sameModified) {
            EXPECT_EQ(after->modifiedSeconds == before->modifiedSeconds &&
                          after->modifiedNanoseconds == before->modifiedNanoseconds,
                      *c.sameModified);
        }
        fs::remove(path);
    }
    EXPECT_FALSE(StampOf(Path("f.zrg")).has_value());
}

TEST_F(AtomicFile, OnlyCertainLeftoversOfOursAreRemoved) {
    Make("f.zrg", "old");
    const std::string dead = std::to_string(DeadPid());
    const std::string ours = ".f.zrg.quendal-" + dead + "-a1B2c3";
    Make(ours, "half");
    // Names a user may have, or that only resemble ours; a live process's; someone else's.
    const std::vector<std::string> kept = {
        ".f.zrg.tmp-a1B2c3",
        ".f.zrg.quendal-" + dead + "-a1B2c3.bak",
        ".f.zrg.quendal-x" + dead + "-a1B2c3",
        ".f.zrg.quendal-" + dead + "-a1B",
        ".f.zrg.quendal-1-a1B2c3",
        ".g.zrg.quendal-" + dead + "-a1B2c3",
        ".f.zrg.quendal-" + dead + "-rootsX",
    };
    for (const auto& name : kept) Make(name, "user's");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Path(kept.back()).c_str(), 0, 0), 0);
    }
    // A leftover of ours in every other way that has a second name: the other name's file.
    const std::string linked = ".f.zrg.quendal-" + dead + "-LiNkEd";
    Make(linked, "user's");
    ASSERT_EQ(link(Path(linked).c_str(), Path("kept-name").c_str()), 0);
    // A symbolic link under our name, and a leftover locked by a save still running.
    const std::string linkName = ".f.zrg.quendal-" + dead + "-LiNk00";
    ASSERT_EQ(symlink("f.zrg", Path(linkName).c_str()), 0);
    const std::string locked = ".f.zrg.quendal-" + dead + "-LoCk00";
    Make(locked, "in use");
    int lockFd = open(Path(locked).c_str(), O_RDONLY);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);

    EXPECT_EQ(AsNobody([&] { return Save(Path("f.zrg"), "new"); }), "saved");
    close(lockFd);
    std::vector<std::string> expected = kept;
    expected.push_back("f.zrg");
    expected.push_back(linkName);
    expected.push_back(locked);
    expected.push_back(linked);
    expected.push_back("kept-name");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir_), expected);
    for (const auto& name : kept) EXPECT_EQ(ReadBytes(Path(name)), "user's") << name;
}

// The sync seam: what each sync saw, and when the rename came.
std::vector<std::string> events;
int failWith = 0;
std::string failOnly;  // the one name whose sync fails; empty: every sync fails
fs::path keptFolder;

int RecordingSync(int fd) {
    struct stat st {};
    fstat(fd, &st);
    char link[4096] = {};
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    const std::string name = fs::path(std::string(link, n > 0 ? n : 0)).filename().string();
    events.push_back("sync " + (name.rfind("unfinished-", 0) == 0 ? "copy" : name) + " " +
                     std::to_string(S_ISDIR(st.st_mode) ? 0 : st.st_size));
    if (failWith != 0 && (failOnly.empty() || failOnly == name)) {
        errno = failWith;
        return -1;
    }
    return fsync(fd);
}

class SyncSeam : public AtomicFile {
  protected:
    void SetUp() override {
        AtomicFile::SetUp();
        events.clear();
        failWith = 0;
        failOnly.clear();
        SetSyncForTesting(RecordingSync);
        SetBeforeRenameHookForTesting([](const std::string& temp) {
            events.push_back("rename " + fs::path(temp).filename().string());
        });
    }
    void TearDown() override {
        SetSyncForTesting(nullptr);
        SetBeforeRenameHookForTesting(nullptr);
        AtomicFile::TearDown();
    }
};

TEST_F(SyncSeam, TheTemporaryIsFlushedWholeBeforeTheRename) {
    const std::string path = Make("f.zrg", "old");
    SaveFile(path, "twelve bytes");
    ASSERT_EQ(events.size(), 3u);
    const std::string temp = events[1].substr(std::string("rename ").size());
    EXPECT_EQ(temp.rfind(".f.zrg.quendal-" + std::to_string(getpid()) + "-", 0), 0u) << temp;
    EXPECT_EQ(events[0], "sync " + temp + " 12");
    // The rename is durable only once the folder that holds it is flushed too.
    EXPECT_EQ(events[2], "sync " + dir_.filename().string() + " 0");
    EXPECT_EQ(ReadBytes(path), "twelve bytes");
}

TEST_F(SyncSeam, AFailedSyncIsReportedAndLosesNothing) {
    const std::string path = Make("f.zrg", "old");
    failWith = EIO;
    EXPECT_EQ(Save(path, "new"), std::strerror(EIO));
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f.zrg"});
    // Written in place, the failure is still reported, and the copy of the old contents
    // stays for the next Open.
    ASSERT_EQ(link(path.c_str(), Path("g.zrg").c_str()), 0);
    failOnly = "f.zrg";
    EXPECT_EQ(Save(path, "new"), std::strerror(EIO));
    const std::string copy = FindUnfinishedWrite(Path("g.zrg"));
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(ReadBytes(copy), "old");
    // Where the copy cannot be made safe, the file is not touched at all.
    failOnly.clear();
    DiscardUnfinishedWrites(path);
    EXPECT_EQ(Kept(), std::vector<std::string>{});
    quendal::testing::WriteBytes(path, "old");
    const std::string refused = Save(path, "new");
    EXPECT_EQ(refused.rfind("the old contents could not be kept first: ", 0), 0u) << refused;
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(Kept(), std::vector<std::string>{});
}

// In place, the old contents sit synced in the state folder before the file is cut, and go
// only once the new contents are synced. Meanwhile the copy is the running save's: no lookup
// offers it, and no other save of the file removes it.
std::string savingPath;
TEST_F(SyncSeam, InPlaceTheOldContentsAreKeptUntilTheNewAreSynced) {
    const std::string path = Make("f.zrg", "old");
    ASSERT_EQ(link(path.c_str(), Path("g.zrg").c_str()), 0);
    SetBeforeRenameHookForTesting(nullptr);
    keptFolder = fs::path(stateHome_.path()) / "quendal";
    savingPath = Path("g.zrg");
    SetSyncForTesting([](int fd) {
        const int rc = RecordingSync(fd);
        events.back() += " kept " + std::to_string(quendal::testing::EntriesIn(keptFolder));
        if (events.size() == 3) {
            events.back() +=
                FindUnfinishedWrite(savingPath).empty() ? ", none offered" : ", offered";
            // Another program's save of the same file, as it ends whole.
            quendal::testing::InChild([] {
                SetSyncForTesting(nullptr);
                DiscardUnfinishedWrites(savingPath);
                return std::string();
            });
            events.back() +=
                " and " + std::to_string(quendal::testing::EntriesIn(keptFolder)) + " left";
        }
        return rc;
    });
    SaveFile(path, "twelve bytes");
    EXPECT_EQ(events, (std::vector<std::string>{"sync copy 3 kept 1", "sync quendal 0 kept 1",
                                                "sync f.zrg 12 kept 1, none offered and 1 left"}));
    EXPECT_EQ(ReadBytes(Path("g.zrg")), "twelve bytes");
    EXPECT_EQ(Kept(), std::vector<std::string>{});
    EXPECT_TRUE(FindUnfinishedWrite(path).empty());
}

TEST_F(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    SaveFile(Path("keep"), "old");
    quendal::testing::WriteBytes(Path("plain"), "x");
    EXPECT_THROW(SaveFile(Path("plain/child"), "new"), FileError);
    fs::create_directory(Path("dir"));
    EXPECT_EQ(Save(Path("dir"), "new"), std::strerror(EISDIR));
    EXPECT_THROW(SaveFile("", "new"), FileError);
    EXPECT_EQ(ReadWholeFile(Path("keep")), "old");
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"dir", "keep", "plain"}));
}

TEST_F(AtomicFile, ReadWholeFileReportsWhatIsMissing) {
    try {
        ReadWholeFile(Path("absent"));
        FAIL() << "expected FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), Path("absent"));
        EXPECT_EQ(e.reason(), "No such file or directory");
    }
    EXPECT_EQ(ReadWholeFile(Make("five", "12345"), 3), "123");
}

// Special files are refused at once: a FIFO nobody writes to would block an open or a read
// for ever, a device like /dev/zero would be read without end. A hang ends the child.
TEST_F(AtomicFile, SpecialFilesAreRefusedNeverWaitedOn) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    fs::create_directory(Path("folder"));
    const std::string outcome = AsNobody([&] {
        alarm(20);
        std::string out;
        for (const std::string& path :
             std::vector<std::string>{Path("fifo"), "/dev/zero", Path("folder")}) {
            try {
                ReadWholeFile(path);
                out += "read;";
            } catch (const FileError& e) {
                out += e.reason() + ";";
            }
        }
        return out + Save(Path("fifo"), "x") + ";" + Save("/dev/null", "x");
    });
    EXPECT_EQ(outcome, std::string(kNotARegularFile) + ";" + kNotARegularFile + ";" +
                           std::strerror(EISDIR) + ";" + kNotARegularFile + ";" + kNotARegularFile);
    EXPECT_TRUE(S_ISFIFO(StatOf(Path("fifo")).st_mode));
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
}

}  // namespace
}  // namespace quendal
