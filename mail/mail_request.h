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

#include <chrono>
#include <ctime>
#include <string>

#include "mail/mail_account.h"
#include "mail/mail_cancel.h"
#include "mail/mail_failure.h"

namespace quendal {

inline constexpr std::chrono::milliseconds kDefaultMailDeadline{60000};
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};

// What a delivery leaves behind: the mail exactly as it went, and the server's word on it.
struct MailReceipt {
    std::string data;  // the mail data after DATA, before dot-stuffing
    std::time_t sentAt = 0;
    std::string server;  // host:port
    std::string reply;   // the server's reply to the mail, cleaned; may be empty
};

struct MailRequest {
    std::string from;     // envelope sender and From; may be empty
    std::string to;       // envelope recipient and To
    std::string subject;  // CP932
    std::string body;     // CP932
    MailAccount account;
    std::chrono::milliseconds deadline = kDefaultMailDeadline;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;

    // Any mail that names its from, to, subject and body (the form's SubmissionMail: this
    // layer knows no form), through `account`.
    template <class Mail>
    static MailRequest Carrying(const Mail& mail, const MailAccount& account) {
        MailRequest request;
        request.from = mail.from;
        request.to = mail.to;
        request.subject = mail.subject;
        request.body = mail.body;
        request.account = account;
        return request;
    }

    // One delivery over a fresh connection; see the contract above.
    MailReceipt Send(const MailCancel* cancel = nullptr) const;

    // The mail data as it goes after DATA, before dot-stuffing (for tests and benchmarks).
    std::string Data() const;
};

// Throws MailException(CaFile) for `server`, naming `caFile`, unless it is empty or a regular
// file that opens at once: a FIFO or a device where the certificates belong would hold the TLS
// library's open or read past every time limit and ｷｬﾝｾﾙ.
void CheckCaFile(const std::string& caFile, const std::string& server);

// EHLO, STARTTLS or TLS, sign-in, NOOP, QUIT; no mail. Throws MailException as Send does.
void TestMailConnection(const MailAccount& account,
                        std::chrono::milliseconds deadline = kDefaultMailDeadline,
                        const MailCancel* cancel = nullptr);

}  // namespace quendal
