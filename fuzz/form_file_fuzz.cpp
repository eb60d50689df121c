// Any bytes as a form file: what is read, written and read again gives the same fields.
// A text that fills its whole field (only a damaged file has one) is written back one byte
// shorter, as the format keeps a NUL after every text; from then on the round trip is exact.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "form/form_file.h"

namespace {

template <size_t N>
bool SameCut(const char (&read)[N], const char (&again)[N]) {
    return quendal::TextOf(again) == quendal::TextOf(read).substr(0, N - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendal;
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(std::string_view(reinterpret_cast<const char*>(data), size), version, record);

    const std::string written = EncodeFormFile(TextOf(version), record);
    if (written.size() != kFormFileSize) std::abort();
    FormVersionBlock version2;
    FormRecord record2;
    DecodeFormFile(written, version2, record2);
    if (TextOf(version2) != TextOf(version).substr(0, kVersionBlockSize - 1)) std::abort();
    if (record2.kind != record.kind || record2.nameHidden != record.nameHidden ||
        record2.url2Hidden != record.url2Hidden)
        std::abort();
    if (!SameCut(record.authorNumber, record2.authorNumber) ||
        !SameCut(record.name, record2.name) || !SameCut(record.comment[2], record2.comment[2]) ||
        !SameCut(record.phone, record2.phone))
        std::abort();

    FormVersionBlock version3;
    FormRecord record3;
    DecodeFormFile(EncodeFormFile(TextOf(version2), record2), version3, record3);
    if (version3 != version2 || std::memcmp(&record3, &record2, sizeof record2) != 0) std::abort();
    if (EncodeFormFile(TextOf(version3), record3) != written) std::abort();
    return 0;
}
