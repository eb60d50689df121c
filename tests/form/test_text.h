// Small helpers for writing CP932 expectations in UTF-8.
#pragma once

#include <cctype>
#include <string>

#include "platform/cp932.h"

namespace quendal::test {

inline std::string Sj(const char* utf8) { return Cp932FromUtf8(utf8); }

}  // namespace quendal::test

namespace quendal::test {

// Names parameterised cases after their `what`, as gtest wants them (letters, digits, _).
struct CaseName {
    template <class Info>
    std::string operator()(const Info& param) const {
        std::string n = param.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    }
};

}  // namespace quendal::test
