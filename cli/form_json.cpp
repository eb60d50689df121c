#include "cli/form_json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/common.h"
#include "form/form_fields.h"
#include "platform/cp932.h"

namespace quendal::cli {
namespace {

using nlohmann::json;

// Collects every fault of the input, so that one run names them all.
class Faults {
  public:
    explicit Faults(std::vector<std::string>& list) : list_(list) {}
    void Add(const std::string& key, const std::string& what) {
        list_.push_back(key + ": " + what);
    }

  private:
    std::vector<std::string>& list_;
};

// The CP932 bytes of a JSON text, or nothing (fault recorded). `field` is the text's field
// (nullptr for the version), for the control characters it may hold.
std::optional<std::string> Cp932Text(const std::string& key, const json& value, Faults& faults,
                                     const FormField* field) {
    if (!value.is_string()) {
        faults.Add(key, std::string("expected a string, found ") + value.type_name());
        return std::nullopt;
    }
    const auto& utf8 = value.get_ref<const std::string&>();
    Cp932Failure failure;
    std::optional<std::string> bytes = EncodeCp932(utf8, &failure);
    if (!bytes) {
        if (failure.character == 0xFFFFFFFF) {
            faults.Add(key, "not valid UTF-8");
        } else {
            faults.Add(key, "the character " + failure.utf8 + " (" + CodePoint(failure.character) +
                                ") cannot be written in CP932");
        }
        return std::nullopt;
    }
    if (bytes->find('\0') != std::string::npos) {
        faults.Add(key, "a text cannot hold U+0000");
        return std::nullopt;
    }
    for (size_t i = 0; i < bytes->size(); ++i) {
        const auto b = static_cast<unsigned char>((*bytes)[i]);
        if (IsControlByte(b) && !(field && ControlAllowed(*field, b))) {
            faults.Add(key, "the control character " + CodePoint(b) + " cannot be in a form");
            return std::nullopt;
        }
    }
    return bytes;
}

void TooLong(const std::string& key, size_t size, size_t width, Faults& faults) {
    faults.Add(key, std::to_string(size) + " bytes in CP932, but the field holds at most " +
                        std::to_string(width - 1));
}

// Stores a JSON text whole into a field of `width` bytes, NUL included, or records why not.
void StoreJsonText(const std::string& key, const json& value, FormRecord& record,
                   const FormField& field, Faults& faults) {
    if (auto text = Cp932Text(key, value, faults, &field);
        text && !StoreText(FieldBytes(record, field), field.width, *text)) {
        TooLong(key, text->size(), field.width, faults);
    }
}

std::optional<int32_t> Int32(const std::string& key, const json& value, Faults& faults) {
    constexpr auto kMin = std::numeric_limits<int32_t>::min();
    constexpr auto kMax = std::numeric_limits<int32_t>::max();
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<uint64_t>();
            if (u <= static_cast<uint64_t>(kMax)) return static_cast<int32_t>(u);
        } else {
            auto v = value.get<int64_t>();
            if (v >= kMin && v <= kMax) return static_cast<int32_t>(v);
        }
    }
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
        size_t slots = 0;
        while (field + slots != end && std::string_view(field[slots].key) == key) ++slots;
        if (!value.is_array() || value.size() > slots) {
            faults.Add(key, "expected an array of at most " + std::to_string(slots) + " strings");
            return;
        }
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

}  // namespace

std::string FormJson(const FormVersionBlock& version, const FormRecord& record) {
    nlohmann::ordered_json out;
    out[kFormVersionKey] = DecodeCp932(TextOf(version));
    for (const FormField& f : FormFields()) {
        if (f.kind == FieldKind::CommentSlot) {
            // The slots share a key: one array of them all.
            auto& slots = out[f.key];
            if (slots.is_null()) slots = nlohmann::ordered_json::array();
            slots.push_back(DecodeCp932(TextOf(record, f)));
        } else if (IsText(f)) {
            out[f.key] = DecodeCp932(TextOf(record, f));
        } else {
            out[f.key] = IntOf(record, f);
        }
    }
    std::string text = out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    return text;
}

FormFromJson ReadFormJson(std::string_view text) {
    FormFromJson form;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // A number too large for a double is the parser's out_of_range: bad data all the same.
        form.outcome = FormFromJson::Outcome::NoObject;
        form.faults.push_back(e.what());
        return form;
    }
    if (!root.is_object()) {
        form.outcome = FormFromJson::Outcome::NoObject;
        form.faults.push_back(std::string("expected a JSON object, found ") + root.type_name());
        return form;
    }
    Faults faults(form.faults);
    for (const auto& [key, value] : root.items()) {
        if (key == kFormVersionKey) {
            if (auto bytes = Cp932Text(key, value, faults, nullptr)) {
                if (bytes->size() < kVersionBlockSize) {
                    form.version = *bytes;
                } else {
                    TooLong(key, bytes->size(), kVersionBlockSize, faults);
                }
            }
        } else {
            StoreField(key, value, form.record, faults);
        }
    }
    if (!form.faults.empty()) form.outcome = FormFromJson::Outcome::Faults;
    return form;
}

}  // namespace quendal::cli
