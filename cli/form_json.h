// A form as zrgtool's JSON: what show prints and create reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form/form_file.h"
#include "form/form_record.h"

namespace quendal::cli {

// show's object, UTF-8, two blanks of indent, ending with a line feed. A byte that does not
// decode shows as U+FFFD.
std::string FormJson(const FormVersionBlock& version, const FormRecord& record);

// create's reading of a JSON text. Ok fills `version` and `record`; NoObject gives the one
// reason in `faults` (no JSON, or not an object); Faults gives every fault, one a line.
struct FormFromJson {
    enum class Outcome { Ok, NoObject, Faults } outcome = Outcome::Ok;
    std::vector<std::string> faults;
    std::string version;  // CP932, shorter than the version block
    FormRecord record;
};
FormFromJson ReadFormJson(std::string_view text);

}  // namespace quendal::cli
