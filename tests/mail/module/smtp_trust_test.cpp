#include "smtp_module/smtp_trust.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <wincrypt.h>
#include <windows.h>
#endif

#include <string>

namespace quendal::smtp {
namespace {

TEST(CanCheckHost, AnAddressOnlyWhereTheCertificatesAddressesAreMatched) {
#ifdef _WIN32
    constexpr bool kAddresses = false;
#else
    constexpr bool kAddresses = true;
#endif
    const struct {
        const char* host;
        bool checked;
    } cases[] = {
        {"localhost", true},    {"mail.example.jp", true},    {"127.0.0.1", kAddresses},
        {"::1", kAddresses},    {"2001:db8::25", kAddresses}, {"10.0.0.256", true},
        {"1.example.jp", true},
    };
    for (const auto& c : cases) EXPECT_EQ(CanCheckHost(c.host), c.checked) << c.host;
}

#ifdef _WIN32
// Every certificate of the ROOT store, and nothing else, as PEM blocks that decode to it.
TEST(SystemRootsPem, HoldsTheRootStoreWhole) {
    const std::string pem = SystemRootsPem();
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    ASSERT_NE(store, nullptr);
    size_t inStore = 0;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;) {
        ++inStore;
    }
    ASSERT_GT(inStore, 0u) << "Wine's ROOT store holds the host's roots";
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    size_t blocks = 0;
    for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
        const size_t stop = pem.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string block = pem.substr(at, stop + end.size() - at);
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                         CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                         nullptr));
        std::string der(size, '\0');
        ASSERT_TRUE(CryptStringToBinaryA(
            block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr));
        PCCERT_CONTEXT decoded = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
        ASSERT_NE(decoded, nullptr);
        PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, decoded, nullptr);
        EXPECT_NE(found, nullptr) << "block " << blocks;
        if (found != nullptr) CertFreeCertificateContext(found);
        CertFreeCertificateContext(decoded);
        ++blocks;
    }
    EXPECT_EQ(blocks, inStore);
    CertCloseStore(store, 0);
}
#endif

}  // namespace
}  // namespace quendal::smtp
