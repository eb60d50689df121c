/*
 * Builds the full text of a mail in memory. MailData writes the headers in a fixed order, taking
 * the date and the message id from the same `now`, and AppendBody then adds the body with its line
 * ends made uniform. Subject and body bytes are copied unconverted, so they must already be in the
 * declared charset.
 */
#include "mail/mail_message.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/local_time.h"

namespace quendal {
namespace {

std::string DomainOf(std::string_view address) {
    size_t at = address.rfind('@');
    // The last @ counts. Both a missing @ and nothing after it end up as "localhost".
    std::string_view domain = at == std::string_view::npos ? "" : address.substr(at + 1);
    return domain.empty() ? std::string("localhost") : std::string(domain);
}

// The body with every bare CR or LF made CR LF, then one CR LF more: the data ends as it
// always has, with an empty line before the closing full stop.
void AppendBody(std::string& out, std::string_view body) {
    out.reserve(out.size() + body.size() + body.size() / 32 + 2);
    size_t start = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\r' && c != '\n') continue;
        out.append(body.substr(start, i - start));
        out.append("\r\n");
        // CR LF is one break, so its LF is skipped: "a\nb\r\nc" becomes "a\r\nb\r\nc\r\n".
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.append(body.substr(start));
    out.append("\r\n");
}

}  // namespace

std::string DateHeader(std::time_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalTime time = LocalTimeOf(now);
    const std::tm& local = time.fields;
    long offset = time.utcOffsetSeconds / 60;
    // The sign is taken before the offset is made positive, so the division below works on plain
    // minutes: -12600 seconds are -210 minutes and print as -0330.
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offset / 60, offset % 60);
    return text;
}

std::string MessageId(std::time_t now, std::string_view sender) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> any;
    char unique[64];
    // Time and process id tell runs apart; the 64 random bits tell apart mails sent by one process
    // within the same second.
    std::snprintf(unique, sizeof unique, "%llx.%lx.%016llx", static_cast<long long>(now) * 1ULL,
                  static_cast<long>(getpid()), any(device));
    return "<" + std::string(unique) + ".quendal@" + DomainOf(sender) + ">";
}

std::string MailData(std::string_view from, std::string_view to, std::string_view subject,
                     std::string_view body, std::time_t now) {
    std::string data;
    // Addresses and subject go in as they are, and a line break in one would start a new header.
    // MailRequest::Send checks them before it calls this.
    if (!from.empty()) data.append("From: ").append(from).append("\r\n");
    data.append("To: ").append(to).append("\r\n");
    data += "Date: " + DateHeader(now) + "\r\n";
    data += "Message-ID: " + MessageId(now, from) + "\r\n";
    data += "MIME-Version: 1.0\r\n";
    data += "Content-Type: text/plain; charset=Shift_JIS\r\n";
    data += "Content-Transfer-Encoding: 8bit\r\n";
    data.append("Subject: ").append(subject).append(" \r\n\r\n");
    AppendBody(data, body);
    return data;
}

}  // namespace quendal
