// Test programs live outside bin/: point the mail layer at the module of this build.
#pragma once

#include <stdlib.h>

#ifdef QUENDAL_SMTP_MODULE_PATH
namespace quendal::testing {
inline const bool kUsesBuiltSmtpModule = [] {
    setenv("QUENDAL_SMTP_MODULE", QUENDAL_SMTP_MODULE_PATH, 0);
    return true;
}();
}  // namespace quendal::testing
#endif
