// Finds and loads libquendal_smtp.so on first use.
#pragma once

#include <string>
#include <vector>

#include "mail/smtp_module_abi.h"

namespace quendal {

inline constexpr const char* kSmtpModuleName = "libquendal_smtp.so";

// Where the module is looked for, in order: $QUENDAL_SMTP_MODULE, beside the executable,
// ../lib/quendal/ from the executable's folder.
std::vector<std::string> SmtpModuleCandidates();

// The module's entry point, loaded once per process; nullptr when no candidate loads.
QuendalSmtpRun LoadSmtpModule();
// Why LoadSmtpModule gave nullptr (the loader's words for each candidate).
std::string SmtpModuleProblem();

}  // namespace quendal
