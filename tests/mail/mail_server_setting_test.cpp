#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "mail/mail_server_setting.h"
#include "platform/file_error.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_folder.h"

namespace quendal {
namespace {

namespace fs = std::filesystem;

using testing::ReadBytes;
using testing::WriteBytes;

// A fresh folder per test, and a configuration home of its own inside it.
class MailServerSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid once setenv has replaced the variable.
        const char* old = getenv("XDG_CONFIG_HOME");
        if (old != nullptr) oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all, which is restored by unsetting
        // it; setting it to an empty string would leave a different environment behind.
        if (oldXdg_) {
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    // Must stay declared before dir_, whose initialiser calls folder_.path(): members are built in
    // the order of their declaration.
    testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
    std::optional<std::string> oldXdg_;
};

// Answers as the person would, and counts how often it was asked.
struct ScriptedPrompt {
    // The tests fill this aggregate by position, as in {true, "smtp.example.jp:587"}, so confirm
    // has to come first and text second; shown then starts at 0.
    bool confirm = true;
    std::string text;
    int shown = 0;
    // The callback holds a pointer to this object, so the object must outlive it. Callbacks made
    // by repeated calls add to the same counter.
    MailServerPrompt operator()() {
        return [this](std::string& entered) {
            ++shown;
            // The text is handed over even when confirm is false, so a cancelled prompt leaves
            // typed text behind and only the returned bool tells that it must not be used.
            entered = text;
            return confirm;
        };
    }
};

TEST_F(MailServerSetting, FreshFolderGetsExactlyTheTypedBytes) {
    const std::string ini = (dir_ / "quendal.ini").string();
    ScriptedPrompt prompt{true, "smtp.example.jp:587"};
    EXPECT_EQ(EnsureMailServer(ini, prompt()), "smtp.example.jp:587");
    EXPECT_EQ(prompt.shown, 1);
    // A new file gets the section header and the key, both with plain \n endings.
    EXPECT_EQ(ReadBytes(ini), "[Server Section]\nMailServer=smtp.example.jp:587\n");

    // Stored now: no second question, the same value back.
    EXPECT_EQ(EnsureMailServer(ini, prompt()), "smtp.example.jp:587");
    // Still 1: the second call got its value from the file, without running the callback.
    EXPECT_EQ(prompt.shown, 1);
}

TEST_F(MailServerSetting, TypedTextIsTakenAsTyped) {
    const std::string ini = (dir_ / "quendal.ini").string();
    // The middle character's second byte is 0x5B, the same as an ASCII '[', so the value also
    // shows that a bracket byte inside a value does not start a section.
    ScriptedPrompt prompt{true, "\x83\x81\x81\x5b\x83\x8b mail"};  // CP932 and a blank inside
    EXPECT_EQ(EnsureMailServer(ini, prompt()), prompt.text);
    EXPECT_EQ(ReadMailServer(ini), prompt.text);
}

TEST_F(MailServerSetting, CancelOrEmptyWritesNothing) {
    const std::string ini = (dir_ / "quendal.ini").string();
    ScriptedPrompt cancelled{false, "typed then cancelled"};
    EXPECT_EQ(EnsureMailServer(ini, cancelled()), "");
    ScriptedPrompt empty{true, ""};
    EXPECT_EQ(EnsureMailServer(ini, empty()), "");
    // Checked after both a cancel and an empty answer: neither may leave even an empty file.
    EXPECT_FALSE(fs::exists(ini));

    // And the question comes back the next time.
    EXPECT_EQ(EnsureMailServer(ini, empty()), "");
    EXPECT_EQ(empty.shown, 2);
}

TEST_F(MailServerSetting, StoredValueMeansNoPrompt) {
    const fs::path ini = dir_ / "quendal.ini";
    // With \r\n endings the \r belongs to the line end and must not come back as part of the
    // value.
    WriteBytes(ini, "[Server Section]\r\nMailServer=mail.example.jp\r\n");
    ScriptedPrompt prompt{true, "other"};
    EXPECT_EQ(EnsureMailServer(ini.string(), prompt()), "mail.example.jp");
    EXPECT_EQ(prompt.shown, 0);
}

TEST_F(MailServerSetting, AnswerServesEvenWhenItCannotBeStored) {
    // The ini path is a folder: nothing can be written there.
    const fs::path ini = dir_ / "quendal.ini";
    // A folder at that path stops root as well, whom permission bits would not keep from writing.
    fs::create_directory(ini);
    ScriptedPrompt prompt{true, "smtp.example.jp"};
    // EnsureMailServer keeps the failed write to itself and still returns the answer, while
    // WriteMailServer, called directly below, reports it as a FileError.
    EXPECT_EQ(EnsureMailServer(ini.string(), prompt()), "smtp.example.jp");
    EXPECT_THROW(WriteMailServer(ini.string(), "smtp.example.jp"), FileError);
}

TEST_F(MailServerSetting, OtherSectionsAndCommentsStayAsTheyWere) {
    const fs::path ini = dir_ / "quendal.ini";
    // Puts the awkward spellings in one file: section and key in lower case, an indented key,
    // blanks around '=', a quoted value with blanks after it, and a last line without a line end.
    const std::string before =
        "; settings of quendal\r\n"
        "[Window]\r\n"
        "Left=10\r\n"
        "\r\n"
        "[server section]\r\n"
        "; the outgoing server\r\n"
        "  mailserver = \"old.example.jp\"  \r\n"
        "Other=1\r\n"
        "\r\n"
        "[Last]\r\n"
        "Key=value";
    WriteBytes(ini, before);
    EXPECT_EQ(ReadMailServer(ini.string()), "old.example.jp");
    ASSERT_NO_THROW(WriteMailServer(ini.string(), "new.example.jp"));
    std::string after = before;
    // 16 is the 14 characters of old.example.jp and its two quotes. The new value is written
    // without quotes, while the indent, the key's spelling and the two trailing blanks stay.
    after.replace(after.find("\"old.example.jp\""), 16, "new.example.jp");
    EXPECT_EQ(ReadBytes(ini), after);
    EXPECT_EQ(ReadMailServer(ini.string()), "new.example.jp");
}

TEST_F(MailServerSetting, KeyAddedToItsExistingSection) {
    const fs::path ini = dir_ / "quendal.ini";
    // The new key goes after the section's last filled line, before the blank line that parts it
    // from [Other], and the key of the same name in [Other] is neither read nor changed.
    WriteBytes(ini, "[SERVER SECTION]\nTimeout=5\n\n[Other]\nMailServer=not this one\n");
    ASSERT_NO_THROW(WriteMailServer(ini.string(), "smtp.example.jp"));
    EXPECT_EQ(ReadBytes(ini),
              "[SERVER SECTION]\nTimeout=5\nMailServer=smtp.example.jp\n\n"
              "[Other]\nMailServer=not this one\n");
}

TEST_F(MailServerSetting, LongValueIsCutTo511Bytes) {
    const fs::path ini = dir_ / "quendal.ini";
    std::string value(600, 'a');
    // A repeating alphabet makes a shifted or wrongly cut value visible: the last byte kept, at
    // index 510, is 'q', since 510 % 26 is 16.
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
    WriteBytes(ini, "[Server Section]\nMailServer=" + value + "\n");
    EXPECT_EQ(ReadMailServer(ini.string()), value.substr(0, 511));
}

TEST_F(MailServerSetting, MissingPiecesReadEmpty) {
    const fs::path ini = dir_ / "quendal.ini";
    // Three ways to have no value, one after another: no file, no such section, and the section
    // without the key. None of them throws.
    EXPECT_EQ(ReadMailServer(ini.string()), "");
    WriteBytes(ini, "[Other Section]\nMailServer=x\n");
    EXPECT_EQ(ReadMailServer(ini.string()), "");
    WriteBytes(ini, "[Server Section]\nServer=x\n");
    EXPECT_EQ(ReadMailServer(ini.string()), "");
}

TEST_F(MailServerSetting, IniBesideAnExecutableInTheUsersOwnFolder) {
    if (geteuid() == 0) {
        // Root's folders are an installed program's: the ordinary user owns this one.
        ASSERT_EQ(chown(dir_.c_str(), testing::kNobody, testing::kNobody), 0);
    }
    // The lambda gives back a single string, so the three paths are joined with '|' and compared
    // in one go.
    const std::string found = testing::AsNobody([&] {
        return IniFilePathFor((dir_ / "quendal").string()) + "|" +
               IniFilePathFor((dir_ / "my.tool.exe").string()) + "|" +
               IniFilePathFor((dir_ / "my.tool").string());
    });
    // Only what follows the last dot is replaced: my.tool.exe gives my.tool.ini, but my.tool gives
    // my.ini. A name without a dot just gains .ini.
    EXPECT_EQ(found, (dir_ / "quendal.ini").string() + "|" + (dir_ / "my.tool.ini").string() + "|" +
                         (dir_ / "my.ini").string());
}

// One root run must not plant settings that every user's Send then follows.
TEST_F(MailServerSetting, AnInstalledProgramNeverTakesAnIniBesideIt) {
    if (geteuid() != 0) GTEST_SKIP() << "the folder stands for /usr/bin: root's";
    WriteBytes(dir_ / "quendal.ini", "[Server Section]\nMailServer=planted.example\n");
    const std::string ini = IniFilePathFor((dir_ / "quendal").string());
    EXPECT_EQ(ini, (dir_ / "config" / "quendal" / "quendal.ini").string());
    // Nothing is stored at the new path yet, so the empty result shows that reading does not fall
    // back to the planted file.
    EXPECT_EQ(ReadMailServer(ini), "");
    ASSERT_NO_THROW(WriteMailServer(ini, "smtp.example.jp"));
    EXPECT_EQ(ReadBytes(dir_ / "quendal.ini"), "[Server Section]\nMailServer=planted.example\n");
}

TEST_F(MailServerSetting, IniInTheUserConfigurationFolderOtherwise) {
    // A folder that does not exist can take no file.
    const std::string exe = (dir_ / "missing" / "my.tool.exe").string();
    // The program's name without its last extension names both the folder and the file in it.
    const fs::path expected = dir_ / "config" / "my.tool" / "my.tool.ini";
    EXPECT_EQ(IniFilePathFor(exe), expected.string());

    // Writing there creates the folder.
    ASSERT_NO_THROW(WriteMailServer(IniFilePathFor(exe), "smtp.example.jp"));
    // The fixture only names the config folder and never creates it, so the write had to make
    // config as well as my.tool.
    EXPECT_EQ(ReadBytes(expected), "[Server Section]\nMailServer=smtp.example.jp\n");
    EXPECT_EQ(ReadMailServer(IniFilePathFor(exe)), "smtp.example.jp");
}

TEST_F(MailServerSetting, HomeConfigWhenXdgIsUnset) {
    // TearDown puts this variable back; HOME is not covered by the fixture, so the test restores
    // that itself.
    unsetenv("XDG_CONFIG_HOME");
    const char* oldHome = getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (dir_ / "home").c_str(), 1);
    // EXPECT rather than ASSERT: a failed ASSERT would leave the test here, and HOME would stay
    // changed for the tests after it.
    EXPECT_EQ(IniFilePathFor((dir_ / "missing" / "quendal").string()),
              (dir_ / "home" / ".config" / "quendal" / "quendal.ini").string());
    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST_F(MailServerSetting, RunningExecutableNamesTheIni) {
    // The test program itself: mail_tests.ini beside it (its build folder is writable).
    std::string path = IniFilePath();
    // Only the file name is compared, since the folder depends on where the tests were built.
    EXPECT_EQ(fs::path(path).filename(), "mail_tests.ini");
}

TEST_F(MailServerSetting, AccountWithoutTheNewKeysReadsAsBefore) {
    const fs::path ini = dir_ / "quendal.ini";
    WriteBytes(ini, "[Server Section]\r\nMailServer=smtp.example.jp\r\n");
    MailAccount account = ReadMailAccount(ini);
    EXPECT_EQ(account.server, "smtp.example.jp");
    // A missing MailSecurity reads as None, unlike an unknown value, which is refused.
    EXPECT_EQ(account.security, MailSecurity::None);
    EXPECT_EQ(account.user, "");
    EXPECT_EQ(account.caFile, "");
}

TEST_F(MailServerSetting, AccountReadsWhatTheSettingsWrote) {
    const fs::path ini = dir_ / "quendal.ini";
    WriteBytes(ini, "[Other]\r\nkey=value\r\n");
    MailSettings settings;
    settings.server = "smtp.example.jp";
    settings.security = "starttls";
    settings.user = "taro@example.jp";
    settings.caFile = "/etc/private-ca.pem";
    ASSERT_NO_THROW(WriteMailSettings(ini, settings));
    const std::string bytes = ReadBytes(ini);
    // rfind with position 0 can only match at the very start, so this says the file still begins
    // with its earlier bytes.
    EXPECT_EQ(bytes.rfind("[Other]\r\nkey=value\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("MailSecurity=starttls"), std::string::npos) << bytes;

    MailAccount read = ReadMailAccount(ini);
    EXPECT_EQ(read.server, settings.server);
    EXPECT_EQ(read.security, MailSecurity::StartTls);
    EXPECT_EQ(read.user, settings.user);
    EXPECT_EQ(read.caFile, settings.caFile);
    // No password was put into the settings, and reading the account back leaves that field empty.
    EXPECT_EQ(read.password, "");
}

TEST_F(MailServerSetting, UnknownSecurityIsRefusedNotTakenAsNone) {
    const fs::path ini = dir_ / "quendal.ini";
    // The key is in lower case and the value in mixed case; both still match.
    WriteBytes(ini, "[Server Section]\nMailServer=smtp.example.jp\nmailsecurity=StartTLS\n");
    EXPECT_EQ(ReadMailAccount(ini).security, MailSecurity::StartTls);  // any letter case
    WriteBytes(ini, "[Server Section]\nMailServer=smtp.example.jp\nMailSecurity=ssl\n");
    // A try block instead of EXPECT_THROW, because the exception's kind and detail are checked
    // too. FAIL is reached only when nothing was thrown.
    try {
        ReadMailAccount(ini);
        FAIL() << "read";
    } catch (const MailException& e) {
        EXPECT_EQ(e.kind(), MailFailure::BadSetting);
        EXPECT_EQ(e.detail(), "MailSecurity=ssl");
    }
}

TEST(CheckMailSettings, NamesTheFirstWrongSettingInTheWindowsOrder) {
    MailSettings base;
    base.server = "smtp.example.jp";
    base.security = "starttls";
    base.user = "taro@example.jp";
    base.signIn = "oauth";
    base.oauthProvider = "other";
    base.oauthClientId = "id";
    base.oauthAuthUrl = "https://login.example.jp/authorize";
    base.oauthTokenUrl = "https://login.example.jp/token";
    base.oauthScope = "mail";
    using F = MailSettingFault;
    const struct {
        std::vector<std::pair<std::string MailSettings::*, const char*>> changes;
        std::optional<F> fault;
        MailFailure kind;
        const char* server;  // what the error names
        const char* detail;
    } cases[] = {
        {{}, std::nullopt, {}, "", ""},
        {{{&MailSettings::security, "ssl"}},
         F::Security,
         MailFailure::BadSetting,
         "smtp.example.jp",
         "MailSecurity=ssl"},
        {{{&MailSettings::signIn, "kerberos"}},
         F::SignIn,
         MailFailure::BadSetting,
         "smtp.example.jp",
         "MailSignIn=kerberos"},
        {{{&MailSettings::oauthProvider, "yahoo"}},
         F::OAuthProvider,
         MailFailure::BadSetting,
         "smtp.example.jp",
         "MailOAuthProvider=yahoo"},
        {{{&MailSettings::oauthClientId, ""}},
         F::OAuthClientId,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthIncomplete},
        {{{&MailSettings::oauthAuthUrl, ""}},
         F::OAuthAuthUrl,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthIncomplete},
        {{{&MailSettings::oauthAuthUrl, "http://login.example.jp/authorize"}},
         F::OAuthAuthHttps,
         MailFailure::BadSetting,
         "http://login.example.jp/authorize",
         "the authorization address must be https://"},
        {{{&MailSettings::oauthTokenUrl, ""}},
         F::OAuthTokenUrl,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthIncomplete},
        {{{&MailSettings::oauthTokenUrl, "https://"}},
         F::OAuthTokenHttps,
         MailFailure::BadSetting,
         "https://",
         "the token address must be https://"},
        {{{&MailSettings::oauthScope, ""}},
         F::OAuthScope,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthIncomplete},
        {{{&MailSettings::oauthRedirectPort, "0"}},
         F::OAuthRedirectPort,
         MailFailure::BadSetting,
         "smtp.example.jp",
         "MailOAuthRedirectPort=0"},
        {{{&MailSettings::oauthRedirectPort, "8080 "}},
         F::OAuthRedirectPort,
         MailFailure::BadSetting,
         "smtp.example.jp",
         "MailOAuthRedirectPort=8080 "},
        {{{&MailSettings::security, "none"}},
         F::OAuthPlainRoute,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthNeedsTls},
        {{{&MailSettings::security, ""}},
         F::OAuthPlainRoute,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthNeedsTls},
        {{{&MailSettings::user, ""}},
         F::OAuthWithoutUser,
         MailFailure::SignInRequired,
         "smtp.example.jp",
         ""},
        {{{&MailSettings::oauthClientId, ""}, {&MailSettings::security, "none"}},
         F::OAuthClientId,
         MailFailure::BadSetting,
         "smtp.example.jp",
         kOAuthIncomplete},
        // A preset brings its own addresses and scope.
        {{{&MailSettings::oauthProvider, "Google"},
          {&MailSettings::oauthAuthUrl, ""},
          {&MailSettings::oauthTokenUrl, ""},
          {&MailSettings::oauthScope, ""}},
         std::nullopt,
         {},
         "",
         ""},
        // A password may go on a plain route, and with no user there is no sign-in at all.
        {{{&MailSettings::signIn, "password"},
          {&MailSettings::security, "none"},
          {&MailSettings::user, ""}},
         std::nullopt,
         {},
         "",
         ""},
        {{{&MailSettings::signIn, ""}, {&MailSettings::oauthClientId, ""}},
         std::nullopt,
         {},
         "",
         ""},
    };
    for (const auto& c : cases) {
        MailSettings settings = base;
        std::string shown;
        for (const auto& [field, value] : c.changes) {
            settings.*field = value;
            shown += std::string(value) + "; ";
        }
        const std::optional<MailSettingsProblem> problem = CheckMailSettings(settings);
        ASSERT_EQ(problem.has_value(), c.fault.has_value()) << shown;
        if (!problem) {
            EXPECT_NO_THROW(ResolveMailSettings(settings)) << shown;
            continue;
        }
        EXPECT_EQ(problem->fault, *c.fault) << shown;
        EXPECT_EQ(problem->error.kind(), c.kind) << shown;
        EXPECT_EQ(problem->error.server(), c.server) << shown;
        EXPECT_EQ(problem->error.detail(), c.detail) << shown;
        try {
            ResolveMailSettings(settings);
            ADD_FAILURE() << "resolved: " << shown;
        } catch (const MailException& e) {
            EXPECT_EQ(std::string(e.what()), problem->error.what()) << shown;
        }
    }
}

TEST(ResolveMailSettings, GivesTheAccountAndTheProviderOnce) {
    MailSettings settings;
    settings.server = "smtp.example.jp:2525";
    settings.security = "TLS";
    settings.user = "taro@example.jp";
    settings.caFile = "/etc/private-ca.pem";
    settings.signIn = "oauth";
    settings.oauthProvider = "microsoft";
    settings.oauthClientId = "id";
    settings.oauthClientSecret = "app secret";
    settings.oauthRedirectPort = "53682";
    const MailRoute route = ResolveMailSettings(settings);
    EXPECT_EQ(route.account.server.text(), "smtp.example.jp:2525");
    EXPECT_EQ(route.account.port(), 2525);
    EXPECT_EQ(route.account.security, MailSecurity::Tls);
    EXPECT_EQ(route.account.user, "taro@example.jp");
    EXPECT_EQ(route.account.caFile, "/etc/private-ca.pem");
    EXPECT_TRUE(route.account.password.empty());
    ASSERT_TRUE(route.provider);
    EXPECT_EQ(route.provider->tokenUrl, PresetProvider(OAuthPreset::Microsoft).tokenUrl);
    EXPECT_EQ(route.provider->clientSecret, "app secret");
    EXPECT_EQ(route.provider->caFile, "/etc/private-ca.pem");
    EXPECT_EQ(route.provider->redirectPort, 53682);
    settings.oauthRedirectPort = "";
    EXPECT_EQ(ResolveMailSettings(settings).provider->redirectPort, 0);

    settings.signIn = "password";
    EXPECT_FALSE(ResolveMailSettings(settings).provider);
}

}  // namespace
}  // namespace quendal
