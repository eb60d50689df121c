#include "form/form_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "form/form_fields.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace quendal {
namespace {

// Cuts at width - 1 so a NUL always follows: with width 8, ten bytes of text are stored as seven
// and a NUL. The width must be at least 1, as 0 would wrap around.
void PutText(char* dst, size_t width, std::string_view text) {
    std::memset(dst, 0, width);
    std::memcpy(dst, text.data(), std::min(text.size(), width - 1));
}

}  // namespace

std::string EncodeFormFile(std::string_view versionText, const FormRecord& record) {
    std::string out(kFormFileSize, '\0');
    PutText(out.data(), kVersionBlockSize, versionText);
    const auto* image = reinterpret_cast<const char*>(&record);
    // The record part has 2164 - 104 = 2060 bytes; a field at offset 4 lies at file byte 108.
    char* recordOut = out.data() + kVersionBlockSize;
    for (const FormField& f : FormFields()) {
        if (!IsText(f)) {
            int32_t v;
            std::memcpy(&v, image + f.offset, 4);
            // Shifting an unsigned value byte by byte gives the same file on any host: 1 becomes
            // 01 00 00 00, and -2 becomes FE FF FF FF.
            auto u = static_cast<uint32_t>(v);
            for (int i = 0; i < 4; ++i)
                recordOut[f.offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
        } else {
            // Going through TextIn drops stale bytes that an earlier, longer text left behind the
            // NUL in the record.
            PutText(recordOut + f.offset, f.width, TextIn(image + f.offset, f.width));
        }
    }
    return out;
}

void DecodeFormFile(std::string_view bytes, FormVersionBlock& version, FormRecord& record) {
    std::string padded(bytes.substr(0, kFormFileSize));
    padded.resize(kFormFileSize, '\0');
    version.fill(0);
    std::string_view storedVersion = TextIn(padded.data(), kVersionBlockSize);
    std::memcpy(version.data(), storedVersion.data(), storedVersion.size());
    // Needed because the loop copies only each text's own bytes and relies on zeros standing
    // behind them.
    record.Clear();
    auto* image = reinterpret_cast<char*>(&record);
    const char* recordIn = padded.data() + kVersionBlockSize;
    for (const FormField& f : FormFields()) {
        if (!IsText(f)) {
            uint32_t u = 0;
            // The step through unsigned char prevents sign extension: a stored FE taken as a
            // signed char would set all the higher bits too.
            for (int i = 0; i < 4; ++i)
                u |= static_cast<uint32_t>(static_cast<unsigned char>(recordIn[f.offset + i]))
                     << (8 * i);
            auto v = static_cast<int32_t>(u);
            std::memcpy(image + f.offset, &v, 4);
        } else {
            std::string_view text = TextIn(recordIn + f.offset, f.width);
            std::memcpy(image + f.offset, text.data(), text.size());
        }
    }
}

// The base is initialised before path_, so the message is built while `path` still holds its text.
NotAFormFile::NotAFormFile(std::string path)
    : std::runtime_error(path + ": an empty file, not a form file"), path_(std::move(path)) {}

StoredForm ReadFormFile(const std::string& path) {
    const int fd = OpenRegularFile(path);
    std::string bytes;
    const bool read = ReadAll(fd, bytes, kFormFileSize);
    // Saved at once, since fstat and close may overwrite errno before the error is thrown.
    const int err = errno;
    struct stat st {};
    const bool sized = read && fstat(fd, &st) == 0;
    close(fd);
    if (!read) throw FileError(FileError::Action::Read, path, std::strerror(err));
    // Examples for the size: 100 bytes read give 100; a full 2164 read from a file of 3000 give
    // 3000; if fstat fails, the count read stands. The maximum covers a file that shrank after the
    // read.
    StoredForm stored;
    // Past the bytes read, only the size says how much more there was.
    stored.fileSize = bytes.size() < kFormFileSize || !sized
                          ? bytes.size()
                          : std::max(bytes.size(), static_cast<size_t>(st.st_size));
    if (stored.fileSize == 0) throw NotAFormFile(path);
    DecodeFormFile(bytes, stored.version, stored.record);
    return stored;
}

void WriteFormFile(const std::string& path, std::string_view versionText,
                   const FormRecord& record) {
    SaveFile(path, EncodeFormFile(versionText, record));
}

bool VersionAccepted(std::string_view storedVersion, std::string_view currentVersion) {
    // Plain byte equality, with no notion of newer or older: "1.0" and "1.00" are different
    // versions.
    return storedVersion == currentVersion;
}

bool VersionAccepted(const FormVersionBlock& stored, std::string_view currentVersion) {
    return VersionAccepted(TextOf(stored), currentVersion);
}

std::string VersionMismatchMessage(std::string_view currentVersion,
                                   std::string_view storedVersion) {
    static const std::string before = Cp932FromUtf8(
        "このﾌｧｲﾙは対応したﾊﾞｰｼﾞｮﾝではありません。\n"
        "\u3000\u3000\u3000\u3000ｿﾌﾄﾊﾞｰｼﾞｮﾝ  ：");
    static const std::string between = Cp932FromUtf8("\n        ﾌｧｲﾙﾊﾞｰｼﾞｮﾝ：");
    return before + std::string(currentVersion) + between + std::string(storedVersion);
}

}  // namespace quendal
