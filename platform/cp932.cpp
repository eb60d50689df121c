#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quendal {
namespace {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can; returns false at the first byte it cannot, with `in` on it.
    bool Convert(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[4096];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            size_t rc = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
            int err = errno;
            out.append(buffer, static_cast<size_t>(dst - buffer));
            in = src;
            if (rc != static_cast<size_t>(-1)) continue;
            if (err == E2BIG) continue;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
            return false;
        }
        return true;
    }

  private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts at `s`, or 0 when it is not a valid one.
size_t Utf8Length(std::string_view s, char32_t* cp) {
    auto b = static_cast<unsigned char>(s[0]);
    size_t n;
    char32_t c;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, c = b & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        auto t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    *cp = c;
    return n;
}

}  // namespace

std::string DecodeCp932(std::string_view cp932) {
    thread_local Iconv cd("UTF-8", "CP932");
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    const char* in = cp932.data();
    size_t left = cp932.size();
    while (!cd.Convert(in, left, out)) {
        out += "\xEF\xBF\xBD";  // U+FFFD for this one byte; the next byte starts afresh
        ++in;
        --left;
    }
    return out;
}

std::optional<std::string> EncodeCp932(std::string_view utf8, Cp932Failure* failure) {
    thread_local Iconv cd("CP932", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    if (cd.Convert(in, left, out)) return out;
    if (failure) {
        failure->offset = static_cast<size_t>(in - utf8.data());
        char32_t cp = 0;
        size_t n = Utf8Length(utf8.substr(failure->offset), &cp);
        failure->character = n ? cp : 0xFFFFFFFF;
        failure->utf8 =
            n ? std::string(utf8.substr(failure->offset, n)) : std::string("\xEF\xBF\xBD");
    }
    return std::nullopt;
}

std::string Cp932FromUtf8(std::string_view utf8) {
    auto bytes = EncodeCp932(utf8);
    if (!bytes) {
        std::fprintf(stderr, "internal constant not representable in CP932: %.*s\n",
                     static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return *bytes;
}

std::string_view Cp932Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t i = 0;
    while (i < text.size()) {
        size_t len =
            IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + len > maxBytes) break;
        i += len;
    }
    return text.substr(0, i);
}

}  // namespace quendal
