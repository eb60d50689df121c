// Finds and loads libquendal_smtp.so on first use.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "mail/smtp_module_abi.h"

namespace quendal {

inline constexpr const char* kSmtpModuleName = "libquendal_smtp.so";

// Where the module is looked for, in order: $QUENDAL_SMTP_MODULE, beside the executable,
// ../lib/quendal/ from the executable's folder.
std::vector<std::string> SmtpModuleCandidates();

// No candidate loads; what() is the loader's words for each, joined with "; ".
class SmtpModuleMissing : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The module's entry point, loaded at the first call of the process and kept; a process whose
// module cannot be loaded is told so, with the same words, at every call.
QuendalSmtpRun LoadSmtpModule();

}  // namespace quendal
