// The record of what was sent: each delivered submission kept in the user's data folder
// (<data>/sent/) as the mail exactly as it went, beside a few lines of facts about it (when,
// which server, to whom, the server's reply, the form's kind and name). Never a password.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "mail/mail_request.h"

namespace quendal {

struct SentMail {
    std::string mailPath;  // the .eml file: the mail's bytes as sent
    std::time_t sentAt = 0;
    long long keptAt = 0;   // when it was written down, finer than sentAt
    std::string server;     // host:port
    std::string recipient;  // the envelope recipient
    std::string reply;      // the server's reply to the mail, UTF-8
    bool changeForm = false;
    std::string name;  // the form's name field, CP932
};

// The folder of the record inside the user's data folder `dataFolder`; empty for none.
std::string SentFolder(const std::string& dataFolder);

// Keeps one delivery in `folder` (made when missing, held to the user alone as
// MakePrivateFolder does), its files 0600; the kept mail's facts. Throws FileError when it
// cannot be written or the folder is refused; a half-written record is never listed.
SentMail KeepSentMail(const std::string& folder, const MailReceipt& receipt,
                      const std::string& recipient, bool changeForm, const std::string& name);

// Every kept delivery, newest first; entries that cannot be read are passed over. An absent
// folder is an empty record.
std::vector<SentMail> ListSentMails(const std::string& folder);

// The mail's bytes as kept. Throws FileError.
std::string SentMailData(const SentMail& mail);

// The newest delivery to `recipient` whose body is `body` (CP932, as the request carries it),
// if any.
std::optional<SentMail> FindSameDelivery(const std::string& folder, const std::string& recipient,
                                         const std::string& body);

}  // namespace quendal
