#include "mail/sent_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "mail/mail_message.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/descriptor.h"
#include "platform/file_error.h"
#include "platform/user_folders.h"

namespace quendal {
namespace {

constexpr const char* kMailExtension = ".eml";
constexpr const char* kFactsExtension = ".sent";
// A kept mail is a few KB; a larger file is no record of ours.
constexpr size_t kMostFactsBytes = 64 * 1024;
constexpr size_t kMostMailBytes = 64 * 1024 * 1024;

// One value a line: a line break inside would start another key.
std::string OneLine(std::string value) {
    // A name "A\nsent=0" becomes "A sent=0"; left as it was, its second half would be read back as
    // the sending time.
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

// Marks facts written as UTF-8 throughout; older ones kept the name in CP932.
constexpr const char* kUtf8Line = "text=utf-8";

// The name back to the form's CP932; a character CP932 cannot hold (a byte that was no
// character when it was written) reads as '?'.
std::string NameFromUtf8(std::string_view utf8) {
    std::string cp932;
    while (!utf8.empty()) {
        Cp932Failure failure;
        if (std::optional<std::string> whole = EncodeCp932(utf8, &failure)) {
            cp932 += *whole;
            break;
        }
        cp932 += *EncodeCp932(utf8.substr(0, failure.offset));
        cp932 += '?';
        const size_t skipped = failure.utf8.empty() ? 1 : failure.utf8.size();
        utf8.remove_prefix(std::min(utf8.size(), failure.offset + skipped));
    }
    return cp932;
}

// A name that sorts by time, in UTC so that a change of zone never reorders it.
std::string Stamp(std::time_t when) {
    char text[32] = "";
    // gmtime gives null for a time it cannot express; the name is then the random suffix alone,
    // usable but no longer sorted by time.
    if (const std::tm* utc = std::gmtime(&when))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%SZ", utc);
    // Mails of one second share the time part; the random digits keep their base names apart, so
    // that one pair does not land on another.
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(random()));
    return std::string(text) + suffix;
}

void MakeFolder(const std::string& folder) {
    // What was sent holds the author's address and phone: for the user alone.
    const std::string refused = MakePrivateFolder(folder);
    if (!refused.empty()) throw FileError(FileError::Action::Write, folder, refused);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Answers by opening the file, so a mail that is there but cannot be opened counts as missing, and
// its facts are passed over.
bool IsRegularFile(const std::string& path) {
    try {
        CloseDescriptor(OpenRegularFile(path));
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// The body of mail data: what follows the header's blank line.
std::string_view BodyOf(std::string_view data) {
    // The first blank line ends the header; later ones belong to the body. Data without any gives
    // an empty body.
    const size_t end = data.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string_view() : data.substr(end + 4);
}

std::optional<SentMail> ReadFacts(const std::string& factsPath) {
    std::string text;
    try {
        text = ReadWholeFile(factsPath, kMostFactsBytes + 1);
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (text.size() > kMostFactsBytes) return std::nullopt;
    SentMail mail;
    const std::string mailPath =
        factsPath.substr(0, factsPath.size() - std::strlen(kFactsExtension)) + kMailExtension;
    mail.mailPath = mailPath;
    bool dated = false;
    bool utf8 = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == kUtf8Line) utf8 = true;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "sent") {
            char* end = nullptr;
            errno = 0;
            const long long seconds = std::strtoll(value.c_str(), &end, 10);
            dated = errno == 0 && end != value.c_str() && *end == '\0';
            mail.sentAt = static_cast<std::time_t>(seconds);
        } else if (key == "kept") {
            mail.keptAt = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "server") {
            mail.server = value;
        } else if (key == "to") {
            mail.recipient = value;
        } else if (key == "reply") {
            mail.reply = value;
        } else if (key == "kind") {
            mail.changeForm = value == "change";
        } else if (key == "name") {
            mail.name = value;
        }
    }
    if (utf8) mail.name = NameFromUtf8(mail.name);
    if (!dated || !IsRegularFile(mailPath)) return std::nullopt;
    return mail;
}

}  // namespace

std::string SentFolder(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : JoinPath(dataFolder, "sent");
}

SentMail KeepSentMail(const std::string& folder, const MailReceipt& receipt,
                      const std::string& recipient, bool changeForm, const std::string& name) {
    MakeFolder(folder);
    const std::string base = JoinPath(folder, Stamp(receipt.sentAt));
    SentMail mail;
    mail.mailPath = base + kMailExtension;
    mail.sentAt = receipt.sentAt;
    mail.server = OneLine(receipt.server);
    mail.recipient = OneLine(recipient);
    mail.reply = OneLine(receipt.reply);
    mail.changeForm = changeForm;
    mail.name = OneLine(name);
    // The mail first: facts without their mail are never listed.
    SaveFile(mail.mailPath, receipt.data, FileAccess::Private);
    std::string facts = std::string(kUtf8Line) + "\n";
    facts += "sent=" + std::to_string(static_cast<long long>(mail.sentAt)) + "\n";
    // Orders two mails sent within one second.
    facts += "kept=" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) +
             "\n";
    facts += "date=" + DateHeader(mail.sentAt) + "\n";
    facts += "server=" + mail.server + "\n";
    facts += "to=" + mail.recipient + "\n";
    facts += "reply=" + mail.reply + "\n";
    facts += std::string("kind=") + (changeForm ? "change" : "new") + "\n";
    facts += "name=" + DecodeCp932(mail.name) + "\n";
    SaveFile(base + kFactsExtension, facts, FileAccess::Private);
    return mail;
}

std::vector<SentMail> ListSentMails(const std::string& folder) {
    std::vector<SentMail> mails;
    for (const std::string& name : NamesIn(folder)) {
        // A file named just ".sent" has no base name and would point at a mail called ".eml".
        if (!EndsWith(name, kFactsExtension) || name.size() == std::strlen(kFactsExtension))
            continue;
        if (std::optional<SentMail> mail = ReadFacts(JoinPath(folder, name)))
            mails.push_back(*mail);
    }
    // The path decides last, so that records equal in both times still come out in the same order
    // on every listing.
    std::sort(mails.begin(), mails.end(), [](const SentMail& a, const SentMail& b) {
        if (a.sentAt != b.sentAt) return a.sentAt > b.sentAt;
        return a.keptAt != b.keptAt ? a.keptAt > b.keptAt : a.mailPath > b.mailPath;
    });
    return mails;
}

std::string SentMailData(const SentMail& mail) {
    return ReadWholeFile(mail.mailPath, kMostMailBytes);
}

// Bodies alone are compared: BodyOf cuts the header from both sides, so another date or subject
// does not prevent a match. A mail that cannot be read is passed over, and the search goes on to
// older ones.
std::optional<SentMail> FindSameDelivery(const std::string& folder, const std::string& recipient,
                                         const std::string& body) {
    // The body as the data carries it: line ends made CR LF the same way.
    const std::string wanted(BodyOf(MailData("", recipient, "", body, 0)));
    for (const SentMail& mail : ListSentMails(folder)) {
        if (mail.recipient != recipient) continue;
        try {
            if (BodyOf(SentMailData(mail)) == wanted) return mail;
        } catch (const FileError&) {
        }
    }
    return std::nullopt;
}

}  // namespace quendal
