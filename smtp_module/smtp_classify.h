// What an ended exchange means for the person: libcurl's result, its words, the server's last
// reply and the watchdog's stop, turned into one failure of the boundary.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string_view>

#include "smtp_module/smtp_module_abi.h"
#include "smtp_module/smtp_transcript.h"
#include "smtp_module/smtp_watchdog.h"

namespace quendal::smtp {

inline constexpr unsigned kTlsPort = 465;

// What any transfer of the module can end in before its protocol has a say: the server's
// name, the connection, the CA file, the certificate. None for every other result.
std::optional<QuendalSmtpFailure> ClassifyConnection(CURLcode code, std::string_view words);

// kQuendalSmtpDelivered for CURLE_OK: libcurl says OK only once the server took the mail (or
// answered NOOP). `words` is libcurl's error buffer.
QuendalSmtpFailure ClassifyExchange(const QuendalSmtpJob& job, CURLcode code,
                                    std::string_view words, const Transcript& transcript,
                                    WatchdogStop stop);

}  // namespace quendal::smtp
