// libquendal_smtp.so: one SMTP exchange through libcurl, behind the plain-C boundary of
// smtp_module_abi.h. Loaded by the mail layer only when a mail is sent or a connection tested,
// so that start-up never pays for libcurl and OpenSSL. The watchdog (smtp_watchdog.h) bounds
// the exchange; smtp_classify.h says what its end means.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "smtp_module/smtp_certificate_names.h"
#include "smtp_module/smtp_classify.h"
#include "smtp_module/smtp_digest.h"
#include "smtp_module/smtp_module_abi.h"
#include "smtp_module/smtp_transcript.h"
#include "smtp_module/smtp_trust.h"
#include "smtp_module/smtp_watchdog.h"

namespace {

using quendal::smtp::Clock;
using quendal::smtp::Transcript;
using quendal::smtp::Watchdog;
using quendal::smtp::WatchdogStop;

void CopyOut(char (&to)[512], std::string_view from) {
    size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

struct Reader {
    const char* data;
    size_t size;
    size_t offset = 0;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* context) {
    auto* r = static_cast<Reader*>(context);
    size_t n = std::min(size * count, r->size - r->offset);
    std::memcpy(buffer, r->data + r->offset, n);
    r->offset += n;
    return n;
}

size_t OnWrite(char*, size_t size, size_t count, void*) { return size * count; }

curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
    return static_cast<Watchdog*>(context)->OpenSocket(address);
}

int OnCloseSocket(void* context, curl_socket_t fd) {
    return static_cast<Watchdog*>(context)->CloseSocket(fd);
}

struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* recipients = nullptr;
    ~Easy() {
        if (handle) curl_easy_cleanup(handle);
        curl_slist_free_all(recipients);
    }
};

struct Multi {
    CURLM* handle = curl_multi_init();
    ~Multi() {
        if (handle) curl_multi_cleanup(handle);
    }
};

std::string UrlFor(const QuendalSmtpJob& job, CURL* easy) {
    std::string host = job.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string url = job.security == kQuendalSmtpSecurityTls ? "smtps://" : "smtp://";
    url += host + ":" + std::to_string(job.port) + "/";
    char* ehlo = curl_easy_escape(easy, job.ehloName, 0);
    if (ehlo != nullptr) {
        url += ehlo;
        curl_free(ehlo);
    }
    return url;
}

// One turn of a transfer on its own multi handle: its result once it has ended (a failure of
// the multi handle itself counts as a failed send), else nothing.
std::optional<CURLcode> Step(CURLM* multi) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_SEND_ERROR;
    if (running != 0) return std::nullopt;
    CURLcode code = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    }
    return code;
}

int Run(const QuendalSmtpJob& job, QuendalSmtpOutcome& out) {
    if (job.security != kQuendalSmtpSecurityNone && !quendal::smtp::CanCheckHost(job.host)) {
        CopyOut(out.detail, kQuendalSmtpHostNotCheckable);
        return kQuendalSmtpBadSetting;
    }
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(1LL, job.deadlineMs));
    Watchdog watchdog(job, deadline);
    Transcript transcript;
    Reader reader{job.data, job.dataSize};
    char words[CURL_ERROR_SIZE] = {};

    Easy easy;
    Multi multi;
    if (easy.handle == nullptr || multi.handle == nullptr) return kQuendalSmtpConnectionLost;
    CURL* e = easy.handle;
    const std::string url = UrlFor(job, e);
    const long deadlineSeconds = static_cast<long>((job.deadlineMs + 999) / 1000);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, words);
    // 0 would mean no limit to libcurl.
    const long deadlineMs = static_cast<long>(std::max(1LL, job.deadlineMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, deadlineMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(static_cast<long>(std::max(1LL, job.connectTimeoutMs)), deadlineMs));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, deadlineSeconds));
    // The connection ends with this exchange, so QUIT goes while the watchdog still looks on.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, quendal::smtp::OnTranscriptLine);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &transcript);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &watchdog);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &watchdog);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);

    if (job.security == kQuendalSmtpSecurityStartTls) {
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (job.security != kQuendalSmtpSecurityNone) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);
        quendal::smtp::SetTrust(e, job.caFile);
    }
    if (job.user[0] != '\0' && job.bearer != nullptr && job.bearer[0] != '\0') {
        // libcurl takes OAUTHBEARER when the server offers it and XOAUTH2 otherwise, whatever
        // the login options ask; that is our choice too, the standard one first. Never plain.
        if (job.security == kQuendalSmtpSecurityNone) return kQuendalSmtpBadSetting;
        curl_easy_setopt(e, CURLOPT_USERNAME, job.user);
        curl_easy_setopt(e, CURLOPT_XOAUTH2_BEARER, job.bearer);
        curl_easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=OAUTHBEARER;AUTH=XOAUTH2");
        curl_easy_setopt(e, CURLOPT_SASL_IR, 1L);
    } else if (job.user[0] != '\0') {
        curl_easy_setopt(e, CURLOPT_USERNAME, job.user);
        curl_easy_setopt(e, CURLOPT_PASSWORD, job.password);
        curl_easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
        curl_easy_setopt(e, CURLOPT_SASL_IR, 1L);
    }
    std::string from;
    std::string to;
    if (job.mode == kQuendalSmtpDeliver) {
        from = std::string("<") + job.from + ">";
        to = std::string("<") + job.to + ">";
        easy.recipients = curl_slist_append(nullptr, to.c_str());
        curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(e, CURLOPT_MAIL_RCPT, easy.recipients);
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(e, CURLOPT_READDATA, &reader);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(job.dataSize));
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "NOOP");
    }

    CURLcode code = CURLE_OK;
    watchdog.SetMulti(multi.handle);
    curl_multi_add_handle(multi.handle, e);
    for (;;) {
        if (const std::optional<CURLcode> ended = Step(multi.handle)) {
            code = *ended;
            break;
        }
        if (watchdog.reason() != WatchdogStop::None) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi.handle, nullptr, 0, 1000, nullptr);
    }
    const WatchdogStop stop = watchdog.reason();
    out.gotReply = transcript.gotReply ? 1 : 0;
    out.replyCode = transcript.lastCode;
    CopyOut(out.reply, transcript.lastReply);
    CopyOut(out.detail, words);
    const QuendalSmtpFailure failure =
        quendal::smtp::ClassifyExchange(job, code, words, transcript, stop);
    if (failure == kQuendalSmtpCertificateHost) {
        CopyOut(out.detail, quendal::smtp::CertificateNames(e));
    }
    curl_multi_remove_handle(multi.handle, e);
    watchdog.Forget();
    return failure;
}

struct BodySink {
    char* data;
    size_t capacity;
    size_t size = 0;
    bool cut = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t n = size * count;
    const size_t room = sink->capacity - sink->size;
    if (n > room) sink->cut = true;
    std::memcpy(sink->data + sink->size, data, std::min(n, room));
    sink->size += std::min(n, room);
    return n;
}

int PostForm(const QuendalHttpsJob& job, QuendalHttpsOutcome& out) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Easy easy;
    Multi multi;
    if (easy.handle == nullptr || multi.handle == nullptr) return kQuendalSmtpConnectionLost;
    CURL* e = easy.handle;
    char words[CURL_ERROR_SIZE] = {};
    BodySink sink{job.body, job.bodyCapacity};
    const long deadlineMs = static_cast<long>(std::max(1LL, job.deadlineMs));
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(e, CURLOPT_URL, job.url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, words);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, deadlineMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(static_cast<long>(std::max(1LL, job.connectTimeoutMs)), deadlineMs));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, job.form);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    quendal::smtp::SetTrust(e, job.caFile);
    // Every wait of an HTTP exchange is in libcurl's loop, so the cancel is one more descriptor
    // that loop polls.
    CURLcode code = CURLE_OK;
    bool cancelled = false;
    curl_multi_add_handle(multi.handle, e);
    for (;;) {
        if (const std::optional<CURLcode> ended = Step(multi.handle)) {
            code = *ended;
            break;
        }
        // Windows has no descriptor for the cancel (cancelFd is -1): it is asked every 50 ms.
        const bool hasFd = job.cancelFd >= 0;
        curl_waitfd cancelWait{static_cast<curl_socket_t>(hasFd ? job.cancelFd : 0),
                               CURL_WAIT_POLLIN, 0};
        curl_multi_poll(multi.handle, hasFd ? &cancelWait : nullptr, hasFd ? 1 : 0,
                        hasFd ? 1000 : 50, nullptr);
        if ((hasFd && cancelWait.revents != 0) ||
            (job.isCancelled != nullptr && job.isCancelled(job.cancelContext) != 0)) {
            cancelled = true;
            break;
        }
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi.handle, e);
    curl_slist_free_all(headers);
    out.status = static_cast<int>(status);
    out.bodySize = sink.size;
    out.bodyCut = sink.cut ? 1 : 0;
    CopyOut(out.detail, words);
    if (cancelled) return kQuendalSmtpCancelled;
    if (const std::optional<QuendalSmtpFailure> failure =
            quendal::smtp::ClassifyConnection(code, words))
        return *failure;
    switch (code) {
        case CURLE_OK:
            return kQuendalSmtpDelivered;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return kQuendalSmtpBadSetting;
        case CURLE_OPERATION_TIMEDOUT:
            return kQuendalSmtpTimeout;
        default:
            return kQuendalSmtpConnectionLost;
    }
}

// What a program of another build hands in is not read, and nothing thrown crosses the C
// boundary.
template <typename Job, typename Outcome, typename Work>
int AcrossTheBoundary(const Job* job, Outcome* outcome, Work work) {
    std::memset(outcome, 0, sizeof *outcome);
    if (job == nullptr || job->abi != kQuendalSmtpAbi)
        return outcome->failure = kQuendalSmtpBadSetting;
    try {
        outcome->failure = work(*job, *outcome);
    } catch (...) {
        outcome->failure = kQuendalSmtpConnectionLost;
    }
    return outcome->failure;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quendal_https_post(
    const QuendalHttpsJob* job, QuendalHttpsOutcome* outcome) {
    return AcrossTheBoundary(job, outcome, PostForm);
}

extern "C" __attribute__((visibility("default"))) void quendal_sha256(const void* data, size_t size,
                                                                      unsigned char digest[32]) {
    quendal::smtp::Sha256(data, size, digest);
}

extern "C" __attribute__((visibility("default"))) int quendal_smtp_run(
    const QuendalSmtpJob* job, QuendalSmtpOutcome* outcome) {
    return AcrossTheBoundary(job, outcome, Run);
}
