// Decoding drops no byte; text that encodes survives the round trip.
#include <cstdint>
#include <cstdlib>

#include "platform/cp932.h"

namespace {

size_t Utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendal;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Each input byte ends up in exactly one decoded character: a valid one of one or two bytes,
    // or a U+FFFD of its own.
    std::string utf8 = DecodeCp932(bytes);
    size_t accounted = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = Utf8Length(static_cast<unsigned char>(utf8[i]));
        std::string_view ch(utf8.data() + i, n);
        if (ch == "\xEF\xBF\xBD") {
            accounted += 1;
        } else {
            auto encoded = EncodeCp932(ch);
            if (!encoded || encoded->empty() || encoded->size() > 2) std::abort();
            accounted += encoded->size();
        }
        i += n;
    }
    if (accounted != size) std::abort();

    // Any input as UTF-8: encoding either succeeds and decodes back to the same text, or
    // names a place inside the input.
    Cp932Failure failure;
    if (auto encoded = EncodeCp932(bytes, &failure)) {
        auto again = EncodeCp932(DecodeCp932(*encoded));
        if (!again || *again != *encoded) std::abort();
    } else if (failure.offset >= size) {
        std::abort();
    }

    for (size_t n = 0; n <= std::min<size_t>(size, 12); ++n) {
        std::string_view prefix = Cp932Prefix(bytes, n);
        if (prefix.size() > n || prefix.size() + 1 < std::min(n, size)) std::abort();
    }
    return 0;
}
