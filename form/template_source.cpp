#include "form/template_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "form/form_template.h"
#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "platform/file_error.h"

namespace quendal {
namespace {

long (*g_read)(int, void*, size_t) = nullptr;

}  // namespace

void SetTemplateReadForTesting(long (*read)(int fd, void* buffer, size_t bytes)) { g_read = read; }

TemplateSource::TemplateSource(TemplateSource&& other) noexcept { *this = std::move(other); }

TemplateSource& TemplateSource::operator=(TemplateSource&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, 0);
        path_ = std::move(other.path_);
        blockBytes_ = other.blockBytes_;
        maxBytes_ = other.maxBytes_;
        readBytes_ = std::exchange(other.readBytes_, 0);
        ended_ = std::exchange(other.ended_, false);
        version_ = std::move(other.version_);
        buffer_ = std::move(other.buffer_);
        capacity_ = std::exchange(other.capacity_, 0);
        used_ = std::exchange(other.used_, 0);
    }
    return *this;
}

TemplateSource::~TemplateSource() {
    if (fd_ >= 0) close(fd_);
}

bool TemplateSource::ReadMore() {
    if (fd_ < 0 || ended_) return false;
    if (capacity_ - used_ < blockBytes_) {
        // Only a line longer than a block, or a long run of comments at Open, gets here twice.
        size_t capacity = std::max(used_ + blockBytes_, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ != 0) std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    for (;;) {
        ssize_t n = g_read ? g_read(fd_, buffer_.get() + used_, blockBytes_)
                           : ReadSome(fd_, buffer_.get() + used_, blockBytes_);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            ended_ = true;  // kept open: the file may be read again from its start
            return false;
        }
        if (n < 0) {
            error_ = errno;
            close(fd_);
            fd_ = -1;
            return false;
        }
        used_ += static_cast<size_t>(n);
        readBytes_ += static_cast<uint64_t>(n);
        if (readBytes_ > maxBytes_) {
            close(fd_);
            fd_ = -1;
            throw TemplateTooLarge(path_, maxBytes_);
        }
        return true;
    }
}

void TemplateSource::Open(const std::string& path, size_t blockBytes, uint64_t maxBytes) {
    *this = TemplateSource();
    blockBytes_ = std::max<size_t>(blockBytes, 1);
    maxBytes_ = maxBytes;
    fd_ = OpenRegularFile(path);  // a FIFO or a device is refused, never waited on
    path_ = path;
    struct stat status {};
    if (fstat(fd_, &status) == 0 && static_cast<uint64_t>(status.st_size) > maxBytes_) {
        *this = TemplateSource();
        throw TemplateTooLarge(path, maxBytes);
    }
    // Read on until the first line that is no comment is complete (or the file ends).
    size_t lineStart = 0;
    size_t searched = 0;  // no LF from lineStart up to here
    for (;;) {
        std::string_view read = head();
        size_t lf = read.find('\n', std::max(lineStart, searched));
        if (lf != std::string_view::npos) {
            if (read[lineStart] != '#') break;
            lineStart = lf + 1;
            continue;
        }
        searched = used_;
        if (used_ > kHeldHeadBytes) {
            // Long comments or a long first line: read through, not held, then from the start.
            ScanForVersion();
            return;
        }
        if (!ReadMore()) break;
    }
    if (error_ != 0) {
        // Reported once here; the text is then built from what could be read.
        const int error = std::exchange(error_, 0);
        throw FileError(FileError::Action::Read, path, std::strerror(error));
    }
}

void TemplateSource::ScanForVersion() {
    // The first kept line's bytes before any NUL, as many as the version text needs.
    std::string tail;
    bool nul = false;
    enum { kLineStart, kComment, kKept } at = kLineStart;
    bool done = false;
    while (!done) {
        for (size_t i = 0; i < used_ && !done; ++i) {
            const char c = buffer_[i];
            if (at == kLineStart) at = c == '#' ? kComment : kKept;
            if (c == '\n') {
                if (at == kKept) {
                    if (!nul && !tail.empty() && tail.back() == '\r') tail.pop_back();
                    done = true;
                }
                at = kLineStart;
            } else if (at == kKept && !nul) {
                if (c == '\0') {
                    nul = true;
                } else {
                    tail.push_back(c);
                    if (tail.size() > 12) tail.erase(0, 1);
                }
            }
        }
        used_ = 0;
        if (!done && !ReadMore()) break;
    }
    if (error_ != 0) {
        const int error = std::exchange(error_, 0);
        throw FileError(FileError::Action::Read, path_, std::strerror(error));
    }
    const std::string first = tail.size() > 11 ? tail.substr(tail.size() - 11) : tail;
    version_ = first.substr(0, 10);
    Rewind();
}

void TemplateSource::Rewind() {
    if (fd_ < 0 || lseek(fd_, 0, SEEK_SET) != 0) {
        const std::string reason = fd_ < 0 ? "the file was closed" : std::strerror(errno);
        throw FileError(FileError::Action::Read, path_, "cannot read it again: " + reason);
    }
    ended_ = false;
    used_ = 0;
    readBytes_ = 0;
}

bool TemplateSource::ForEachPiece(const std::function<bool(std::string_view)>& take) {
    return ForEachPart([&](std::string_view piece, bool) { return take(piece); }, SIZE_MAX);
}

bool TemplateSource::ForEachPart(const std::function<bool(std::string_view, bool)>& take,
                                 size_t longLine) {
    size_t searched = 0;  // no LF before here
    for (;;) {
        size_t lastLf = head().substr(searched).rfind('\n');
        if (lastLf != std::string_view::npos) {
            lastLf += searched;
            if (!take(std::string_view(buffer_.get(), lastLf + 1), false)) return false;
            // What is left is part of a line: short, but for a line longer than a block.
            used_ -= lastLf + 1;
            std::memmove(buffer_.get(), buffer_.get() + lastLf + 1, used_);
        } else if (used_ >= longLine) {
            // A CR at the end may be the first half of the line's CR LF: it waits.
            const size_t part = used_ - (buffer_[used_ - 1] == '\r');
            if (part != 0) {
                if (!take(std::string_view(buffer_.get(), part), true)) return false;
                used_ -= part;
                std::memmove(buffer_.get(), buffer_.get() + part, used_);
            }
        }
        searched = used_;
        if (!ReadMore()) {
            if (error_ != 0) {
                const int error = std::exchange(error_, 0);
                throw FileError(FileError::Action::Read, path_, std::strerror(error));
            }
            // A last line without a line end.
            return used_ == 0 || take(head(), false);
        }
    }
}

std::string TemplateSource::VersionText() const {
    if (version_) return *version_;
    std::vector<std::string> first;
    ForEachTemplateLine(head(), [&](std::string_view line) {
        first.emplace_back(line);
        return false;
    });
    return DeriveVersionText(first);
}

}  // namespace quendal
