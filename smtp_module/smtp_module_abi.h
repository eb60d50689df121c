// The boundary between the mail layer and the SMTP module (libquendal_smtp.so), loaded at run
// time. Plain C types only, so that the two sides need not share one C++ runtime (zrgtool
// carries its own) and the module can be replaced on its own.
//
// Both sides take every number that crosses from here. kQuendalSmtpAbi goes up with any change
// a module or loader built before would misread: a field added, removed, moved or given another
// meaning, and a new failure, security or mode value (an older loader has no words for it).
#pragma once

#include <stddef.h>

extern "C" {

enum { kQuendalSmtpAbi = 3 };

// MailSecurity's values.
enum QuendalSmtpSecurity {
    kQuendalSmtpSecurityNone = 0,
    kQuendalSmtpSecurityStartTls = 1,
    kQuendalSmtpSecurityTls = 2,
};

// MailFailure's values (mail/mail_failure.h says what each means); 0 is success.
enum QuendalSmtpFailure {
    kQuendalSmtpDelivered = 0,
    kQuendalSmtpBadRequest = 1,
    kQuendalSmtpBadSetting = 2,
    kQuendalSmtpModuleMissing = 3,
    kQuendalSmtpServerName = 4,
    kQuendalSmtpConnect = 5,
    kQuendalSmtpTimeout = 6,
    kQuendalSmtpCancelled = 7,
    kQuendalSmtpTlsOnPlainPort = 8,
    kQuendalSmtpPlainOnTlsPort = 9,
    kQuendalSmtpStartTlsNotOffered = 10,
    kQuendalSmtpCertificateUntrusted = 11,
    kQuendalSmtpCertificateHost = 12,
    kQuendalSmtpCaFile = 13,
    kQuendalSmtpSignInFailed = 14,
    kQuendalSmtpSignInRequired = 15,
    kQuendalSmtpSignInUnavailable = 16,
    kQuendalSmtpRefused = 17,
    kQuendalSmtpConnectionLost = 18,
    kQuendalSmtpTlsRequired = 19,
    kQuendalSmtpTokenRefused = 20,
    kQuendalSmtpOAuthUnavailable = 21,
    // The OAuth 2.0 sign-in's own (mail/oauth.h); the module gives none of these.
    kQuendalSmtpSignInTimedOut = 22,
    kQuendalSmtpConsentMissing = 23,
    kQuendalSmtpScopeRefused = 24,
    kQuendalSmtpClientRefused = 25,
    kQuendalSmtpGrantRefused = 26,
    kQuendalSmtpProviderFailed = 27,
    kQuendalSmtpProviderUnreachable = 28,
    kQuendalSmtpStateMismatch = 29,
};

// The detail of a BadSetting for a server given by an IP address, where the certificate can
// be matched to names only (Windows).
static const char kQuendalSmtpHostNotCheckable[] =
    "an IP address cannot be matched to the certificate here; give the server's name";

enum QuendalSmtpMode { kQuendalSmtpDeliver = 0, kQuendalSmtpTest = 1 };

struct QuendalSmtpJob {
    int abi;           // kQuendalSmtpAbi
    int mode;          // QuendalSmtpMode
    int security;      // QuendalSmtpSecurity
    const char* host;  // a name or an address, without brackets
    unsigned port;
    const char* ehloName;  // what EHLO carries
    const char* user;      // "" for no sign-in
    const char* password;
    const char* caFile;  // "" for none
    const char* from;
    const char* to;
    const char* data;  // the whole mail data, CR LF line ends, not dot-stuffed
    size_t dataSize;
    long long deadlineMs;  // from the call's start, connect through QUIT
    long long connectTimeoutMs;
    int cancelFd;  // readable once cancelled; -1 for none
    // Asked at least every 50 ms when cancelFd is -1; non-zero once cancelled. May be null.
    int (*isCancelled)(const void* context);
    const void* cancelContext;
    // An OAuth 2.0 access token to sign in `user` with instead of the password; "" for none.
    const char* bearer;
};

struct QuendalSmtpOutcome {
    int failure;       // QuendalSmtpFailure
    int replyCode;     // the last reply's code, 0 when none came
    int gotReply;      // whether the server said anything at all
    char reply[512];   // the last reply line, raw bytes, NUL-ended (may be cut)
    char detail[512];  // the SMTP library's words, or the names a certificate is for
};

// Runs the job; fills the outcome and returns its failure value. Never throws.
typedef int (*QuendalSmtpRun)(const struct QuendalSmtpJob* job, struct QuendalSmtpOutcome* outcome);

int quendal_smtp_run(const struct QuendalSmtpJob* job, struct QuendalSmtpOutcome* outcome);

// One HTTPS POST of a form (an OAuth 2.0 token request); nothing but https:// is spoken, and no
// redirect is followed.
struct QuendalHttpsJob {
    int abi;  // kQuendalSmtpAbi
    const char* url;
    const char* form;    // application/x-www-form-urlencoded
    const char* caFile;  // "" for none
    long long deadlineMs;
    long long connectTimeoutMs;
    int cancelFd;  // as in QuendalSmtpJob
    int (*isCancelled)(const void* context);
    const void* cancelContext;
    char* body;  // the answer's body goes here, cut at bodyCapacity
    size_t bodyCapacity;
};

struct QuendalHttpsOutcome {
    int failure;  // 0 an answer came (any status), else MailFailure's value
    int status;   // the HTTP status
    size_t bodySize;
    int bodyCut;  // the answer was longer than bodyCapacity
    char detail[512];
};

typedef int (*QuendalHttpsPost)(const struct QuendalHttpsJob* job,
                                struct QuendalHttpsOutcome* outcome);
int quendal_https_post(const struct QuendalHttpsJob* job, struct QuendalHttpsOutcome* outcome);

// SHA-256 of the bytes (PKCE's code challenge) from the module's TLS library.
typedef void (*QuendalSha256)(const void* data, size_t size, unsigned char digest[32]);
void quendal_sha256(const void* data, size_t size, unsigned char digest[32]);
}
