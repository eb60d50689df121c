// Finds and loads the SMTP module on first use (libquendal_smtp.so; quendal_smtp.dll on
// Windows, smtp_module_loader_win.cpp).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "smtp_module/smtp_module_abi.h"

namespace quendal {

// The module's file name on this system.
extern const char* const kSmtpModuleName;

// Where the module is looked for, in order: $QUENDAL_SMTP_MODULE (an absolute path), beside
// the executable, ../lib/quendal/ from the executable's folder (Windows: only beside it). One
// found beside or above the executable is loaded only from a place TrustOfPlace trusts
// (platform/place_trust.h); one passed over is named on stderr and in what() with the reason.
std::vector<std::string> SmtpModuleCandidates();

// No candidate loads; what() is the loader's words for each, joined with "; ".
class SmtpModuleMissing : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The module's entry point, loaded at the first call of the process and kept; a process whose
// module cannot be loaded is told so, with the same words, at every call.
QuendalSmtpRun LoadSmtpModule();
// Another entry point of the loaded module (the HTTPS and digest ones); nullptr when it has
// none. Throws SmtpModuleMissing as LoadSmtpModule does.
void* SmtpModuleSymbol(const char* name);

}  // namespace quendal
