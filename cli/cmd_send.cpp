#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "cli/commands.h"
#include "cli/common.h"
#include "cli/convert.h"
#include "form/submission_mail.h"
#include "form/template_search.h"
#include "mail/mail_delivery.h"
#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "mail/oauth.h"
#include "mail/sent_record.h"
#include "mail/server_address.h"
#include "platform/descriptor.h"
#include "platform/file_error.h"
#include "platform/local_time.h"
#include "platform/program_io.h"

namespace quendal::cli {
namespace {

// Seconds, fractions allowed; at most a day, so that the bound stays a bound.
std::optional<std::chrono::milliseconds> ParseTimeout(const std::string& text) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so comparing `end` with the end of the
    // text refuses "10s". It also accepts "inf" and "nan"; NaN would slip past both range
    // comparisons, which is why isfinite is tested as well.
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 86400) {
        return std::nullopt;
    }
    // Rounded to whole milliseconds, but never to zero: 1.5 gives 1500, and 0.0001 would round to
    // 0 and is raised to 1.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

// Takes off any run of CR and LF at the end, so a line from a file with CR LF endings loses its CR
// as well. Spaces stay, as they may belong to a password.
void DropLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// The first line of the file; FileError when it cannot be read.
std::string ReadPasswordFile(const std::string& path) {
    // A FIFO or a device is refused at once: it could hold the send past --timeout. Only the
    // first line counts, so no more than it is read.
    const int fd = OpenRegularFile(path);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const long n = ReadSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            const std::string reason = ErrnoText();
            CloseDescriptor(fd);
            throw FileError(FileError::Action::Read, path, reason);
        }
        bytes.append(buffer, static_cast<size_t>(n));
        if (n == 0 || bytes.find('\n') != std::string::npos) break;
    }
    CloseDescriptor(fd);
    std::string password = bytes.substr(0, bytes.find('\n'));
    DropLineEnd(password);
    return password;
}

// Asked on the controlling terminal without echo; none when there is no terminal, or it ends
// before a line does.
std::optional<std::string> AskPassword(const std::string& user, const std::string& server) {
    std::string password;
    const bool ended = AskOnTerminal("zrgtool: password for " + user + " at " + server + ": ",
                                     password, TerminalEcho::Hidden);
    DropLineEnd(password);
    if (!ended) return std::nullopt;
    return password;
}

// A delivery of the same text to the same address in the sent record is most often a second
// run, not a wish: said, and sent again only when the person says so on the terminal. False
// when it is not to be sent.
bool SendAgain(const std::string& sentFolder, const SubmissionMail& mail) {
    const std::optional<SentMail> same = FindSameDelivery(sentFolder, mail.to, mail.body);
    if (!same) return true;
    const LocalTime when = LocalTimeOf(same->sentAt);
    char date[32] = "";
    std::strftime(date, sizeof date, "%Y/%m/%d %H:%M", &when.fields);
    PrintAboutFile("this text was sent to " + mail.to + " on " + date + " (the sent record, " +
                   same->mailPath + ")");
    std::string answer;
    if (!AskOnTerminal("zrgtool: send it again? [y/N] ", answer, TerminalEcho::Shown)) {
        PrintAboutFile("not sent again: there is no terminal to ask on; --again sends it");
        return false;
    }
    DropLineEnd(answer);
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    PrintAboutFile("not sent again");
    return false;
}

// What went, one fact a line: to whom, through which server with its reply, and the
// Message-ID by which the service may speak of it.
void ReportDelivery(const MailReceipt& receipt, const std::string& recipient) {
    std::string lines = "delivered to " + recipient;
    lines += "\nserver " + receipt.server + " replied: " + receipt.reply;
    const std::string header = "\r\nMessage-ID: ";
    const size_t at = receipt.data.find(header);
    if (at != std::string::npos) {
        const size_t start = at + header.size();
        lines +=
            "\nMessage-ID " + receipt.data.substr(start, receipt.data.find('\r', start) - start);
    }
    PrintAboutFile(lines);
}

// Where the person signs in: the address on standard error, as a browser cannot be assumed.
void PrintSignInAddress(const std::string& address, std::chrono::milliseconds limit) {
    // The seconds are rounded up, so that a limit of 1500 ms is announced as 2 s and a very short
    // one not as 0.
    PrintError("open this address in a browser and sign in (waiting " +
               std::to_string((limit.count() + 999) / 1000) + " s):");
    // The address stands alone on its line, without any prefix, so that it can be copied whole.
    WriteAll(2, address + "\n");
}

// What the command line asks for: the options are the settings the window keeps in its ini.
struct SendOptions {
    MailSettings settings;
    std::optional<uint16_t> port;
    std::chrono::milliseconds deadline = kDefaultMailDeadline;
    OAuthBounds bounds;
    const std::string* passwordFile = nullptr;
    const std::string* clientSecretFile = nullptr;
};

const char* const kOAuthOnlyOptions[] = {
    "--client-id",          "--auth-url",        "--token-url",    "--scope",
    "--client-secret-file", "--sign-in-timeout", "--redirect-port"};

// The options' values, each checked on its own; UsageError for a wrong one.
SendOptions ReadSendOptions(const ParsedArgs& parsed) {
    if (parsed.positionals.size() != 1) throw UsageError(kSendCommand, "expects one form file");
    SendOptions options;
    MailSettings& settings = options.settings;
    const std::string* server = parsed.Value("--server");
    if (!server || server->empty()) throw UsageError(kSendCommand, "--server is required");
    settings.server = *server;
    if (const std::string* text = parsed.Value("--security")) {
        if (!ParseMailSecurity(*text)) {
            throw UsageError(kSendCommand, "--security takes none, starttls or tls");
        }
        settings.security = *text;
    }
    if (const std::string* text = parsed.Value("--port")) {
        options.port = ParsePortNumber(*text);
        if (!options.port) throw UsageError(kSendCommand, "--port takes a number from 1 to 65535");
    }
    if (const std::string* text = parsed.Value("--timeout")) {
        const auto timeout = ParseTimeout(*text);
        if (!timeout) throw UsageError(kSendCommand, "--timeout takes a number of seconds above 0");
        options.deadline = *timeout;
    }
    options.bounds.exchange = options.deadline;
    if (const std::string* user = parsed.Value("--user")) settings.user = *user;
    if (const std::string* ca = parsed.Value("--ca-file")) settings.caFile = *ca;
    options.passwordFile = parsed.Value("--password-file");
    if (options.passwordFile && settings.user.empty()) {
        throw UsageError(kSendCommand, "--password-file needs --user");
    }
    const std::string* oauth = parsed.Value("--oauth");
    if (!oauth) {
        for (const char* name : kOAuthOnlyOptions) {
            if (parsed.Value(name)) {
                throw UsageError(kSendCommand, std::string(name) + " needs --oauth");
            }
        }
        return options;
    }
    settings.signIn = "oauth";
    settings.oauthProvider = *oauth;
    if (const std::string* id = parsed.Value("--client-id")) settings.oauthClientId = *id;
    if (const std::string* url = parsed.Value("--auth-url")) settings.oauthAuthUrl = *url;
    if (const std::string* url = parsed.Value("--token-url")) settings.oauthTokenUrl = *url;
    if (const std::string* scope = parsed.Value("--scope")) settings.oauthScope = *scope;
    if (const std::string* port = parsed.Value("--redirect-port")) {
        settings.oauthRedirectPort = *port;
    }
    options.clientSecretFile = parsed.Value("--client-secret-file");
    if (options.passwordFile) throw UsageError(kSendCommand, "--oauth takes no --password-file");
    if (const std::string* text = parsed.Value("--sign-in-timeout")) {
        const auto limit = ParseTimeout(*text);
        if (!limit) {
            throw UsageError(kSendCommand, "--sign-in-timeout takes a number of seconds above 0");
        }
        options.bounds.browser = *limit;
    }
    return options;
}

// The option each wrong setting comes from; an address that is not https:// has none, and is
// the mail layer's own refusal.
const struct {
    MailSettingFault fault;
    const char* usage;
} kWrongOptions[] = {
    {MailSettingFault::Security, "--security takes none, starttls or tls"},
    {MailSettingFault::SignIn, "--oauth takes google, microsoft or other"},
    {MailSettingFault::OAuthProvider, "--oauth takes google, microsoft or other"},
    {MailSettingFault::OAuthClientId, "--oauth needs --client-id"},
    {MailSettingFault::OAuthAuthUrl, "--oauth other needs --auth-url, --token-url and --scope"},
    {MailSettingFault::OAuthTokenUrl, "--oauth other needs --auth-url, --token-url and --scope"},
    {MailSettingFault::OAuthScope, "--oauth other needs --auth-url, --token-url and --scope"},
    {MailSettingFault::OAuthRedirectPort, "--redirect-port takes a port number from 1 to 65535"},
    {MailSettingFault::OAuthPlainRoute, "--oauth needs --security starttls or tls"},
    {MailSettingFault::OAuthWithoutUser, "--oauth needs --user (the account's mail address)"},
};

// The route of the settings, checked as the window checks them; a wrong one is a usage error
// that names its option.
MailRoute RouteOf(const SendOptions& options) {
    if (std::optional<MailSettingsProblem> problem = CheckMailSettings(options.settings)) {
        for (const auto& wrong : kWrongOptions) {
            if (wrong.fault == problem->fault) throw UsageError(kSendCommand, wrong.usage);
        }
        throw problem->error;
    }
    MailRoute route = ResolveMailSettings(options.settings);
    if (options.port) route.account.server = route.account.server.WithPort(*options.port);
    return route;
}

// zrgtool's way of asking: the password from its file or the terminal, the sign-in address on
// standard error, the exchange on this thread; nothing is kept.
class TerminalAsker : public MailAsker {
  public:
    explicit TerminalAsker(const SendOptions& options) : options_(options) {}

    std::optional<std::string> Password(const MailAccount& account) override {
        if (options_.passwordFile) return ReadPasswordFile(*options_.passwordFile);
        if (auto asked = AskPassword(account.user, account.server.text())) return asked;
        throw UsageError(kSendCommand,
                         "--user needs --password-file when there is no terminal to ask on");
    }
    bool PasswordUsed(const MailAccount&, const std::optional<MailException>&) override {
        return true;
    }
    OAuthGrant SignIn(const OAuthProvider& provider, const std::string&) override {
        const std::chrono::milliseconds limit = options_.bounds.browser;
        return SignInWithBrowser(
            provider, [limit](const std::string& address) { PrintSignInAddress(address, limit); },
            options_.bounds, nullptr);
    }
    void Exchange(const std::function<void(const MailCancel*)>& work) override { work(nullptr); }

  private:
    const SendOptions& options_;
};

// The mail went: a record that cannot be kept is said, and the exit stays a success.
void KeepInSentRecord(const MailReceipt& receipt, const SubmissionMail& mail) {
    const std::string sentFolder = SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment()));
    try {
        if (sentFolder.empty())
            throw FileError(FileError::Action::Write, "the data folder",
                            "neither XDG_DATA_HOME nor HOME is set");
        KeepSentMail(sentFolder, receipt, mail.to, mail.change, mail.author);
    } catch (const FileError& e) {
        PrintError("warning: the mail was sent, but not kept in the sent record: " +
                   std::string(e.what()));
    }
}

int Run(const Args& args) {
    std::vector<OptionSpec> specs = {
        {"--template", nullptr, true}, {"--again", nullptr, false}, {"--quiet", "-q", false}};
    for (const char* name :
         {"--server", "--port", "--timeout", "--security", "--user", "--password-file", "--ca-file",
          "--oauth", "--client-id", "--client-secret-file", "--auth-url", "--token-url", "--scope",
          "--sign-in-timeout", "--redirect-port"}) {
        specs.push_back({name, nullptr, true});
    }
    const ParsedArgs parsed = ParseArgs(kSendCommand, args, specs);
    const SendOptions options = ReadSendOptions(parsed);
    MailRoute route = RouteOf(options);

    // The whole text first: a form or template that cannot be read sends nothing.
    ConvertInput input = ReadConvertInput(ConvertRequestFrom(parsed, parsed.positionals[0]));
    std::string body;
    try {
        body = SubmissionText(input);
    } catch (const FileError& e) {
        PrintError(std::string(e.what()) + "; nothing was sent");
        return kExitIo;
    }
    if (route.provider && options.clientSecretFile) {
        route.provider->clientSecret = ReadPasswordFile(*options.clientSecretFile);
    }

    const SubmissionMail mail = MakeSubmissionMail(input.record, std::move(body));
    const std::string sentFolder = SentFolder(UserDataFolder(TemplatePlaces::FromEnvironment()));
    if (!parsed.Has("--again") && !sentFolder.empty() && !SendAgain(sentFolder, mail))
        return kExitUsage;

    MailRequest request = MailRequest::Carrying(mail, route.account);
    request.deadline = options.deadline;
    request.connectTimeout = std::min(options.deadline, kDefaultConnectTimeout);
    // Signed in afresh each time: zrgtool keeps no token, as it keeps no password.
    OAuthSession session;
    TerminalAsker asker(options);
    bool kept = true;
    const std::optional<MailReceipt> receipt = DeliverMail(route, request, asker, session, kept);
    if (!receipt) return kExitOk;
    if (!parsed.Has("--quiet")) ReportDelivery(*receipt, request.to);
    KeepInSentRecord(*receipt, mail);
    return kExitOk;
}

}  // namespace

const Command kSendCommand = {
    "send",
    "send FILE.zrg --server HOST[:PORT] [--port N] [--security none|starttls|tls]\n"
    "             [--user NAME [--password-file FILE]] [--ca-file FILE] [--template PATH]\n"
    "             [--timeout SECONDS] [--again] [-q]\n"
    "             [--oauth google|microsoft|other --client-id ID [--client-secret-file FILE]\n"
    "              [--auth-url URL --token-url URL --scope SCOPE] [--sign-in-timeout SECONDS]\n"
    "              [--redirect-port PORT]]",
    "Converts the form file as convert does (same checks, same exit statuses), then mails the\n"
    "text to the service's submission mailbox as the window's Send does: from the form's first\n"
    "mail address, the subject chosen by the form's kind, every line followed by CR LF. The\n"
    "whole text is built before the server is contacted.\n"
    "\n"
    "  --server HOST[:PORT]  the mail server; [ADDRESS]:PORT for an IPv6 address. Without a\n"
    "                        port, the usual one of the security: 25, 587, 465.\n"
    "  --port N              the port to use, whatever --server says\n"
    "  --security MODE       none (plain SMTP, the default), starttls (refused when the server\n"
    "                        does not offer it) or tls (TLS from the first byte, port 465)\n"
    "  --user NAME           sign in with this user name (PLAIN or LOGIN); none without it\n"
    "  --password-file FILE  the password is the file's first line; without this option it is\n"
    "                        asked on the terminal. Never given on the command line.\n"
    "  --ca-file FILE        more trusted certificates (PEM), for a private server (and a\n"
    "                        private OAuth provider)\n"
    "  --template PATH       the template (default: the first form_au.def found in the\n"
    "                        current folder, ~/.local/share/quendal, the installed data folder;\n"
    "                        without one nothing is sent, exit 74)\n"
    "  --timeout SECONDS     the whole delivery, connect through QUIT (default 60)\n"
    "  --again               send even when the sent record holds this text delivered to the\n"
    "                        same address before\n"
    "  -q, --quiet           say nothing when the mail went\n"
    "\n"
    "When the mail went, zrgtool says on stderr to whom, through which server (with its\n"
    "reply) and the mail's Message-ID. A text the sent record shows delivered to the same\n"
    "address before is said with its date, and sent again only when the person answers y on\n"
    "the terminal, or with --again; without a terminal nothing is sent (exit 64).\n"
    "\n"
    "Sign-in with OAuth 2.0, where the provider takes no password (Outlook.com, Microsoft 365,\n"
    "Gmail without an app password): --user is the account's mail address, --security starttls\n"
    "or tls. zrgtool prints the address to open in a browser on standard error and waits on\n"
    "http://127.0.0.1:PORT/ for the browser's return; it keeps no token.\n"
    "  --oauth PROVIDER      google or microsoft (their addresses and scope), or other\n"
    "  --client-id ID        the client id of the application registered with the provider\n"
    "  --client-secret-file FILE  its client secret, where the provider issues one (Google):\n"
    "                        the file's first line\n"
    "  --auth-url URL, --token-url URL, --scope SCOPE  the provider's authorization and token\n"
    "                        addresses (https://) and scope, in place of the preset's\n"
    "  --sign-in-timeout SECONDS  how long the browser's sign-in may take (default 300)\n"
    "  --redirect-port PORT  wait for the browser at this port, for a provider that takes only\n"
    "                        the redirect address registered with it (default: any free port)\n"
    "\n"
    "Provider examples: --server smtp.example.jp --security starttls --user NAME (port 587),\n"
    "or --security tls (port 465).\n"
    "\n"
    "Exit status: 0 the server accepted the mail, 1 the form fails validation, 64 usage error\n"
    "or a text already delivered not sent again,\n"
    "65 the file's version differs from the template's or the template holds none of the\n"
    "form's headers, 74 the form, template, password or client secret file\n"
    "cannot be read or there is no template (nothing is sent), 69 the mail could not be delivered "
    "(the reason on\n"
    "stderr, naming the server: wrong user or password, certificate not trusted, refused with\n"
    "the server's reply, time-out, ...).\n"
    "\n"
    "A delivered mail is kept, exactly as sent, in the sent record ($XDG_DATA_HOME/quendal/sent,\n"
    "else ~/.local/share/quendal/sent) with its date, server, recipient and the server's reply;\n"
    "the window's ﾂｰﾙ → 送信履歴... lists it. No password is kept.\n",
    Run,
};

}  // namespace quendal::cli
