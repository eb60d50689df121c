#include <chrono>
#include <cmath>
#include <cstdlib>

#include "cli/commands.h"
#include "cli/common.h"
#include "cli/convert.h"
#include "mail/mail_request.h"
#include "mail/server_address.h"

namespace quendal::cli {
namespace {

// Seconds, fractions allowed; at most a day, so that the bound stays a bound.
bool ParseTimeout(const std::string& text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 86400) {
        return false;
    }
    out = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    return true;
}

bool ParsePort(const std::string& text, uint16_t& out) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

int Run(const Args& args) {
    const std::vector<OptionSpec> specs = {{"--template", nullptr, true},
                                           {"--server", nullptr, true},
                                           {"--port", nullptr, true},
                                           {"--timeout", nullptr, true}};
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, specs, parsed); !error.empty()) {
        return UsageError(kSendCommand, error);
    }
    if (parsed.positionals.size() != 1) return UsageError(kSendCommand, "expects one form file");
    const std::string* serverOption = parsed.Value("--server");
    if (!serverOption || serverOption->empty()) {
        return UsageError(kSendCommand, "--server is required");
    }
    std::string server = *serverOption;
    if (const std::string* port = parsed.Value("--port")) {
        uint16_t number = 0;
        if (!ParsePort(*port, number)) {
            return UsageError(kSendCommand, "--port takes a number from 1 to 65535");
        }
        server = ServerWithPort(server, number);
    }
    std::chrono::milliseconds timeout = kDefaultMailTimeout;
    if (const std::string* text = parsed.Value("--timeout");
        text && !ParseTimeout(*text, timeout)) {
        return UsageError(kSendCommand, "--timeout takes a number of seconds above 0");
    }

    Converted converted = ConvertForm(ConvertRequestFrom(parsed, parsed.positionals[0]));
    if (int status = ReportConverted(converted); status != kExitOk) return status;
    if (converted.templatePath.empty()) {
        // Without a template the text is empty; an empty mail is no submission.
        PrintError("nothing sent: without a template there is no submission text");
        return kExitIo;
    }

    MailRequest request =
        MailRequest::ForSubmission(std::string(TextOf(converted.record.mail1)),
                                   converted.record.kind, SubmissionText(converted), server);
    try {
        request.Send(timeout);
    } catch (const MailException& e) {
        PrintError(e.message);
        return kExitUnavailable;
    }
    return kExitOk;
}

}  // namespace

const Command kSendCommand = {
    "send",
    "send FILE.zrg --server HOST[:PORT] [--port N] [--template PATH] [--timeout SECONDS]",
    "Converts the form file as convert does (same checks, same exit statuses), then mails the\n"
    "text to the service's submission mailbox as the window's Send does: from the form's first\n"
    "mail address, the subject chosen by the form's kind, every line followed by CR LF.\n"
    "\n"
    "  --server HOST[:PORT]  the mail server; [ADDRESS]:PORT for an IPv6 address. Without a\n"
    "                        port, the \"mail\" service's port, else 25.\n"
    "  --port N              the port to use, whatever --server says\n"
    "  --template PATH       the template (default: the first form_au.def found in the\n"
    "                        current folder, ~/.local/share/quendal, the installed data folder;\n"
    "                        without one nothing is sent, exit 74)\n"
    "  --timeout SECONDS     how long connecting and each read or write may wait (default 30)\n"
    "\n"
    "Exit status: 0 the server accepted the mail, 1 the form fails validation, 64 usage error,\n"
    "65 the file's version differs from the template's, 74 the file cannot be read or there is\n"
    "no template, 69 the mail could not be delivered (the reason on stderr: \"server refused: \"\n"
    "and the server's reply, \"timeout\", \"connection closed\", \"server name error\",\n"
    "\"connect() error\", ...).\n",
    Run,
};

}  // namespace quendal::cli
