#include "mail/mail_request.h"

#include "platform/cp932.h"

namespace quendal {

const char* const kSubmissionAddress = "author@zovaro.jp";

MailRequest MailRequest::ForSubmission(const std::string& senderAddress, FormKind kind,
                                       const std::string& body, const std::string& server) {
    static const std::string registration = Cp932FromUtf8("作者登録申請");
    static const std::string change = Cp932FromUtf8("作者変更申請");
    MailRequest request;
    request.from = senderAddress;
    request.to = kSubmissionAddress;
    request.subject = IsNewRegistration(kind) ? registration : change;
    request.body = body;
    request.server = server;
    return request;
}

void MailRequest::Send(std::chrono::milliseconds timeout) const {
    SmtpClient client(server, timeout);
    client.Deliver(MailMessage{from, to, subject, body});
}

}  // namespace quendal
