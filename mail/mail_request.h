// One mail to the service's submission mailbox over SMTP.
#pragma once

#include <chrono>
#include <string>

#include "form/form_record.h"

namespace quendal {

// The service's submission mailbox; the one place it is written down.
extern const char* const kSubmissionAddress;

inline constexpr std::chrono::milliseconds kDefaultMailTimeout{30000};

// Thrown by value, caught by reference; deliberately outside std::exception's tree.
class MailException {
  public:
    explicit MailException(std::string text) : message(std::move(text)) {}
    std::string message;
};

// What the client delivers.
struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string body;
};

struct MailRequest {
    std::string from;
    std::string to;
    std::string subject;  // CP932
    std::string body;     // CP932
    std::string server;   // "host", "host:port" or "[v6-address]:port"

    // From the form's first mail address, its kind, the joined lines and the mail server.
    static MailRequest ForSubmission(const std::string& senderAddress, FormKind kind,
                                     const std::string& body, const std::string& server);

    // One delivery over a fresh connection. Throws MailException on any failure, the server's
    // refusals included; returns only when the server accepted the mail.
    void Send(std::chrono::milliseconds timeout = kDefaultMailTimeout) const;
};

class SmtpClient {
  public:
    explicit SmtpClient(std::string server,
                        std::chrono::milliseconds timeout = kDefaultMailTimeout);
    void Deliver(const MailMessage& message);

  private:
    std::string server_;
    std::chrono::milliseconds timeout_;
};

}  // namespace quendal
