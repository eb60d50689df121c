#include "platform/place_trust.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/exe_path.h"

namespace quendal {

PlaceTrust TrustedPlaceOrSay(const std::string& path) {
    PlaceTrust trust = TrustOfPlace(path);
    if (trust.verdict == PlaceTrust::Verdict::Refused) {
        static std::mutex guard;
        static std::set<std::string> said;
        const std::lock_guard<std::mutex> lock(guard);
        if (said.insert(path).second)
            std::fprintf(stderr, "%s: passed over %s: %s\n", ExecutableBaseName().c_str(),
                         path.c_str(), trust.reason.c_str());
    }
    return trust;
}

}  // namespace quendal
