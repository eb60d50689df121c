#include "smtp_module/smtp_certificate_names.h"

#include <string_view>

namespace quendal::smtp {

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

}  // namespace quendal::smtp
