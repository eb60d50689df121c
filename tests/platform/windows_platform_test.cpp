// The platform layer's Windows side, under Wine in `make test`: files by wide path and always
// binary, careful saving by Windows' rules, the names of paths, the single instance.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/autosave_file.h"
#include "platform/descriptor.h"
#include "platform/exe_path.h"
#include "platform/file_error.h"
#include "platform/ini_file.h"
#include "platform/instance_lock.h"
#include "platform/local_time.h"
#include "platform/memory_status.h"
#include "platform/place_trust.h"
#include "platform/program_io.h"
#include "platform/state_folder.h"
#include "platform/user_folders.h"
#include "platform/windows_text.h"
#include "platform/windows_user.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

// A name no narrow (ANSI code page) call can open: kanji, a character beyond the BMP, ß.
const std::string kWideName = "\xE8\xA6\x8B\xE6\x9C\xAC\xF0\x9F\x98\x80\xC3\x9F.zrg";

// The char8_t form tells fs::path that the bytes are UTF-8; a plain std::string would be read in
// the ANSI code page and spoil the wide names.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Reads through the test helper and not ReadWholeFile, so that a mistake shared by saving and
// reading cannot hide itself.
std::string BytesAt(const std::string& utf8) { return testing::ReadBytes(PathOf(utf8)); }

// Bytes that text mode would change: CR LF, a lone CR, Ctrl-Z, NUL.
const std::string kAwkwardBytes(
    "a\r\nb\rc\x1A"
    "d\0e\n",
    10);

TEST(WindowsFiles, SavesAndReadsEveryByteUnderAWideName) {
    const testing::TempFolder folder;
    const std::string path = folder.path() + "\\" + kWideName;
    SaveFile(path, kAwkwardBytes);
    EXPECT_EQ(BytesAt(path), kAwkwardBytes);
    EXPECT_EQ(ReadWholeFile(path), kAwkwardBytes);
    // The second save meets an existing file and is shorter than the first, so a leftover tail
    // would show in the next read.
    SaveFile(path, "second");
    EXPECT_EQ(ReadWholeFile(path), "second");
    EXPECT_EQ(testing::EntriesIn(folder.path()), 1u) << "a temporary was left behind";
}

TEST(WindowsFiles, RefusesAReadOnlyFileAndLeavesItAsItWas) {
    const testing::TempFolder folder;
    const std::string path = folder / "kept.zrg";
    testing::WriteBytes(path, "old");
    ASSERT_TRUE(SetFileAttributesW(PathOf(path).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        SaveFile(path, "new");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const FileError& e) {
        // The reason is worded as on Linux, so callers see the same text on both systems.
        EXPECT_EQ(e.reason(), "Permission denied");
    }
    EXPECT_EQ(BytesAt(path), "old");
    EXPECT_EQ(testing::EntriesIn(folder.path()), 1u);
    // Windows will not delete a read-only file, so the attribute is cleared before the folder is
    // cleaned up.
    SetFileAttributesW(PathOf(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, KeepsTheAttributesOfTheFileItReplaces) {
    const testing::TempFolder folder;
    const std::string path = folder / "hidden.zrg";
    testing::WriteBytes(path, "old");
    // A replacement is a new file, which loses the old one's attributes unless the save carries
    // them over.
    ASSERT_TRUE(SetFileAttributesW(PathOf(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    SaveFile(path, "new");
    EXPECT_EQ(BytesAt(path), "new");
    // Tested as a bit, since the system may have set others such as the archive flag.
    EXPECT_TRUE(GetFileAttributesW(PathOf(path).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(WindowsFiles, WritesAHardLinkedFileInPlaceSoEveryNameSeesIt) {
    const testing::TempFolder folder;
    const std::string path = folder / "a.zrg";
    const std::string other = folder / "b.zrg";
    testing::WriteBytes(path, "old contents");
    ASSERT_TRUE(CreateHardLinkW(PathOf(other).c_str(), PathOf(path).c_str(), nullptr));
    // Replacing a.zrg would leave b.zrg with the old contents. The new text is also shorter, 3
    // bytes against 12, so the file has to be cut as well as overwritten.
    SaveFile(path, "new");
    EXPECT_EQ(BytesAt(path), "new");
    EXPECT_EQ(BytesAt(other), "new");
}

TEST(WindowsFiles, AStampTellsOneStateOfAFileFromAnother) {
    const testing::TempFolder folder;
    const std::string path = folder.path() + "\\" + kWideName;
    EXPECT_FALSE(StampOf(path).has_value());
    SaveFile(path, "first");
    const std::optional<FileStamp> first = StampOf(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size, 5);
    EXPECT_EQ(StampOf(path), first) << "nothing changed";
    const std::string other = folder / "other name.zrg";
    ASSERT_TRUE(CreateHardLinkW(PathOf(other).c_str(), PathOf(path).c_str(), nullptr));
    EXPECT_EQ(StampOf(other), StampOf(path)) << "one file under two names";
    // Written in place (two names), then by replacing (one name again): new stamps both times.
    SaveFile(path, "first");
    const std::optional<FileStamp> inPlace = StampOf(path);
    ASSERT_TRUE(fs::remove(PathOf(other)));
    SaveFile(path, "first");
    const std::optional<FileStamp> replaced = StampOf(path);
    ASSERT_TRUE(inPlace && replaced);
    EXPECT_EQ(inPlace->inode, first->inode);
    EXPECT_NE(replaced->inode, first->inode);
    // The same bytes written in place: the last write tells.
    EXPECT_FALSE(inPlace->modifiedSeconds == first->modifiedSeconds &&
                 inPlace->modifiedNanoseconds == first->modifiedNanoseconds);
    // Another program rewrites it in place, same size, and puts the last write back.
    testing::WriteBytes(PathOf(path), "FIRST");
    HANDLE h = CreateFileW(PathOf(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const uint64_t ticks = static_cast<uint64_t>(replaced->modifiedSeconds) * 10000000 +
                           static_cast<uint64_t>(replaced->modifiedNanoseconds) / 100;
    const FILETIME back{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &back));
    CloseHandle(h);
    const std::optional<FileStamp> setBack = StampOf(path);
    ASSERT_TRUE(setBack.has_value());
    EXPECT_EQ(setBack->inode, replaced->inode);
    EXPECT_EQ(setBack->size, replaced->size);
    EXPECT_EQ(setBack->modifiedSeconds, replaced->modifiedSeconds);
    EXPECT_EQ(setBack->modifiedNanoseconds, replaced->modifiedNanoseconds);
    EXPECT_NE(setBack, replaced);
}

// The sync hook is a plain function without captures, so its count and its finding have to live in
// globals that the test resets.
int g_syncs = 0;
std::string g_seenWhileSaving = "not asked";

// The in-place save's first sync is its copy of the old contents, the second the file itself.
int FailTheFilesSync(int fd) {
    // The copy's sync goes through for real, so the old contents are complete before the failure
    // comes.
    if (++g_syncs == 1) return _commit(fd);
    // Holds the path on entry and the answer afterwards. If the second sync never came, the path
    // would still be there and the test's comparison with "" would fail.
    g_seenWhileSaving = FindUnfinishedWrite(g_seenWhileSaving);
    errno = EIO;
    return -1;
}

TEST(WindowsFiles, AFailedSaveInPlaceKeepsTheOldContentsForTheNextOpen) {
    const testing::TempFolder folder;
    const std::string path = folder.path() + "\\" + kWideName;
    const std::string other = folder / "b.zrg";
    testing::WriteBytes(PathOf(path), "old contents");
    // The second name is what forces the save to write in place, the case in which the old
    // contents are at risk.
    ASSERT_TRUE(CreateHardLinkW(PathOf(other).c_str(), PathOf(path).c_str(), nullptr));
    g_syncs = 0;
    g_seenWhileSaving = path;
    SetSyncForTesting(FailTheFilesSync);
    EXPECT_THROW(SaveFile(path, "new"), FileError);
    // Reached even when the check above fails, since that is non-fatal; otherwise later saves
    // would go on failing.
    SetSyncForTesting(nullptr);
    EXPECT_EQ(g_seenWhileSaving, "") << "a running save's copy is not offered";
    // Found by either name; it is in the user's local state folder.
    const std::string kept = FindUnfinishedWrite(other);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(FindUnfinishedWrite(path), kept);
    // rfind with position 0 matches only at the start, so this checks the folder and the beginning
    // of the name and leaves the rest open.
    EXPECT_EQ(kept.rfind(UserStateFolder() + "\\unfinished-", 0), 0u) << kept;
    EXPECT_EQ(BytesAt(kept), "old contents");
    // A save that ends whole drops it.
    SaveFile(path, "new");
    EXPECT_EQ(BytesAt(other), "new");
    EXPECT_EQ(FindUnfinishedWrite(path), "");
    EXPECT_FALSE(fs::exists(PathOf(kept)));
}

// Only what is certainly a killed save's temporary goes: our name, a process that is gone,
// nobody holding it.
TEST(WindowsFiles, ASaveRemovesTheTemporariesOfKilledSavesOfItsFileOnly) {
    const testing::TempFolder folder;
    const std::string path = folder / "a.zrg";
    testing::WriteBytes(path, "old");
    // Windows' process ids are multiples of four; this one is far past any Wine hands out.
    const std::string dead = ".a.zrg.quendal-4000000000-";
    // The running test's own id: a temporary of a living process must stay, even though its name
    // fits.
    const std::string ours = ".a.zrg.quendal-" + std::to_string(GetCurrentProcessId()) + "-";
    // Only dead + "1" meets every condition. The others each miss one: "2" is held open, "3" has a
    // living process, "x" has no number at the end, and the last belongs to b.zrg.
    for (const std::string& name : {dead + "1", dead + "2", ours + "3", dead + "x",
                                    std::string(".b.zrg.quendal-4000000000-4")})
        testing::WriteBytes(folder / name, "left");
    // A share mode of 0 denies every other open, deletion included, for as long as the handle
    // lives.
    HANDLE held = CreateFileW(PathOf(folder / (dead + "2")).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SaveFile(path, "new");
    // Closed before the checks, so that the file does not block the folder's removal if one of
    // them fails.
    CloseHandle(held);
    std::vector<std::string> names = NamesIn(folder.path());
    std::vector<std::string> kept = {ours + "3", dead + "2", dead + "x",
                                     ".b.zrg.quendal-4000000000-4", "a.zrg"};
    // Both lists are sorted because the order in which a folder is listed is not part of the
    // promise.
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(BytesAt(path), "new");
}

TEST(WindowsFiles, RefusesWhatIsNoRegularFileWithTheLinuxWords) {
    const testing::TempFolder folder;
    struct Case {
        std::string path;
        std::string reason;
    };
    // NUL is a device that Windows opens from any folder, so it exists and can be read but is no
    // regular file.
    for (const Case& c : {Case{folder.path(), "Is a directory"}, Case{"NUL", kNotARegularFile},
                          Case{folder / "missing.zrg", "No such file or directory"}}) {
        try {
            ReadWholeFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.path;
            // The whole message is checked too: the action, the path as given, then the reason.
            EXPECT_EQ(std::string(e.what()), "cannot read " + c.path + ": " + c.reason);
        }
    }
    EXPECT_THROW(SaveFile(folder.path(), "x"), FileError);
}

// A handle's lock stands for another copy's: a second handle, even in this process, cannot
// take it while the first is open.
TEST(WindowsAutosave, AHeldFileIsNotLeftAndOneLetGoIsAdoptedWithItsBytes) {
    const testing::TempFolder folder;
    const std::string path = folder.path() + "\\" + kWideName;
    ASSERT_TRUE(MakeFolders(path));
    std::string kept;
    {
        AutosaveFile first;
        first.Keep(path, "one");
        first.Keep(path, "two, longer");
        kept = first.path();
        EXPECT_EQ(kept.rfind(path + "\\autosave-" + std::to_string(GetCurrentProcessId()) + "-", 0),
                  0u)
            << kept;
        EXPECT_EQ(BytesAt(kept), "two, longer") << "the contents are read while it is held";
        EXPECT_EQ(NamesIn(path).size(), 1u);
        EXPECT_TRUE(LeftAutosaves(path).empty());
        AutosaveFile other;
        std::string bytes;
        EXPECT_EQ(other.Adopt(kept, bytes), AutosaveFile::Adopted::Gone)
            << "taken from a copy that still runs";
    }
    // As after a crash: the file stays and nobody holds it.
    testing::WriteBytes(PathOf(path + "\\.autosave-1-123456"), "half");
    EXPECT_EQ(LeftAutosaves(path), std::vector<std::string>{kept});
    EXPECT_EQ(NamesIn(path).size(), 1u) << "a dead copy's half-written temporary goes";
    AutosaveFile adopted;
    std::string bytes;
    ASSERT_EQ(adopted.Adopt(kept, bytes), AutosaveFile::Adopted::Read);
    EXPECT_EQ(bytes, "two, longer");
    EXPECT_TRUE(LeftAutosaves(path).empty());
    adopted.Keep(path, "after");
    EXPECT_EQ(adopted.path(), kept);
    EXPECT_EQ(BytesAt(kept), "after");
    adopted.Remove();
    EXPECT_FALSE(adopted.kept());
    EXPECT_TRUE(NamesIn(path).empty());
    EXPECT_THROW(adopted.Keep(folder / "missing", "x"), FileError);
}

TEST(WindowsPaths, NamesAndFoldersOfWindowsPaths) {
    struct Case {
        const char* path;
        const char* base;
        const char* folder;
    };
    // Only the last extension is cut, so my.tool.exe gives my.tool. A drive root and a share root
    // keep their final backslash, since "C:" alone would mean the drive's current folder. A bare
    // file name lies in ".".
    for (const Case& c :
         {Case{"C:\\Program Files\\quendal\\quendal.exe", "quendal", "C:\\Program Files\\quendal"},
          Case{"C:\\quendal.exe", "quendal", "C:\\"},
          Case{"C:/tools/my.tool.exe", "my.tool", "C:/tools"},
          Case{"\\\\server\\share\\zrgtool.exe", "zrgtool", "\\\\server\\share\\"},
          Case{"zrgtool.exe", "zrgtool", "."}}) {
        EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(WindowsPaths, TheRunningExecutableAndNewFolders) {
    const std::string exe = ExecutablePath();
    // Fatal, because substr(1, 2) throws when the string is empty.
    ASSERT_GE(exe.size(), 3u);
    EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
    // Ties the test to the name its program is built under.
    EXPECT_EQ(ExecutableBaseName(), "platform_tests");
    const testing::TempFolder folder;
    const std::string deep = folder.path() + "\\" + kWideName + "\\b\\c";
    EXPECT_TRUE(MakeFolders(deep));
    EXPECT_TRUE(fs::is_directory(PathOf(deep)));
    // Folders that already exist count as success.
    EXPECT_TRUE(MakeFolders(deep));
    const std::string file = folder / "file";
    testing::WriteBytes(file, "");
    // Cleared first, so that ENOTDIR can only come from the call below.
    errno = 0;
    EXPECT_FALSE(MakeFolders(file + "\\below"));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(WindowsInstance, OneHolderPerNameUntilItLetsGo) {
    // The process id keeps two test runs at the same time from refusing each other.
    const std::string name = "quendal-test-" + std::to_string(GetCurrentProcessId());
    {
        InstanceLock first = InstanceLock::Acquire(name);
        ASSERT_EQ(first.state(), InstanceLock::State::Held) << first.error();
        // A second attempt is refused even within the same process.
        EXPECT_EQ(InstanceLock::Acquire(name).state(), InstanceLock::State::HeldElsewhere);
        InstanceLock moved = std::move(first);
        // The moved-to lock still holds the name; it is let go only when the block ends.
        EXPECT_EQ(InstanceLock::Acquire(name).state(), InstanceLock::State::HeldElsewhere);
    }
    EXPECT_EQ(InstanceLock::Acquire(name).state(), InstanceLock::State::Held);
    EXPECT_EQ(InstanceLock::Acquire("a\\b").state(), InstanceLock::State::Unavailable);
}

TEST(WindowsFolders, WindowsPlacesAndPathForms) {
    const std::string data = UserDataHome();
    EXPECT_TRUE(IsAbsolutePath(data)) << data;
    // Settings and data share one folder on Windows.
    EXPECT_EQ(data, UserConfigHome());
    // The roaming application data, where %APPDATA% points.
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(data, appData);
    EXPECT_EQ(ProgramDataFolder("C:\\Programs\\quendal\\quendal.exe"), "C:\\Programs\\quendal");
    EXPECT_EQ(JoinPath("C:\\a", "b.ini"), "C:\\a\\b.ini");
    // A root already ends in a backslash, and joining must not add a second one.
    EXPECT_EQ(JoinPath("C:\\", "b.ini"), "C:\\b.ini");
    for (const char* absolute : {"C:\\x", "c:/x", "\\\\server\\share"})
        EXPECT_TRUE(IsAbsolutePath(absolute)) << absolute;
    // "C:x" depends on the current folder of drive C and "\x" on the current drive, so neither is
    // absolute despite its look.
    for (const char* relative : {"x", "C:x", "\\x", ""})
        EXPECT_FALSE(IsAbsolutePath(relative)) << relative;
    EXPECT_TRUE(IsAbsolutePath(CurrentFolder())) << CurrentFolder();
}

// Wine keeps no owner set through the Windows API; another owner is shown below with a folder
// handed to another Unix user.
TEST(WindowsFolders, SettingsBesideTheProgramOnlyInAFolderOfOurOwn) {
    const testing::TempFolder folder;
    // The answer is yes only for a folder that exists: a missing path and a plain file are both
    // turned down.
    EXPECT_TRUE(MayKeepSettingsIn(folder.path()));
    EXPECT_TRUE(Exists(folder.path()));
    EXPECT_FALSE(MayKeepSettingsIn(folder / "missing"));
    EXPECT_FALSE(Exists(folder / "missing"));
    testing::WriteBytes(folder / "file", "");
    EXPECT_FALSE(MayKeepSettingsIn(folder / "file"));

    const std::string config = folder.path() + "\\config";
    struct Case {
        std::string exe;
        std::string ini;
    };
    // In a folder of our own the ini file lies beside the program, with just .exe exchanged:
    // my.tool.exe gives my.tool.ini. The other two have a file or nothing where the folder should
    // be, so they fall back to config\quendal\quendal.ini.
    for (const Case& c :
         {Case{folder.path() + "\\my.tool.exe", folder.path() + "\\my.tool.ini"},
          Case{folder.path() + "\\file\\quendal.exe", config + "\\quendal\\quendal.ini"},
          Case{folder.path() + "\\missing\\quendal.exe", config + "\\quendal\\quendal.ini"}})
        EXPECT_EQ(IniPathFor(c.exe, config), c.ini) << c.exe;
}

// Under Wine a file's owner is its Unix owner, and a Unix symbolic link is a reparse point: a
// test makes them with a Unix program, through Wine's way to those (whose /wait does not wait
// for a Unix program: the caller looks for the effect). False elsewhere.
bool RunUnixProgram(const std::vector<std::string>& args) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return false;
    std::wstring command = L"start.exe /wait /unix";
    for (const std::string& arg : args) {
        std::wstring word = WideOf(arg);
        if (arg.find(':') == 1) {  // a Windows path: its Unix name
            char* unixPath = toUnix(word.c_str());
            if (unixPath == nullptr) return false;
            word = WideOf(unixPath);
            HeapFree(GetProcessHeap(), 0, unixPath);
        }
        // Unquoted: start takes a quoted first word for a window title.
        if (word.find_first_of(L" \"") != std::wstring::npos) return false;
        command += L" " + word;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
}

bool Eventually(const std::function<bool()>& done) {
    for (int tries = 0; tries < 100; ++tries) {
        if (done()) return true;
        Sleep(50);
    }
    return false;
}

// The folder beside the program another user's: no ini there, and nothing found there is
// trusted.
TEST(WindowsFolders, AFolderOfAnotherOwnerHoldsNoSettings) {
    const testing::TempFolder folder;
    const std::string bin = folder.path() + "\\bin";
    ASSERT_TRUE(MakeFolders(bin));
    testing::WriteBytes(bin + "\\quendal.ini", "[Server Section]\r\nMailServer=planted\r\n");
    const bool made = RunUnixProgram({"/bin/chown", "65534", bin}) &&
                      Eventually([&] { return OwnerOf(WideOf(bin)) == FileOwner::Other; });
    if (!made) GTEST_SKIP() << "no folder of another owner can be made here";
    EXPECT_FALSE(MayKeepSettingsIn(bin));
    EXPECT_EQ(IniPathFor(bin + "\\quendal.exe", folder.path() + "\\config"),
              folder.path() + "\\config\\quendal\\quendal.ini");
    const PlaceTrust trust = TrustOfPlace(bin + "\\quendal.ini");
    EXPECT_EQ(trust.verdict, PlaceTrust::Verdict::Refused);
    EXPECT_EQ(trust.reason, "its folder " + bin + " is owned by another user");
}

// A folder beside the program that every user may write to: what is found there is not used.
TEST(WindowsFolders, AFolderEveryoneMayWriteToIsNotTrusted) {
    const testing::TempFolder folder;
    const std::string bin = folder.path() + "\\bin";
    ASSERT_TRUE(MakeFolders(bin));
    testing::WriteBytes(bin + "\\quendal_smtp.dll", "planted");
    EXPECT_EQ(TrustOfPlace(bin + "\\quendal_smtp.dll").verdict, PlaceTrust::Verdict::Trusted);
    const bool made = RunUnixProgram({"/bin/chmod", "0777", bin}) &&
                      Eventually([&] { return WritableByEveryone(WideOf(bin)); });
    if (!made) GTEST_SKIP() << "no folder open to every user can be made here";
    const PlaceTrust trust = TrustOfPlace(bin + "\\quendal_smtp.dll");
    EXPECT_EQ(trust.verdict, PlaceTrust::Verdict::Refused);
    EXPECT_EQ(trust.reason, "its folder " + bin + " is writable by every user");
    EXPECT_FALSE(MayKeepSettingsIn(bin));
}

// A junction or a link where a private folder belongs would put the user's autosaves and
// copies wherever its maker chose: refused, and nothing is made through it.
TEST(WindowsFolders, APrivateFolderThatIsALinkIsRefused) {
    const testing::TempFolder folder;
    const std::string target = folder.path() + "\\elsewhere";
    const std::string link = folder.path() + "\\state";
    ASSERT_TRUE(MakeFolders(target));
    if (!RunUnixProgram({"/bin/ln", "-s", target, link}))
        (void)CreateSymbolicLinkW(WideOf(link).c_str(), WideOf(target).c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY);
    const bool made = Eventually([&] {
        const DWORD attributes = GetFileAttributesW(WideOf(link).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    });
    if (!made) GTEST_SKIP() << "no folder link can be made here";
    EXPECT_EQ(MakePrivateFolder(link), "a link (reparse point), not a folder");
    EXPECT_EQ(MakePrivateFolder(target), "");
    EXPECT_TRUE(NamesIn(target).empty());
    // The link itself, before the folder goes: removing the folder would follow it.
    if (!RunUnixProgram({"/bin/rm", link})) RemoveDirectoryW(WideOf(link).c_str());
    EXPECT_TRUE(Eventually(
        [&] { return GetFileAttributesW(WideOf(link).c_str()) == INVALID_FILE_ATTRIBUTES; }));
}

TEST(WindowsFolders, NamesTheEntriesOfAFolderAsTheyAre) {
    const testing::TempFolder folder;
    EXPECT_TRUE(NamesIn(folder.path()).empty());
    testing::WriteBytes(PathOf(folder.path() + "\\" + kWideName), "");
    ASSERT_EQ(MakePrivateFolder(folder.path() + "\\sub\\private"), "");
    std::vector<std::string> names = NamesIn(folder.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub", kWideName}));
    EXPECT_TRUE(NamesIn(folder / "missing").empty());
}

TEST(WindowsStreams, ReadsAnyFileByWideNameAsItsBytes) {
    const testing::TempFolder folder;
    const std::string path = folder.path() + "\\" + kWideName;
    testing::WriteBytes(PathOf(path), kAwkwardBytes);
    const int fd = OpenRegularFile(path);
    ASSERT_GE(fd, 0);
    char buffer[64];
    const long n = ReadSome(fd, buffer, sizeof buffer);
    CloseDescriptor(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), kAwkwardBytes);
    EXPECT_THROW(OpenRegularFile(folder / "missing"), FileError);
}

TEST(WindowsTime, LocalTimeKnowsItsDistanceFromUtc) {
    // 2026-01-15 12:00:00 UTC, read back in the zone Wine gives the process.
    const std::time_t moment = 1768478400;
    const LocalTime local = LocalTimeOf(moment);
    // A copy, because _mkgmtime may adjust the fields it is given.
    std::tm asUtc = local.fields;
    // Local fields read as UTC lie ahead by the offset. One hour east they say 13:00, which reads
    // as 1768482000, and taking off 3600 gives the moment again.
    EXPECT_EQ(_mkgmtime(&asUtc) - local.utcOffsetSeconds, moment);
    // tm_year counts from 1900, so 126 is 2026; in mid-January no zone can shift the year.
    EXPECT_EQ(local.fields.tm_year, 126);
}

// 64u << 20 is 67108864 bytes, or 64 MiB. A figure in KiB by mistake would fall below it on a
// machine with 8 GiB, at 8388608.
TEST(WindowsMemory, SaysHowMuchThereIs) { EXPECT_GT(TotalPhysicalMemory(), 64u << 20); }

}  // namespace
}  // namespace quendal
