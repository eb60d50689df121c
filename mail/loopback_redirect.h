// The browser's way back to the program after an OAuth sign-in (RFC 8252, section 7.3): a
// listener on 127.0.0.1, at a port the system chooses unless the provider wants a fixed one,
// which takes the one redirect that carries this sign-in's state, answers the browser with a
// short page and closes. Any local user can reach the port, so nothing else ends the wait.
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
    // Listens at once, at `fixedPort` or (0) one the system chooses; throws
    // MailException(ProviderFailed) when no socket can be had.
    explicit LoopbackRedirect(uint16_t fixedPort = 0);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    uint16_t port() const { return port_; }
    std::string RedirectUri() const;  // "http://127.0.0.1:PORT/"

    // Waits for the browser's GET of the redirect address and returns its code. Any other
    // request (a favicon, another state, no code) is answered 404 or 400 and waited past; a
    // connection gets a few seconds for its request, and when 16 are open the oldest is
    // dropped. Throws MailException: the error's kind when the provider sent one with our
    // state (ConsentMissing, ...), SignInTimedOut at `until`, Cancelled.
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
