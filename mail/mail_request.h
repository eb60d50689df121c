// One mail to the service's submission mailbox over SMTP, and a connection test.
//
// The contract, in the manner of a small mail client's header:
//
//  - MailRequest::Send delivers one mail over one fresh connection and returns only when the
//    server has accepted it (its 250 after the data). Every other outcome throws MailException;
//    nothing else leaves it but std::bad_alloc. TestMailConnection connects, says EHLO, starts
//    TLS when asked, signs in, says NOOP and QUIT, and sends no mail; it throws the same way.
//  - Both block the calling thread. Run them off a window's event loop (a worker thread) and
//    keep the MailCancel and the request alive until they return. Calls share no state, so
//    several may run at once.
//  - The whole exchange, name lookup and connect through QUIT, ends within `deadline`; the TCP
//    connection must also be made within `connectTimeout`. A server that trickles or falls
//    silent cannot hold a call longer (MailFailure::Timeout).
//  - MailCancel::Cancel() may be called from any thread, at any moment, as often as liked (the
//    window's キャンセル button, a signal handler). The call in progress then ends at once with
//    MailFailure::Cancelled, and the mail counts as not sent. A cancel that comes after the
//    server accepted the mail changes nothing: the mail was sent, and Send returns normally.
//  - Routes: MailSecurity::None is plain SMTP; StartTls upgrades with STARTTLS and refuses to go
//    on in the clear when the server does not offer it; Tls speaks TLS from the first byte.
//    Certificates are checked against the system's trust store, host name included, with
//    MailAccount::caFile added to that store when set; there is no way to switch this off.
//  - Sign-in only when MailAccount::user is not empty: PLAIN or LOGIN, with the password as
//    given. This layer never stores a password.
//  - The bytes that count: the envelope sender and recipient as given; the data is From, To,
//    Date, Message-ID, MIME-Version, Content-Type (Shift_JIS), Content-Transfer-Encoding (8bit),
//    then "Subject: <subject's CP932 bytes> ", a blank line and the body, every bare CR or LF
//    made CR LF. A line that begins with "." is stuffed once, by the SMTP library.
//  - The SMTP and TLS libraries live in a module (libquendal_smtp.so) that the first call loads;
//    nothing is loaded at start-up. A module that cannot be found or loaded is
//    MailFailure::ModuleMissing. The module is looked for in $QUENDAL_SMTP_MODULE (a full path),
//    then beside the executable, then in ../lib/quendal/ from the executable's folder.
//  - Errors: MailException (a std::runtime_error) carries the kind, the server as host:port, the
//    server's last reply line (already cleaned: control characters and bytes that are not UTF-8
//    are U+FFFD) and a detail (the host names a certificate is for, ...). what() is a short
//    English line for logs; MailFailureText() is the Japanese text a person reads (UTF-8),
//    the same in the windows and in zrgtool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendal {

// The service's submission mailbox; the one place it is written down.
extern const char* const kSubmissionAddress;

inline constexpr std::chrono::milliseconds kDefaultMailDeadline{60000};
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};

enum class MailSecurity { None, StartTls, Tls };

// "none", "starttls", "tls" (any letter case); nothing for any other text.
std::optional<MailSecurity> ParseMailSecurity(std::string_view text);
const char* MailSecurityName(MailSecurity security);  // "none", "starttls", "tls"
// The usual port of each route: 25 (the "mail" service's port when the system names one),
// 587, 465.
uint16_t DefaultPort(MailSecurity security);

// Where and how to talk to the server. The ini's Server Section holds all but the password.
struct MailAccount {
    std::string server;  // "host", "host:port", "[v6-address]" or "[v6-address]:port"
    MailSecurity security = MailSecurity::None;
    std::string user;      // empty: no sign-in
    std::string password;  // only when user is set
    std::string caFile;    // a PEM file of more trusted certificates; empty: none
};

// Set from any thread to stop a Send or TestMailConnection in progress. One per call: once
// cancelled it stays cancelled, and a call given a cancelled one ends at once.
class MailCancel {
  public:
    MailCancel();
    ~MailCancel();
    MailCancel(const MailCancel&) = delete;
    MailCancel& operator=(const MailCancel&) = delete;

    void Cancel() noexcept;  // async-signal-safe
    bool IsCancelled() const noexcept { return cancelled_.load(); }
    // Becomes readable once cancelled; for the delivery's wait. -1 if none could be made (then
    // the delivery looks at IsCancelled() instead, at least every 50 ms).
    int WaitHandle() const noexcept { return readFd_; }

  private:
    std::atomic<bool> cancelled_{false};
    int readFd_ = -1;
    int writeFd_ = -1;
};

enum class MailFailure : int {
    BadRequest = 1,        // a line break or other forbidden byte in an address or the subject
    BadSetting,            // the server setting cannot be parsed, or security is unknown
    ModuleMissing,         // the SMTP module cannot be loaded
    ServerName,            // the host name is not known
    Connect,               // nobody answers at that address and port
    Timeout,               // the deadline passed (or the connect time-out)
    Cancelled,             // MailCancel::Cancel()
    TlsOnPlainPort,        // TLS was spoken to a port that expects plain SMTP or STARTTLS
    PlainOnTlsPort,        // plain SMTP or STARTTLS was spoken to a port that expects TLS
    StartTlsNotOffered,    // STARTTLS asked for, the server does not offer it; nothing was sent
    CertificateUntrusted,  // the server's certificate is not trusted
    CertificateHost,       // the certificate is for another host; detail() names its hosts
    CaFile,                // MailAccount::caFile cannot be read
    SignInFailed,          // the server refused the user name or password
    SignInRequired,        // the server asks for sign-in and no user is set
    SignInUnavailable,     // a user is set, the server offers no password sign-in
    Refused,               // the server refused a step; reply() is its last line
    ConnectionLost,        // closed, reset or garbled before the mail was accepted
    TlsRequired,           // a plain route, and the server wants STARTTLS first
};

class MailException : public std::runtime_error {
  public:
    MailException(MailFailure kind, std::string server, std::string reply = {},
                  std::string detail = {});

    MailFailure kind() const { return kind_; }
    const std::string& server() const { return server_; }  // "host:port", or as set
    const std::string& reply() const { return reply_; }    // cleaned UTF-8; may be empty
    const std::string& detail() const { return detail_; }  // cleaned UTF-8; may be empty

  private:
    MailFailure kind_;
    std::string server_;
    std::string reply_;
    std::string detail_;
};

// What went wrong and what to change, in Japanese (UTF-8), naming the server.
std::string MailFailureText(const MailException& failure);

// Server text made safe to show: valid UTF-8 kept, every control character and every byte
// that does not decode becomes U+FFFD; at most `limit` bytes of input are looked at.
std::string CleanServerText(std::string_view bytes, size_t limit = 512);

struct MailRequest {
    std::string from;     // envelope sender and From; may be empty
    std::string to;       // envelope recipient and To
    std::string subject;  // CP932
    std::string body;     // CP932
    MailAccount account;
    std::chrono::milliseconds deadline = kDefaultMailDeadline;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;

    // To the service's mailbox: from the form's first mail address, with the subject its kind
    // chooses (form/ knows which), the joined lines as body, through the given account.
    static MailRequest ForSubmission(const std::string& senderAddress, const std::string& subject,
                                     const std::string& body, const MailAccount& account);

    // One delivery over a fresh connection; see the contract above.
    void Send(const MailCancel* cancel = nullptr) const;

    // The mail data as it goes after DATA, before dot-stuffing (for tests and benchmarks).
    std::string Data() const;
};

// EHLO, STARTTLS or TLS, sign-in, NOOP, QUIT; no mail. Throws MailException as Send does.
void TestMailConnection(const MailAccount& account,
                        std::chrono::milliseconds deadline = kDefaultMailDeadline,
                        const MailCancel* cancel = nullptr);

}  // namespace quendal
