// The OAuth side of the sign-in tests: a scripted provider over HTTPS on a free loopback port
// (fake_oauth_provider.py), the stand-in browser that follows its redirect
// (stand_in_browser.py), and an aiosmtpd server that takes the access tokens it issued.
#pragma once

#include <signal.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/oauth.h"
#include "tests/support/server_process.h"
#include "tests/support/smtp_sink_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

namespace quendal::testing {

inline std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FakeOAuthProvider {
  public:
    explicit FakeOAuthProvider(std::string clientId = "quendal-test", std::string clientSecret = {})
        : clientId_(std::move(clientId)), clientSecret_(std::move(clientSecret)) {
        port_ = listening_.port();
        const TestCertificates& certs = TestCertificates::Get();
        std::vector<std::string> args = {"/usr/bin/python3",
                                         QUENDAL_SOURCE_DIR "/tests/support/fake_oauth_provider.py",
                                         InheritedSocketArgument(),
                                         folder_.path(),
                                         certs.cert("localhost"),
                                         certs.key("localhost"),
                                         clientId_};
        if (!clientSecret_.empty()) args.push_back(clientSecret_);
        std::ofstream(folder_ / "access_tokens");  // the SMTP server reads it from the start
        if (!process_.Start(args,
                            {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "PYTHONDONTWRITEBYTECODE=1"},
                            folder_ / "provider.log", &listening_) ||
            !process_.WaitUntilReady()) {
            throw std::runtime_error("the fake OAuth provider did not start: " +
                                     ReadBytes(folder_ / "provider.log"));
        }
    }

    // What it does next; see fake_oauth_provider.py for the keys.
    void Behave(const std::string& json) const {
        std::ofstream(folder_ / "behaviour.json.new") << json;
        std::rename((folder_ / "behaviour.json.new").c_str(), (folder_ / "behaviour.json").c_str());
    }

    OAuthProvider Provider(const std::string& scope = "mail") const {
        OAuthProvider p;
        const std::string base = "https://localhost:" + std::to_string(port_);
        p.authorizationUrl = base + "/authorize";
        p.tokenUrl = base + "/token";
        p.scope = scope;
        p.clientId = clientId_;
        p.clientSecret = clientSecret_;
        p.caFile = TestCertificates::Get().ca();
        return p;
    }

    std::vector<std::string> Requests() const { return LinesOf(folder_ / "requests.log"); }
    std::vector<std::string> AccessTokens() const { return LinesOf(folder_ / "access_tokens"); }
    std::vector<std::string> RefreshTokens() const { return LinesOf(folder_ / "refresh_tokens"); }
    std::string accessTokensFile() const { return folder_ / "access_tokens"; }
    // The SMTP server takes no token issued so far (they have all been revoked).
    void RevokeAccessTokens() const { std::ofstream(folder_ / "access_tokens", std::ios::trunc); }
    uint16_t port() const { return port_; }

  private:
    std::string clientId_;
    std::string clientSecret_;
    TempFolder folder_;
    ListeningSocket listening_;
    uint16_t port_ = 0;
    ServerProcess process_{SIGINT};
};

// The stand-in browser opened on `address`, running beside the test until it has followed the
// redirect (or is stopped with the object).
class StandInBrowser {
  public:
    explicit StandInBrowser(const std::string& address, bool noisy = false) {
        std::vector<std::string> args = {"/usr/bin/python3",
                                         QUENDAL_SOURCE_DIR "/tests/support/stand_in_browser.py",
                                         address, TestCertificates::Get().ca()};
        if (noisy) args.push_back("noisy");
        if (!process_.Start(args, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"},
                            folder_ / "browser.log")) {
            throw std::runtime_error("cannot start the stand-in browser");
        }
    }

  private:
    TempFolder folder_;
    ServerProcess process_{SIGTERM};
};

// An aiosmtpd server that signs in with the provider's access tokens only, over STARTTLS.
inline SinkOptions BearerSinkOptions(const FakeOAuthProvider& provider, const char* mechanisms,
                                     const std::string& user = "taro@example.jp") {
    SinkOptions options;
    options.mode = "starttls";
    options.certificate = TestCertificates::Get().cert("localhost");
    options.key = TestCertificates::Get().key("localhost");
    options.user = user;
    options.password = provider.accessTokensFile();
    options.bearers = mechanisms;
    return options;
}

}  // namespace quendal::testing
