/*
 * Delivers one mail over plain TCP in a strict dialogue: send a command, read the whole reply, go
 * on only when its code is accepted. Deliver checks the texts, settles the port, connects and
 * drives a Session, which owns the connection and the received bytes not yet used. SendData
 * streams the mail between the 354 and the last 250. Rethrow turns the connection's errors into
 * MailException. After Quit a Session is finished, as its connection is closed.
 */
#include <initializer_list>
#include <string_view>

#include "mail/mail_request.h"
#include "mail/server_address.h"
#include "platform/tcp_connection.h"

namespace quendal {
namespace {

constexpr uint16_t kFallbackSmtpPort = 25;
constexpr size_t kReadStep = 1024;
// A reply longer than this is not a reply; it ends the delivery instead of filling memory.
constexpr size_t kReplyLimit = 64 * 1024;
constexpr size_t kShownReplyLimit = 512;
constexpr size_t kDataChunk = 16 * 1024;

bool HoldsLineBreak(std::string_view s) {
    // The length 3 is needed for the NUL: a view made from the plain literal would end before it,
    // and a NUL would pass the check.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

[[noreturn]] void Rethrow(const TcpError& e) {
    switch (e.failure()) {
        case TcpFailure::NameLookup:
            throw MailException("server name error");
        case TcpFailure::Socket:
            throw MailException("socket() error");
        case TcpFailure::Connect:
            throw MailException("connect() error");
        case TcpFailure::Timeout:
            throw MailException("timeout");
        // Leaves the switch for the throw below, which also serves a value outside the enum, so
        // the function never returns.
        case TcpFailure::Closed:
            break;
    }
    throw MailException("connection closed");
}

class Session {
  public:
    explicit Session(TcpConnection connection) : connection_(std::move(connection)) {}

    void Send(std::string_view bytes) {
        try {
            connection_.SendAll(bytes);
        } catch (const TcpError& e) {
            Rethrow(e);
        }
    }

    // Reads one whole reply and checks its code; on any other code says QUIT and throws.
    void Expect(std::initializer_list<int> accepted) {
        std::string last = ReadReply();
        // A line that does not begin with three digits gives -1, matches no accepted code and
        // counts as a refusal.
        int code = CodeOf(last);
        for (int ok : accepted) {
            if (code == ok) return;
        }
        // The refusal is already copied into last, so the reply read by Quit cannot replace it in
        // the exception.
        Quit();
        if (last.size() > kShownReplyLimit) last.resize(kShownReplyLimit);
        throw MailException("server refused: " + last);
    }

    // The reply to QUIT does not matter: the mail's fate is already settled.
    void Quit() {
        // Errors are swallowed because Expect calls this just before it throws: one from here
        // would hide the server's refusal.
        try {
            Send("QUIT\r\n");
            ReadReply();
        } catch (const MailException&) {
        }
        connection_.Close();
    }

  private:
    static int CodeOf(std::string_view line) {
        if (line.size() < 3) return -1;
        int code = 0;
        for (size_t i = 0; i < 3; ++i) {
            if (line[i] < '0' || line[i] > '9') return -1;
            code = code * 10 + (line[i] - '0');
        }
        return code;
    }

    [[noreturn]] static void Overlong(std::string_view text) {
        throw MailException("server refused: " + std::string(text.substr(0, kShownReplyLimit)));
    }

    // The last line of the next reply, without its line end. A line "ddd-..." announces more.
    std::string ReadReply() {
        // Counts the lines already taken from pending_. Added to what still waits there, it bounds
        // a reply of endless lines as well as a single line without an end.
        size_t replySize = 0;
        for (;;) {
            size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                // Bytes after the line feed stay for the next line, or for the next call when this
                // line ends the reply.
                pending_.erase(0, lf + 1);
                replySize += lf + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // "250-first" goes on; "250 last" and a bare "250" end the reply.
                if (line.size() < 4 || line[3] != '-') return line;
                if (replySize > kReplyLimit) Overlong(line);
                continue;
            }
            if (replySize + pending_.size() > kReplyLimit) Overlong(pending_);
            char buffer[kReadStep];
            size_t n = 0;
            try {
                n = connection_.ReceiveSome(buffer, sizeof buffer);
            } catch (const TcpError& e) {
                Rethrow(e);
            }
            if (n == 0) throw MailException("connection closed");
            pending_.append(buffer, n);
        }
    }

    TcpConnection connection_;
    std::string pending_;
};

// Streams the mail data: header, body, end mark. Every bare CR or LF of the body becomes
// CR LF first, so that only the final ".\r\n" can end the data; then a line that begins with
// a full stop gets one more in front.
void SendData(Session& session, const MailMessage& message) {
    std::string chunk;
    // With a subject of ordinary length, a turn of the loop starts below kDataChunk and adds two
    // bytes at most, and the end mark adds five, so the 8 spare bytes avoid a reallocation.
    chunk.reserve(kDataChunk + 8);
    // Deliver has refused line breaks in the subject; one here could end the header early.
    chunk.append("Subject: ").append(message.subject).append(" \r\n\r\n");
    auto flushIfFull = [&] {
        if (chunk.size() >= kDataChunk) {
            session.Send(chunk);
            chunk.clear();
        }
    };
    const std::string& body = message.body;
    // The body follows the header's blank line, so a full stop as its very first character is
    // doubled too.
    bool lineStart = true;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one break: "a\r\nb" stays as it is, while "a\r\r\nb" holds two.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            chunk.append("\r\n");
            lineStart = true;
        } else {
            // A line "." goes out as ".."; the receiving server removes the added stop again.
            if (lineStart && c == '.') chunk.push_back('.');
            chunk.push_back(c);
            lineStart = false;
        }
        flushIfFull();
    }
    // The leading CR LF ends an unfinished last line. A body that already ends in a break gets one
    // empty line more.
    chunk.append("\r\n.\r\n");
    session.Send(chunk);
}

}  // namespace

SmtpClient::SmtpClient(std::string server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

void SmtpClient::Deliver(const MailMessage& message) {
    // These texts go straight into command lines, where a break would end the command and start
    // another.
    if (HoldsLineBreak(message.from) || HoldsLineBreak(message.to) || HoldsLineBreak(server_)) {
        throw MailException("invalid address");
    }
    if (HoldsLineBreak(message.subject)) throw MailException("invalid subject");

    std::optional<ServerAddress> address = ParseServerAddress(server_);
    if (!address) throw MailException("server name error");
    // The setting's own port comes first, then what ServicePort gives for "mail", then 25; 0 means
    // none at each step.
    uint16_t port = address->port;
    if (port == 0) port = ServicePort("mail");
    if (port == 0) port = kFallbackSmtpPort;

    std::vector<TcpEndpoint> endpoints;
    try {
        endpoints = ResolveTcp(address->host, port);
    } catch (const TcpError&) {
        throw MailException("server name error");
    }
    // Opened inside a lambda so that connection is initialised once, from the return value; the
    // catch leaves only by Rethrow's exception.
    TcpConnection connection = [&] {
        try {
            return TcpConnection::Open(endpoints, timeout_);
        } catch (const TcpError& e) {
            Rethrow(e);
        }
    }();

    Session session(std::move(connection));
    // The server speaks first: its greeting must be read before HELO, or each later Expect would
    // see the reply to the command before.
    session.Expect({220});
    session.Send("HELO " + address->host + " \r\n");
    session.Expect({250});
    session.Send("MAIL FROM:<" + message.from + ">\r\n");
    session.Expect({250});
    session.Send("RCPT TO:<" + message.to + ">\r\n");
    // 251 also accepts the recipient: the server will forward the mail.
    session.Expect({250, 251});
    session.Send("DATA\r\n");
    session.Expect({354});
    SendData(session, message);
    // With this 250 the server has taken the mail; a connection lost during the QUIT that follows
    // no longer makes the delivery fail.
    session.Expect({250});
    session.Quit();
}

}  // namespace quendal
