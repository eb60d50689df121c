// The mail as it goes after DATA: the headers (From, To, Date, Message-ID, the MIME ones,
// Subject) and the body with CR LF line ends, before dot-stuffing.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace quendal {

// No From header when `from` is empty. The subject and body are CP932 bytes, sent as 8bit.
std::string MailData(std::string_view from, std::string_view to, std::string_view subject,
                     std::string_view body, std::time_t now);

// RFC 5322, the local time and its offset; English names whatever the locale.
std::string DateHeader(std::time_t now);

// "<time.pid.random.quendal@domain>", the domain the sender's (localhost without one).
std::string MessageId(std::time_t now, std::string_view sender);

}  // namespace quendal
