/*
 * Builds a form file from a JSON object. Run reads and parses the input, then sends each member
 * either to the version text or through StoreField into one FormRecord, converting texts to CP932
 * on the way. The helpers share a Faults list: they record what is wrong and carry on, so a record
 * may be half filled while faults pile up. WriteFormFile is therefore reached only when that list
 * is empty. Bad data ends in kExitData, whereas usage and read errors are thrown.
 */
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/commands.h"
#include "cli/common.h"
#include "form/form_fields.h"
#include "form/form_file.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/descriptor.h"
#include "platform/program_io.h"

namespace quendal::cli {
namespace {

using nlohmann::json;

// Collects every fault of the input, so that one run names them all.
class Faults {
  public:
    void Add(const std::string& key, const std::string& what) {
        list_.push_back(key + ": " + what);
    }
    // Run's gate before writing: one recorded fault is enough to keep the output untouched.
    bool Empty() const { return list_.empty(); }
    void Print() const {
        for (const auto& f : list_) PrintError(f);
    }

  private:
    std::vector<std::string> list_;
};

// A form's JSON is a few kilobytes; more is no form, and is not held in memory to find out.
constexpr size_t kMostJsonBytes = 1 << 20;

// The CP932 bytes of a JSON text, or nothing (fault recorded). `field` is the text's field
// (nullptr for the version), for the control characters it may hold.
std::optional<std::string> Cp932Text(const std::string& key, const json& value, Faults& faults,
                                     const FormField* field) {
    // There is no conversion from other types: a JSON number given for a text is reported as
    // "expected a string, found number".
    if (!value.is_string()) {
        faults.Add(key, std::string("expected a string, found ") + value.type_name());
        return std::nullopt;
    }
    const auto& utf8 = value.get_ref<const std::string&>();
    Cp932Failure failure;
    std::optional<std::string> bytes = EncodeCp932(utf8, &failure);
    if (!bytes) {
        // This value marks input that could not be decoded at all, so there is no character to
        // name in the message.
        if (failure.character == 0xFFFFFFFF) {
            faults.Add(key, "not valid UTF-8");
        } else {
            faults.Add(key, "the character " + failure.utf8 + " (" + CodePoint(failure.character) +
                                ") cannot be written in CP932");
        }
        return std::nullopt;
    }
    // JSON can carry a NUL as an escape, but in a NUL-terminated field it would cut the text
    // short. No field is exempt from this check, unlike the one below.
    if (bytes->find('\0') != std::string::npos) {
        faults.Add(key, "a text cannot hold U+0000");
        return std::nullopt;
    }
    // Looking at single bytes is enough: the second byte of a double-byte CP932 character is 0x40
    // or above and never 0x7F, so half a character is not mistaken for an ASCII control code. The
    // cast keeps bytes above 0x7F from turning negative.
    for (size_t i = 0; i < bytes->size(); ++i) {
        const auto b = static_cast<unsigned char>((*bytes)[i]);
        if (IsControlByte(b) && !(field && ControlAllowed(*field, b))) {
            faults.Add(key, "the control character " + CodePoint(b) + " cannot be in a form");
            return std::nullopt;
        }
    }
    return bytes;
}

// `width` includes the NUL, hence the 1 taken off: a field of 101 bytes is reported as holding at
// most 100.
void TooLong(const std::string& key, size_t size, size_t width, Faults& faults) {
    faults.Add(key, std::to_string(size) + " bytes in CP932, but the field holds at most " +
                        std::to_string(width - 1));
}

// Stores a JSON text whole into a field of `width` bytes, NUL included, or records why not.
void StoreJsonText(const std::string& key, const json& value, FormRecord& record,
                   const FormField& field, Faults& faults) {
    // When Cp932Text gives nothing it has already recorded the fault, so the length message is
    // added only for a text that converted but did not fit.
    if (auto text = Cp932Text(key, value, faults, &field);
        text && !StoreText(FieldBytes(record, field), field.width, *text)) {
        TooLong(key, text->size(), field.width, faults);
    }
}

std::optional<int32_t> Int32(const std::string& key, const json& value, Faults& faults) {
    constexpr auto kMin = std::numeric_limits<int32_t>::min();
    constexpr auto kMax = std::numeric_limits<int32_t>::max();
    if (value.is_number_integer()) {
        // The parser keeps non-negative integers as unsigned 64-bit values, and they must be
        // compared as such. Read as int64_t, 18446744073709551615 would become -1 and pass the
        // range check.
        if (value.is_number_unsigned()) {
            auto u = value.get<uint64_t>();
            if (u <= static_cast<uint64_t>(kMax)) return static_cast<int32_t>(u);
        } else {
            auto v = value.get<int64_t>();
            if (v >= kMin && v <= kMax) return static_cast<int32_t>(v);
        }
    }
    // Reached by integers out of range and by other types alike; 1.0 is refused too, because the
    // parser stores it as a floating-point number.
    faults.Add(key, "expected an integer from " + std::to_string(kMin) + " to " +
                        std::to_string(kMax) + ", found " + value.dump());
    return std::nullopt;
}

void StoreField(const std::string& key, const json& value, FormRecord& record, Faults& faults) {
    const FormField* field = FindFormField(key);
    if (!field) {
        faults.Add(key, "unknown key");
    } else if (field->kind == FieldKind::CommentSlot) {
        // One array for the slots that share the key, which stand side by side in the table.
        const FormField* const end = std::end(kFormFields);
        // Counts the table entries from `field` on that carry this key, so FindFormField has to
        // return the first of them. The end is tested before the entry is read, as the slots may
        // be the last in the table.
        size_t slots = 0;
        while (field + slots != end && std::string_view(field[slots].key) == key) ++slots;
        // A shorter array is accepted and leaves the remaining slots as they were. One that is too
        // long is refused whole, before any slot is stored.
        if (!value.is_array() || value.size() > slots) {
            faults.Add(key, "expected an array of at most " + std::to_string(slots) + " strings");
            return;
        }
        // Each element is reported under its own index, such as comment[1], and a fault in one
        // does not stop the others from being checked.
        for (size_t i = 0; i < value.size(); ++i) {
            std::string slotKey = key + "[" + std::to_string(i) + "]";
            StoreJsonText(slotKey, value[i], record, field[i], faults);
        }
    } else if (IsText(*field)) {
        StoreJsonText(key, value, record, *field, faults);
    } else if (auto v = Int32(key, value, faults)) {
        SetInt(record, *field, *v);
    }
}

int Run(const Args& args) {
    const ParsedArgs parsed = ParseArgs(kCreateCommand, args, {{"--output", "-o", true}});
    if (parsed.positionals.size() != 1) throw UsageError(kCreateCommand, "expects one JSON file");
    const std::string* outPath = parsed.Value("--output");
    if (!outPath || outPath->empty()) throw UsageError(kCreateCommand, "needs -o OUT.zrg");
    const std::string& inPath = parsed.positionals[0];

    // Any file the user names, a pipe such as <(...) too: the user asked to wait for it.
    std::string input;
    int fd = OpenForReading(inPath);
    // One byte more than the limit is asked for, so that an input of exactly 1048576 bytes passes
    // and a longer one shows itself by its size, without being read to its end.
    if (fd < 0 || !ReadAll(fd, input, kMostJsonBytes + 1)) {
        // errno is saved first because closing the descriptor may overwrite it.
        const int err = errno;
        if (fd >= 0) CloseDescriptor(fd);
        throw FileError(FileError::Action::Read, inPath, std::strerror(err));
    }
    CloseDescriptor(fd);
    if (input.size() > kMostJsonBytes) {
        PrintError(inPath + ": more than 1 MiB, too large for a form's JSON; nothing written");
        return kExitData;
    }
    json root;
    try {
        root = json::parse(input);
    } catch (const json::exception& e) {
        // A number too large for a double is the parser's out_of_range: bad data all the same.
        PrintError(inPath + ": " + e.what());
        return kExitData;
    }
    if (!root.is_object()) {
        PrintError(inPath + ": expected a JSON object, found " + root.type_name());
        return kExitData;
    }

    Faults faults;
    FormRecord record;
    std::string version;
    // json keeps its members sorted by key, so faults are found and printed in that order, not in
    // the order of the file. A key written twice arrives here once.
    for (const auto& [key, value] : root.items()) {
        // The version is no field of the record: it is kept apart and handed to WriteFormFile
        // separately. The null field means that no control character is let through.
        if (key == kFormVersionKey) {
            if (auto text = Cp932Text(key, value, faults, nullptr)) {
                // Strictly less, because one byte of the block is kept for the NUL.
                if (text->size() < kVersionBlockSize) {
                    version = *text;
                } else {
                    TooLong(key, text->size(), kVersionBlockSize, faults);
                }
            }
        } else {
            StoreField(key, value, record, faults);
        }
    }
    if (!faults.Empty()) {
        faults.Print();
        PrintError(inPath + ": nothing written");
        return kExitData;
    }
    // The output path is first used here, so no earlier failure can touch a form file that already
    // exists there.
    WriteFormFile(*outPath, version, record);
    return kExitOk;
}

}  // namespace

// The widths and the size limit in this help are typed by hand, while the code takes them from the
// field table and constants; a change there has to be repeated here.
const Command kCreateCommand = {
    "create",
    "create JSON_FILE -o OUT.zrg",
    "Writes a form file from a JSON object with the keys that show prints (UTF-8 texts, kind\n"
    "and flags as integers, comment as an array of up to three texts). A missing key is an\n"
    "empty text or 0. Every text must be representable in CP932 and fit its field: at most\n"
    "its width less one byte (name 100 bytes, authorNumber and postalCode 8, phone 15, a\n"
    "comment slot 250, formVersion 103) and hold no control character (the comment alone\n"
    "may hold line breaks). The input is at most 1 MiB. The file is replaced whole or not at\n"
    "all.\n"
    "\n"
    "  -o, --output OUT.zrg   the form file to write\n"
    "\n"
    "Exit status: 0 written; 64 usage error; 65 invalid JSON or more than 1 MiB, an unknown\n"
    "key, a wrong type, a number out of range, a character CP932 cannot hold, a control\n"
    "character or a text too long (each named on stderr, nothing written);\n"
    "74 JSON_FILE cannot be read or OUT cannot be written.\n",
    Run,
};

}  // namespace quendal::cli
