// The boundary between the mail layer and the SMTP module (libquendal_smtp.so), loaded at run
// time. Plain C types only, so that the two sides need not share one C++ runtime (zrgtool
// carries its own) and the module can be replaced on its own.
#pragma once

#include <stddef.h>

extern "C" {

enum { kQuendalSmtpAbi = 1 };

enum QuendalSmtpMode { kQuendalSmtpDeliver = 0, kQuendalSmtpTest = 1 };

struct QuendalSmtpJob {
    int abi;           // kQuendalSmtpAbi
    int mode;          // QuendalSmtpMode
    int security;      // MailSecurity's value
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
};

struct QuendalSmtpOutcome {
    int failure;       // 0 delivered, else MailFailure's value
    int replyCode;     // the last reply's code, 0 when none came
    int gotReply;      // whether the server said anything at all
    char reply[512];   // the last reply line, raw bytes, NUL-ended (may be cut)
    char detail[512];  // the SMTP library's words, or the names a certificate is for
};

// Runs the job; fills the outcome and returns its failure value. Never throws.
typedef int (*QuendalSmtpRun)(const struct QuendalSmtpJob* job, struct QuendalSmtpOutcome* outcome);

int quendal_smtp_run(const struct QuendalSmtpJob* job, struct QuendalSmtpOutcome* outcome);
}
