// The two byte loops that a large template's speed rests on: finding line ends 64 bytes at a
// time, and copying a line in whole 16-byte blocks. The one place that speaks SSE2; without it
// the same in plain C++.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendal {

// Bit i is set when p[i] is an LF, for the 64 bytes from p.
inline uint64_t LineEndMask64(const char* p) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
                << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) mask |= uint64_t{p[i] == '\n'} << i;
#endif
    return mask;
}

// The 16 bytes from `from` to `to`.
inline void Copy16(char* to, const char* from) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
    std::memcpy(to, from, 16);
#endif
}

}  // namespace quendal
