// The form being edited, without a window: its record and version block, its file, whether
// there is a form at all and whether it holds edits not yet saved. Open, Save and Save As keep
// the form file's rules here; the window only asks, shows and copies its controls in and out.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "form/form_record.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"

namespace quendal {

enum class DocState {
    None = 0,    // no form: nothing to save or convert
    Fresh = 1,   // a new form
    Opened = 2,  // a form read from a file
};

// A form file of another version than the current one: Open refuses it.
class VersionRefused : public std::runtime_error {
  public:
    VersionRefused(std::string current, std::string stored);
    const std::string& current() const { return current_; }
    const std::string& stored() const { return stored_; }
    // The refusal as the user reads it (string 106), CP932.
    std::string Message() const;

  private:
    std::string current_;
    std::string stored_;
};

class FormDocument {
  public:
    // The current version is the template's: every save stores it, Open accepts only it.
    void SetCurrentVersion(std::string_view version) { currentVersion_ = version; }
    const std::string& currentVersion() const { return currentVersion_; }

    DocState state() const { return state_; }
    bool modified() const { return modified_; }
    void SetModified(bool modified = true) { modified_ = modified; }
    // The file's path as the system names it; empty while the form has not been saved.
    const std::string& path() const { return path_; }

    FormRecord& record() { return record_; }
    const FormRecord& record() const { return record_; }
    const FormVersionBlock& version() const { return version_; }
    // Puts the current version into the block (at most its width less the NUL).
    void StampVersion();

    // A new form, not yet on disk, with nothing to save. The record keeps its bytes until the
    // controls are copied into it.
    void New();
    // Reads the file aside, so that a refused file changes nothing (form, path, state,
    // `modified`): FileError when it cannot be read, NotAFormFile for an empty one,
    // VersionRefused for another version.
    void Open(const std::string& path);
    // The size of the file Open last took: another than a form file's is worth a word.
    size_t openedFileSize() const { return openedFileSize_; }
    // A form brought back from an autosave: the controls hold it, so the record is left as
    // it is; it has `path` (empty for a form never saved) and is modified.
    void Restore(const std::string& path);
    // As Open, from `copy` (what a killed save kept of the file at `path`, FindUnfinishedWrite):
    // the form becomes the file's, modified, so that Save puts it back.
    void OpenKeptCopy(const std::string& path, const std::string& copy);
    // True when the file at the form's path is no longer the one last read or written here
    // (another program saved it meanwhile); false without a path or a file there.
    bool ChangedOnDisk() const;
    // Writes the current version and the record atomically to the form's own path; FileError
    // on failure, and then nothing changes. False, with nothing written, without a form or
    // without a path.
    bool Save();
    // As Save, to `path`, which becomes the form's path once the file is written.
    bool SaveAs(const std::string& path);

  private:
    void OpenFrom(const std::string& path, const std::string& source, bool modified);
    void WriteTo(const std::string& path);

    std::string currentVersion_;
    DocState state_ = DocState::None;
    bool modified_ = false;
    std::string path_;
    size_t openedFileSize_ = 0;
    std::optional<FileStamp> stamp_;  // the file at path_ as last read or written here
    FormVersionBlock version_{};
    FormRecord record_;
};

}  // namespace quendal
