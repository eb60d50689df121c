/*
 * Keeps the edited form, its path, version block and modified mark in step with the file on disk.
 * Both ways of opening meet in OpenFrom and both ways of saving in WriteTo. The current version
 * has to be set before either, because opening compares against it and writing stores it. Each
 * read or write also renews the file stamp that ChangedOnDisk compares with.
 */
#include "form/form_document.h"

#include <algorithm>
#include <cstring>

#include "form/form_file.h"

namespace quendal {

VersionRefused::VersionRefused(std::string current, std::string stored)
    : std::runtime_error("the form file's version is not the current one"),
      current_(std::move(current)),
      stored_(std::move(stored)) {}

std::string VersionRefused::Message() const { return VersionMismatchMessage(current_, stored_); }

void FormDocument::StampVersion() {
    // Zeroed first, so that a shorter version leaves no tail of a longer one; copying at most size
    // - 1 bytes keeps the closing NUL.
    version_.fill(0);
    std::memcpy(version_.data(), currentVersion_.data(),
                std::min(currentVersion_.size(), version_.size() - 1));
}

void FormDocument::New() {
    state_ = DocState::Fresh;
    modified_ = false;
    path_.clear();
}

void FormDocument::Open(const std::string& path) { OpenFrom(path, path, false); }

void FormDocument::OpenKeptCopy(const std::string& path, const std::string& copy) {
    OpenFrom(path, copy, true);
}

void FormDocument::OpenFrom(const std::string& path, const std::string& source, bool modified) {
    // Taken before the read: a change meanwhile then shows as one at the next Save.
    const std::optional<FileStamp> stamp = StampOf(path);
    const StoredForm stored = ReadFormFile(source);
    if (!VersionAccepted(stored.version, currentVersion_))
        throw VersionRefused(currentVersion_, std::string(TextOf(stored.version)));
    // The read and the version check, which throw on refusal, must stay above the first
    // assignment; that is what leaves the open form untouched.
    path_ = path;
    stamp_ = stamp;
    openedFileSize_ = stored.fileSize;
    version_ = stored.version;
    record_ = stored.record;
    state_ = DocState::Opened;
    modified_ = modified;
}

bool FormDocument::ChangedOnDisk() const {
    if (path_.empty()) return false;
    const std::optional<FileStamp> now = StampOf(path_);
    // A file that is gone gives no stamp and counts as unchanged. One that has appeared where none
    // was stamped before counts as changed, since an empty optional differs from a filled one.
    return now && now != stamp_;
}

void FormDocument::Restore(const std::string& path) {
    state_ = path.empty() ? DocState::Fresh : DocState::Opened;
    path_ = path;
    stamp_ = StampOf(path);  // the person chose the kept form over the file as it stands
    // Nothing was read from the file, so the size of an earlier opened one must not linger.
    openedFileSize_ = kFormFileSize;
    modified_ = true;
}

void FormDocument::WriteTo(const std::string& path) {
    WriteFormFile(path, currentVersion_, record_);
    // Stamped after the write, or the form's own save would look like another program's. When the
    // write throws, the stamp, version block and modified mark keep their old values.
    stamp_ = StampOf(path);
    StampVersion();
    modified_ = false;
}

bool FormDocument::Save() {
    if (state_ == DocState::None || path_.empty()) return false;
    WriteTo(path_);
    return true;
}

bool FormDocument::SaveAs(const std::string& path) {
    if (state_ == DocState::None) return false;
    // Written before path_ changes, so a failed write leaves the form tied to its former file.
    WriteTo(path);
    path_ = path;
    return true;
}

}  // namespace quendal
