#include "mail/mail_failure.h"

#include "mail/smtp_module_loader.h"

#include <string>

namespace quendal {

// This text and the next do two jobs: they are the detail inside a BadSetting, and MailFailureText
// compares against them to choose its advice. The extern declarations in the header give these
// const pointers external linkage.
const char* const kOAuthNeedsTls = "OAuth 2.0 needs starttls or tls";
const char* const kOAuthIncomplete = "OAuth 2.0 needs a client id, addresses and a scope";

namespace {

// Writes c as one to four UTF-8 bytes: U+00E9 becomes C3 (0xC0 | 3) and A9 (0x80 | 0x29). There is
// no range check, so the caller must pass a valid code point; CleanServerText has ruled out
// surrogates and values above 0x10FFFF before it calls.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// False without an attempt. The port is compared with DefaultPort, but the Japanese texts spell
// out 465 and 587, so a change of the default ports has to reach those texts too.
bool OnTlsPort(const MailException& failure) {
    return failure.attempt() && failure.attempt()->port == DefaultPort(MailSecurity::Tls);
}

// A silent server may be a port that waits for TLS from the first byte; that is the likely
// cause only where the attempt did not already speak TLS, and only while the server said
// nothing at all.
std::string TimeoutAdvice(const MailException& failure) {
    const std::optional<MailAttempt>& attempt = failure.attempt();
    if (!attempt) return "サーバー名とポート番号を確認してください。";
    // A server that has already replied speaks the protocol the attempt expected, so port and
    // protection are not blamed and the advice is to try again later.
    if (!failure.reply().empty()) return "しばらくしてから、もう一度試してください。";
    // With TLS already in use, waiting for a handshake is not the cause. On 465 the port itself
    // may be unreachable, so STARTTLS on 587 is offered; on another port the number is doubted.
    if (attempt->security == MailSecurity::Tls) {
        return OnTlsPort(failure)
                   ? "ポート465に届かないときは、接続の保護を「STARTTLS」にしてポート587を"
                     "試してください。"
                   : "サーバー名とポート番号を確認してください(SSL/TLSのポートはふつう465"
                     "です)。";
    }
    // Here the attempt was plain or STARTTLS. On 465 the port fits TLS and just the protection
    // must change; on other ports both may have to.
    if (OnTlsPort(failure)) return "ポート465は、接続の保護を「SSL/TLS」にして使います。";
    return "このポートはSSL/TLS専用なのかもしれません。ポート465を使うときは、接続の保護を"
           "「SSL/TLS」にしてください。";
}

// What a failure's text begins with.
enum class Lead { Nothing, Server, Provider };
// What follows its words: the server's reply, else the detail; the reply only; nothing.
enum class Tail { ReplyOrDetail, Reply, Nothing };

std::string BadRequestWords(const MailException& failure) {
    return failure.detail() == "subject"
               ? "件名に改行が含まれているため送信できません。"
               : "メールアドレスに使えない文字が含まれています。半角の英数字と記号で、"
                 "空白を入れずに書いてください。";
}

std::string BadSettingWords(const MailException& failure) {
    if (failure.detail() == kOAuthNeedsTls) {
        return "OAuth 2.0でのサインインは暗号化した接続でだけ使えます。ﾒｰﾙ設定で接続の"
               "保護を「STARTTLS」(ポート587)か「SSL/TLS」(ポート465)にしてください。";
    }
    if (failure.detail() == kQuendalSmtpHostNotCheckable) {
        return "ﾒｰﾙｻｰﾊﾞｰ「" + failure.server() +
               "」はIPアドレスのため、証明書がそのサーバーのものか確かめられません。"
               "ﾒｰﾙｻｰﾊﾞｰは証明書にあるホスト名で設定してください。";
    }
    if (failure.detail() == kOAuthIncomplete) {
        return "OAuth 2.0でサインインするには、ﾒｰﾙ設定でクライアントIDを入力してください。"
               "「その他」では認可URL、トークンURL、スコープも要ります。";
    }
    std::string text = "ﾒｰﾙｻｰﾊﾞｰの設定「" + failure.server() +
                       "」が正しくありません。「ホスト名」か「ホスト名:ポート番号」の形で設定して"
                       "ください。";
    if (!failure.detail().empty()) text += "\n(" + failure.detail() + ")";
    return text;
}

std::string TlsOnPlainPortAdvice(const MailException& failure) {
    return OnTlsPort(failure) ? "接続の保護を「STARTTLS」にしてポート587を試してください。"
                              : "接続の保護を「STARTTLS」にしてポート587を試すか、ポート465を試して"
                                "ください。";
}

// Port 465 that speaks plain SMTP is no TLS port to switch to.
std::string StartTlsAdvice(const MailException& failure) {
    return OnTlsPort(failure) ? "プロバイダーの案内で、接続の保護とポート番号を確認してください。"
                              : "接続の保護を「SSL/TLS」にしてポート465を試してください。";
}

// Servers often offer sign-in only once the connection is protected.
std::string SignInUnavailableAdvice(const MailException& failure) {
    return failure.attempt() && failure.attempt()->security != MailSecurity::None
               ? "プロバイダーの案内で、サインインの設定を確認してください。"
               : "接続の保護を「STARTTLS」か「SSL/TLS」にすると使える場合があります。";
}

// Schannel's refusal carries no names: then only that it is another host's.
std::string CertificateHostWords(const MailException& failure) {
    return (failure.detail().empty() ? "のものです。"
                                     : "「" + failure.detail() + "」のものです。") +
           std::string("ﾒｰﾙｻｰﾊﾞｰ名を証明書のホスト名に合わせてください。");
}

// The module's file as this system names it.
std::string ModuleMissingWords(const MailException&) {
    return std::string(kSmtpModuleName) +
           ")を読み込めませんでした。インストールを確認してください。";
}

struct FailureWords {
    MailFailure kind;
    const char* english;  // what() says, for logs
    Lead lead;
    const char* words;                                    // after the lead
    std::string (*more)(const MailException&) = nullptr;  // words that depend on the failure
    Tail tail = Tail::ReplyOrDetail;
};

const FailureWords kFailureWords[] = {
    {MailFailure::BadRequest, "invalid address or subject", Lead::Nothing, "", BadRequestWords,
     Tail::Reply},
    {MailFailure::BadSetting, "invalid mail server setting", Lead::Nothing, "", BadSettingWords,
     Tail::Nothing},
    {MailFailure::ModuleMissing, "SMTP module not found", Lead::Nothing, "メール送信モジュール(",
     ModuleMissingWords},
    {MailFailure::ServerName, "server name error", Lead::Server,
     "が見つかりません。サーバー名を確認してください。"},
    {MailFailure::Connect, "connect() error", Lead::Server,
     "に接続できませんでした。サーバー名とポート番号を確認してください。"},
    {MailFailure::Timeout, "timeout", Lead::Server, "から時間内に応答がありませんでした。",
     TimeoutAdvice},
    {MailFailure::Cancelled, "cancelled", Lead::Nothing,
     "送信を取り消しました。メールは送信されていません。", nullptr, Tail::Nothing},
    {MailFailure::TlsOnPlainPort, "TLS spoken to a port without TLS", Lead::Server,
     "はこのポートでSSL/TLSを使いません。", TlsOnPlainPortAdvice},
    {MailFailure::PlainOnTlsPort, "no TLS spoken to a TLS port", Lead::Server,
     "のこのポートはSSL/TLS専用です。接続の保護を「SSL/TLS」にしてください"
     "(ポート465)。STARTTLSならポート587を試してください。"},
    {MailFailure::StartTlsNotOffered, "STARTTLS not offered", Lead::Server,
     "はSTARTTLSに対応していないため、送信をやめました(暗号化しないまま送ることは"
     "しません)。",
     StartTlsAdvice},
    {MailFailure::CertificateUntrusted, "certificate not trusted", Lead::Server,
     "の証明書が信頼できないため、接続をやめました。"},
    {MailFailure::CertificateHost, "certificate for another host", Lead::Server,
     "の証明書は別のホスト", CertificateHostWords, Tail::Nothing},
    {MailFailure::CaFile, "CA file unreadable", Lead::Nothing,
     "CA証明書ファイルを読み込めませんでした。ﾒｰﾙ設定のCA証明書ファイルを確認して"
     "ください。"},
    {MailFailure::SignInFailed, "sign-in refused", Lead::Server,
     "にサインインできませんでした。ユーザー名またはパスワードが違います。"},
    {MailFailure::SignInRequired, "sign-in required", Lead::Server,
     "はサインイン(SMTP認証)を求めています。ﾒｰﾙ設定でユーザー名を設定してくださ"
     "い。"},
    {MailFailure::SignInUnavailable, "no password sign-in offered", Lead::Server,
     "はパスワードでのサインインに対応していません。", SignInUnavailableAdvice},
    {MailFailure::Refused, "server refused", Lead::Server, "が送信を拒否しました。"},
    {MailFailure::ConnectionLost, "connection closed", Lead::Server,
     "との接続が途中で切れたか、応答が正しくありませんでした。"},
    {MailFailure::TlsRequired, "STARTTLS required", Lead::Server,
     "は暗号化した接続でしか受け付けません。接続の保護を「STARTTLS」(ポート587)"
     "か「SSL/TLS」(ポート465)にしてください。"},
    {MailFailure::TokenRefused, "access token refused", Lead::Server,
     "がアクセストークンを受け付けませんでした。ﾒｰﾙ設定のユーザー名がサインインした"
     "アカウントのメールアドレスか、スコープにメール送信が含まれているかを確認して"
     "ください。"},
    {MailFailure::OAuthUnavailable, "no OAuth sign-in offered", Lead::Server,
     "はOAuth 2.0でのサインイン(XOAUTH2、OAUTHBEARER)に対応していません。ﾒｰﾙ設定"
     "でサインインの方法を「パスワード」にしてください。"},
    {MailFailure::SignInTimedOut, "browser sign-in timed out", Lead::Nothing,
     "ブラウザでのサインインが時間内に終わりませんでした。もう一度送信して、"
     "開いたページでサインインしてください。",
     nullptr, Tail::Nothing},
    {MailFailure::ConsentMissing, "access not granted", Lead::Provider,
     "でメール送信が許可されませんでした。もう一度送信して、ブラウザでアクセスを"
     "許可してください。組織のアカウントでは、管理者の許可が要る場合があります。"},
    {MailFailure::ScopeRefused, "scope refused", Lead::Provider,
     "がスコープを受け付けませんでした。ﾒｰﾙ設定のスコープを確認してください"
     "(Google: https://mail.google.com/、Microsoft: "
     "https://outlook.office.com/SMTP.Send offline_access)。"},
    {MailFailure::ClientRefused, "client id refused", Lead::Provider,
     "がクライアントIDを受け付けませんでした。ﾒｰﾙ設定のクライアントIDとクライアント"
     "シークレットが、登録したアプリケーションのものかを確認してください。"},
    {MailFailure::GrantRefused, "refresh token refused", Lead::Provider,
     "がサインインを受け付けなくなりました。もう一度送信して、ブラウザでサインイン"
     "し直してください。"},
    {MailFailure::ProviderFailed, "authorization server error", Lead::Provider,
     "がエラーを返しました。しばらくしてからもう一度試してください。"},
    {MailFailure::ProviderUnreachable, "authorization server unreachable", Lead::Provider,
     "にHTTPSで接続できませんでした。ネットワークと、ﾒｰﾙ設定のトークンのURLを確認"
     "してください。"},
    {MailFailure::StateMismatch, "sign-in state mismatch", Lead::Nothing,
     "ブラウザから別のサインインの応答が届いたため、サインインをやめました。"
     "もう一度送信してください。",
     nullptr, Tail::Nothing},
};

// The entry of a kind; a value from a newer module without one reads as a lost connection.
const FailureWords& WordsOf(MailFailure kind) {
    for (const FailureWords& entry : kFailureWords) {
        if (entry.kind == kind) return entry;
    }
    return WordsOf(MailFailure::ConnectionLost);
}

std::string Summary(MailFailure kind, const std::string& server, const std::string& reply,
                    const std::string& detail) {
    std::string text = WordsOf(kind).english;
    if (!server.empty()) text += " (" + server + ")";
    if (!reply.empty()) text += ": " + reply;
    if (!detail.empty()) text += " [" + detail + "]";
    return text;
}

}  // namespace

MailException::MailException(MailFailure kind, std::string server, std::string reply,
                             std::string detail, std::optional<MailAttempt> attempt)
    : std::runtime_error(
          Summary(kind, CleanServerText(server), CleanServerText(reply), CleanServerText(detail))),
      kind_(kind),
      server_(CleanServerText(server)),
      reply_(CleanServerText(reply)),
      detail_(CleanServerText(detail)),
      attempt_(attempt) {}

std::string CleanServerText(std::string_view bytes, size_t limit) {
    constexpr char32_t kReplacement = 0xFFFD;
    // The cut counts bytes, not characters, so it can split the last character; each byte left of
    // it then becomes U+FFFD. The limit does not bound the output: 512 undecodable bytes grow to
    // 1536, as U+FFFD takes three.
    if (bytes.size() > limit) bytes = bytes.substr(0, limit);
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // Length 0 marks a byte that cannot start a character: a stray continuation byte (80 to
        // BF), C0 and C1, which could begin just overlong forms, and F5 upwards, which would pass
        // 0x10FFFF. least is the smallest value that needs the length.
        size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        // The length test comes first, so the loop never reads past the end when a character is
        // cut off.
        bool valid = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts with c = 3 and ends with 3 * 64 +
            // 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // Well-formed bytes can still hold a forbidden value. E0 80 AF decodes to 0x2F, below the
        // least 0x800 for three bytes, so it is overlong; F4 90 80 80 gives 0x110000, beyond
        // Unicode; D800 to DFFF are surrogates.
        if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (!valid) {
            AppendCodePoint(out, kReplacement);  // this byte alone; the next one starts afresh
            ++i;
            continue;
        }
        // Covers the ASCII controls, DEL and 80 to 9F, which decode properly but are not
        // printable. Tab, CR and LF count too, so a reply of several lines comes out as one, with
        // U+FFFD where the breaks were.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        AppendCodePoint(out, control ? kReplacement : c);
        i += length;
    }
    return out;
}

std::string MailFailureText(const MailException& failure) {
    const FailureWords& entry = WordsOf(failure.kind());
    std::string text;
    if (entry.lead == Lead::Server) text = "ﾒｰﾙｻｰﾊﾞｰ「" + failure.server() + "」";
    if (entry.lead == Lead::Provider) text = "認可サーバー「" + failure.server() + "」";
    text += entry.words;
    if (entry.more != nullptr) text += entry.more(failure);
    // The server's own words say more than the SMTP library's summary of them.
    if (entry.tail != Tail::Nothing && !failure.reply().empty()) {
        text += "\nサーバーの応答: " + failure.reply();
    } else if (entry.tail == Tail::ReplyOrDetail && !failure.detail().empty()) {
        text += "\n(" + failure.detail() + ")";
    }
    return text;
}

}  // namespace quendal
