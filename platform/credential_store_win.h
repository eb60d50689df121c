// Windows only: secrets in the user's credential store (Credential Manager), as generic
// credentials kept on this machine, never roaming with the profile. Texts are UTF-8. The store
// answers at once, so no call needs a time limit.
#pragma once

#include <string>

namespace quendal {

enum class SecretAnswer {
    Found,
    NotFound,  // the store answered and holds none
    Failed,    // the store refused or could not be asked
};

struct SecretLookup {
    SecretAnswer answer = SecretAnswer::Failed;
    std::string secret;  // when Found
};

// One entry per service, server and user. `service` names the program and the kind of secret
// and ends in a blank; a host name holds no blank, so server and user stay apart.
SecretLookup FindSecret(const std::string& service, const std::string& server,
                        const std::string& user);
// True when the store took the secret (in place of one kept before); a secret over 2560 bytes
// is refused, the one kept before staying.
bool KeepSecret(const std::string& service, const std::string& server, const std::string& user,
                const std::string& secret);
// True when no secret is kept for them any more.
bool DropSecret(const std::string& service, const std::string& server, const std::string& user);

}  // namespace quendal
