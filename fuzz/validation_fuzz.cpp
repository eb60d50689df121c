// Any record: validation yields a code exactly when it yields messages, and never crashes.
#include <cstdint>
#include <cstdlib>

#include "form/form_file.h"
#include "form/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendal;
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(std::string_view(reinterpret_cast<const char*>(data), size), version, record);
    std::string messages;
    ValidationCode code = ValidateForm(record, messages);
    if (code < 0 || code > 12) std::abort();
    if ((code == 0) != messages.empty()) std::abort();
    if (!messages.empty() && messages.back() != '\n') std::abort();
    if (code != 0 && !FieldToMend(code)) std::abort();
    return 0;
}
