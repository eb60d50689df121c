// Any bytes as the ini file behind the mail settings: every value read fits the reader's
// buffer, what is read is written to a fresh file and read back the same, and the server text
// parses to a host and port that give the same reading once written as "host:port".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "mail/mail_request.h"
#include "mail/mail_server_setting.h"
#include "mail/server_address.h"
#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace quendal;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "mail_settings_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

const std::string MailSettings::*const kValues[] = {
    &MailSettings::server,        &MailSettings::security,
    &MailSettings::user,          &MailSettings::caFile,
    &MailSettings::signIn,        &MailSettings::oauthProvider,
    &MailSettings::oauthClientId, &MailSettings::oauthClientSecret,
    &MailSettings::oauthAuthUrl,  &MailSettings::oauthTokenUrl,
    &MailSettings::oauthScope,    &MailSettings::oauthRedirectPort,
};
// A setting added to MailSettings joins the list above, or its round trip goes unchecked.
static_assert(sizeof(MailSettings) == std::size(kValues) * sizeof(std::string));

void CheckServerText(std::string_view text) {
    const std::optional<ServerAddress> address = ParseServerAddress(text);
    if (!address) {
        if (ServerWithPort(text, 587) != text) Fail("an unreadable server text was changed");
        return;
    }
    if (address->host.empty()) Fail("an empty host was taken");
    for (uint16_t port : {address->port, uint16_t{25}, uint16_t{65535}}) {
        if (port == 0) continue;
        const std::string written = ServerWithPort(*address, port);
        const std::optional<ServerAddress> again = ParseServerAddress(written);
        if (!again || again->host != address->host || again->port != port)
            Fail("host and port do not read back from", written);
        if (ServerWithPort(text, port) != written) Fail("the two ServerWithPort differ", written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const testing::TempFolder folder;
    static const std::string path = folder / "quendal.ini";
    static const std::string copy = folder / "copy.ini";
    testing::WriteBytes(path, input);
    std::remove(copy.c_str());

    const MailSettings read = ReadMailSettings(path);
    for (auto value : kValues) {
        if ((read.*value).size() > kIniValueLimit) Fail("a value over the limit");
    }
    CheckServerText(read.server);
    // The raw input as a server text too: the window's prompt takes what is typed.
    CheckServerText(input.substr(0, kIniValueLimit));

    try {
        WriteMailSettings(copy, read);
    } catch (const IniValueRefused&) {
        Fail("a value that was read cannot be written");
    }
    const MailSettings back = ReadMailSettings(copy);
    for (auto value : kValues) {
        if (back.*value != read.*value) Fail("a setting changed on the way back:", read.*value);
    }

    try {
        const MailAccount account = AccountFromSettings(read);
        if (account.server.text() != read.server) Fail("the account's server is another");
        if (account.server.address().has_value() != ParseServerAddress(read.server).has_value())
            Fail("the account reads the server otherwise");
    } catch (const MailException& e) {
        if (e.kind() != MailFailure::BadSetting) Fail("the account failed otherwise");
    }
    try {
        OAuthProviderFromSettings(read);
    } catch (const MailException& e) {
        if (e.kind() != MailFailure::BadSetting) Fail("the provider failed otherwise");
    }
    return 0;
}
