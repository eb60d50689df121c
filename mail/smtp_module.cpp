// libquendal_smtp.so: one SMTP exchange through libcurl, behind the plain-C boundary of
// smtp_module_abi.h. Loaded by the mail layer only when a mail is sent or a connection tested,
// so that start-up never pays for libcurl and OpenSSL.
//
// Bounds: libcurl's own time-outs cover most waits, but a few of its waits block inside it (the
// reply to the end of the data, the reply to QUIT) where no cancel can reach. So a watchdog
// thread holds the deadline and the cancel: when either comes, it shuts every socket of the
// exchange down, which ends any wait at once, and wakes libcurl's loop.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mail/smtp_module_abi.h"

namespace {

// MailFailure's values (mail_request.h); the boundary carries them as numbers.
enum Failure : int {
    kDelivered = 0,
    kBadSetting = 2,
    kServerName = 4,
    kConnect = 5,
    kTimeout = 6,
    kCancelled = 7,
    kTlsOnPlainPort = 8,
    kPlainOnTlsPort = 9,
    kStartTlsNotOffered = 10,
    kCertificateUntrusted = 11,
    kCertificateHost = 12,
    kCaFile = 13,
    kSignInFailed = 14,
    kSignInRequired = 15,
    kSignInUnavailable = 16,
    kRefused = 17,
    kConnectionLost = 18,
    kTlsRequired = 19,
};

constexpr int kSecurityNone = 0;
constexpr int kSecurityStartTls = 1;
constexpr int kSecurityTls = 2;
constexpr unsigned kTlsPort = 465;

using Clock = std::chrono::steady_clock;

// Cuts to 511 bytes so that the NUL always fits: 600 bytes in give n = 511 and the NUL at to[511].
// The cut counts bytes, so it can fall inside a multi-byte character.
void CopyOut(char (&to)[512], std::string_view from) {
    size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool HoldsNoCase(std::string_view text, std::string_view lowerPart) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Holds(lower, lowerPart);
}

// The sockets of one exchange, and the stop that the watchdog puts to them.
class Watchdog {
  public:
    enum Reason { kNone, kDeadline, kCancel };

    Watchdog(const QuendalSmtpJob& job, Clock::time_point deadline)
        : job_(job), deadline_(deadline) {
        if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
        thread_ = std::thread([this] { Watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            multi_ = nullptr;
        }
        if (stopPipe_[1] >= 0) {
            char c = 0;
            ssize_t ignored = write(stopPipe_[1], &c, 1);
            (void)ignored;
        }
        thread_.join();
        for (int fd : stopPipe_) {
            if (fd >= 0) close(fd);
        }
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void SetMulti(CURLM* multi) {
        std::lock_guard<std::mutex> lock(mutex_);
        multi_ = multi;
    }
    void Forget() { SetMulti(nullptr); }

    Reason reason() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reason_;
    }

    int OpenSocket(curl_sockaddr* address) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reason_ != kNone) return CURL_SOCKET_BAD;
        int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0) sockets_.push_back(fd);
        return fd;
    }
    int CloseSocket(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
        return close(fd);
    }

  private:
    bool Cancelled() const {
        return job_.isCancelled != nullptr && job_.isCancelled(job_.cancelContext) != 0;
    }

    void Watch() {
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return Stop(kDeadline);
            pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {job_.cancelFd, POLLIN, 0}};
            int wait = static_cast<int>(std::min<long long>(left.count(), 1000));
            // Without a pipe to wake it, the watchdog looks often instead.
            if ((job_.cancelFd < 0 && job_.isCancelled != nullptr) || stopPipe_[0] < 0) {
                wait = std::min(wait, 50);
            }
            int n = poll(fds, 2, wait);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (finished_) return;
            }
            if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP))) return;
            if ((n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) || Cancelled()) {
                return Stop(kCancel);
            }
        }
    }

    void Stop(Reason reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return;
        reason_ = reason;
        for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
        if (multi_ != nullptr) curl_multi_wakeup(multi_);
    }

    const QuendalSmtpJob& job_;
    Clock::time_point deadline_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    CURLM* multi_ = nullptr;
    Reason reason_ = kNone;
    bool finished_ = false;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

// What the server said, as libcurl reports it line by line.
struct Transcript {
    std::string lastReply;
    int lastCode = 0;
    bool gotReply = false;
    bool quitting = false;  // QUIT went out; its reply says nothing about the mail
};

int CodeOf(std::string_view line) {
    if (line.size() < 3) return 0;
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* context) {
    auto* t = static_cast<Transcript*>(context);
    std::string_view line(data, size);
    if (type == CURLINFO_HEADER_OUT && line.substr(0, 4) == "QUIT") t->quitting = true;
    if (type != CURLINFO_HEADER_IN || t->quitting) return 0;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    t->gotReply = true;
    t->lastReply.assign(line.substr(0, 511));
    t->lastCode = CodeOf(line);
    return 0;
}

struct Reader {
    const char* data;
    size_t size;
    size_t offset = 0;
};

// Hands libcurl the next piece: 100000 bytes with a 65536-byte buffer go as 65536, then 34464.
// After that n is 0, which libcurl takes as the end of the upload.
size_t OnRead(char* buffer, size_t size, size_t count, void* context) {
    auto* r = static_cast<Reader*>(context);
    size_t n = std::min(size * count, r->size - r->offset);
    std::memcpy(buffer, r->data + r->offset, n);
    r->offset += n;
    return n;
}

// Claims every byte as taken, since any other count makes libcurl fail the transfer; without this
// callback libcurl would write to stdout.
size_t OnWrite(char*, size_t size, size_t count, void*) { return size * count; }

curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
    return static_cast<Watchdog*>(context)->OpenSocket(address);
}

int OnCloseSocket(void* context, curl_socket_t fd) {
    return static_cast<Watchdog*>(context)->CloseSocket(fd);
}

// The CA file joins the trust store that libcurl has already filled from the system's.
CURLcode OnSslContext(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (X509_STORE_load_locations(store, static_cast<const char*>(caFile), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// The names a certificate is for: its subject alternative names, else its subject.
std::string CertificateNames(CURL* easy) {
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr ||
        info->num_of_certs < 1) {
        return {};
    }
    std::string subject;
    for (curl_slist* item = info->certinfo[0]; item != nullptr; item = item->next) {
        std::string_view entry(item->data);
        constexpr std::string_view kSan = "X509v3 Subject Alternative Name:";
        constexpr std::string_view kSubject = "Subject:";
        if (entry.substr(0, kSan.size()) == kSan) {
            std::string names;
            std::string_view rest = entry.substr(kSan.size());
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view part = rest.substr(0, comma);
                while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
                for (std::string_view prefix : {"DNS:", "IP Address:"}) {
                    if (part.substr(0, prefix.size()) == prefix) {
                        if (!names.empty()) names += ", ";
                        names += part.substr(prefix.size());
                    }
                }
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            if (!names.empty()) return names;
        } else if (entry.substr(0, kSubject.size()) == kSubject) {
            size_t cn = entry.find("CN=");
            if (cn != std::string_view::npos) {
                std::string_view name = entry.substr(cn + 3);
                subject = std::string(name.substr(0, name.find_first_of(",/")));
            }
        }
    }
    return subject;
}

// Owns the handle and the recipient list. The list is freed last, since libcurl keeps only the
// pointer passed to CURLOPT_MAIL_RCPT.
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
    std::string url = job.security == kSecurityTls ? "smtps://" : "smtp://";
    url += host + ":" + std::to_string(job.port) + "/";
    char* ehlo = curl_easy_escape(easy, job.ehloName, 0);
    if (ehlo != nullptr) {
        url += ehlo;
        curl_free(ehlo);
    }
    return url;
}

int Classify(const QuendalSmtpJob& job, CURLcode code, const std::string& words,
             const Transcript& t, Watchdog::Reason stop, CURL* easy, QuendalSmtpOutcome& out) {
    // libcurl says OK only once the server took the mail (or answered NOOP); what comes
    // after that, QUIT and a late cancel, cannot undo it.
    if (code == CURLE_OK) return kDelivered;
    const bool silentTlsPort = !t.gotReply && job.security != kSecurityTls && job.port == kTlsPort;
    if (stop == Watchdog::kCancel) return kCancelled;
    if (stop == Watchdog::kDeadline) return silentTlsPort ? kPlainOnTlsPort : kTimeout;
    const bool hasUser = job.user[0] != '\0';
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return kBadSetting;
        case CURLE_COULDNT_RESOLVE_HOST:
            return kServerName;
        case CURLE_COULDNT_CONNECT:
            return kConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return silentTlsPort ? kPlainOnTlsPort : kTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kCancelled;
        case CURLE_USE_SSL_FAILED:
            return kStartTlsNotOffered;
        case CURLE_SSL_CACERT_BADFILE:
            return kCaFile;
        case CURLE_PEER_FAILED_VERIFICATION:
            if (Holds(words, "target host name")) {
                CopyOut(out.detail, CertificateNames(easy));
                return kCertificateHost;
            }
            return kCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
            if (job.security == kSecurityTls &&
                (Holds(words, "wrong version number") || Holds(words, "packet length too long") ||
                 Holds(words, "unknown protocol"))) {
                return kTlsOnPlainPort;
            }
            if (Holds(words, "certificate verify failed")) return kCertificateUntrusted;
            break;
        case CURLE_LOGIN_DENIED:
            return t.lastCode >= 500 && t.lastCode != 504 ? kSignInFailed : kSignInUnavailable;
        default:
            break;
    }
    if (t.lastCode >= 500 && job.security == kSecurityNone &&
        HoldsNoCase(t.lastReply, "starttls")) {
        return kTlsRequired;
    }
    // A 530 with a user set: the server did not offer sign-in on this route.
    if (t.lastCode == 530) return hasUser ? kSignInUnavailable : kSignInRequired;
    if (t.lastCode >= 400) return kRefused;
    if (silentTlsPort) return kPlainOnTlsPort;
    return kConnectionLost;
}

int Run(const QuendalSmtpJob& job, QuendalSmtpOutcome& out) {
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
    if (easy.handle == nullptr || multi.handle == nullptr) return kConnectionLost;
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
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &transcript);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &watchdog);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &watchdog);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);

    if (job.security == kSecurityStartTls) {
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (job.security != kSecurityNone) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);
        if (job.caFile[0] != '\0') {
            // The system's store stays through the hashed folder, which is searched only for
            // the issuer at hand; without one, the file joins the loaded bundle instead.
            char* systemFolder = nullptr;
            curl_easy_getinfo(e, CURLINFO_CAPATH, &systemFolder);
            if (systemFolder != nullptr && systemFolder[0] != '\0') {
                curl_easy_setopt(e, CURLOPT_CAINFO, job.caFile);
            } else {
                curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
                curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, job.caFile);
            }
        }
    }
    if (job.user[0] != '\0') {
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
        int running = 0;
        CURLMcode m = curl_multi_perform(multi.handle, &running);
        if (m != CURLM_OK) {
            code = CURLE_SEND_ERROR;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.handle, &left)) {
                if (msg->msg == CURLMSG_DONE) code = msg->data.result;
            }
            break;
        }
        if (watchdog.reason() != Watchdog::kNone) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi.handle, nullptr, 0, 1000, nullptr);
    }
    const Watchdog::Reason stop = watchdog.reason();
    out.gotReply = transcript.gotReply ? 1 : 0;
    out.replyCode = transcript.lastCode;
    CopyOut(out.reply, transcript.lastReply);
    CopyOut(out.detail, words);
    int failure = Classify(job, code, words, transcript, stop, e, out);
    curl_multi_remove_handle(multi.handle, e);
    watchdog.Forget();
    return failure;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quendal_smtp_run(
    const QuendalSmtpJob* job, QuendalSmtpOutcome* outcome) {
    std::memset(outcome, 0, sizeof *outcome);
    if (job == nullptr || job->abi != kQuendalSmtpAbi) return outcome->failure = kBadSetting;
    try {
        outcome->failure = Run(*job, *outcome);
    } catch (...) {
        outcome->failure = kConnectionLost;
    }
    return outcome->failure;
}
