// The browser's way back to the program after an OAuth sign-in (RFC 8252, section 7.3): a
// listener on 127.0.0.1 at a port the system chooses, which takes the one redirect that carries
// this sign-in's state, answers the browser with a short page and closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mail_request.h"

namespace quendal {

class LoopbackRedirect {
  public:
    // Listens at once; throws MailException(ProviderFailed) when no socket can be had.
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    uint16_t port() const { return port_; }
    std::string RedirectUri() const;  // "http://127.0.0.1:PORT/"

    // Waits for the browser's GET of the redirect address and returns its code. Other requests
    // (a favicon, a connection that says nothing) are answered or left and waited past. Throws
    // MailException: StateMismatch for another state, the error's kind when the provider sent
    // one (ConsentMissing, ...), SignInTimedOut at `until`, Cancelled.
    std::string WaitForCode(const std::string& state, std::chrono::steady_clock::time_point until,
                            const MailCancel* cancel, const std::string& provider);

  private:
    std::intptr_t fd_ = -1;  // loopback::Socket
    uint16_t port_ = 0;
};

// One request line's target ("/?code=...&state=...") read as its query's value for `key`,
// percent-decoded; nothing when the key is not there.
std::optional<std::string> QueryValue(std::string_view target, std::string_view key);

}  // namespace quendal
