#include "ui/mail_settings_dlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "mail/server_address.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/mail_send.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// Indexed by the row of the protection list. OnInitDialog goes the other way by casting the enum
// to int, so this array, the enum and the list's entries have to share one order.
constexpr MailSecurity kSecurities[] = {MailSecurity::None, MailSecurity::StartTls,
                                        MailSecurity::Tls};

// The sign-in list's entries after ﾊﾟｽﾜｰﾄﾞ (index 0).
constexpr OAuthPreset kPresets[] = {OAuthPreset::Google, OAuthPreset::Microsoft,
                                    OAuthPreset::Other};

// Accepts space through tilde. Empty text passes, so a field that must be filled needs its own
// check.
bool IsAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

// Compares as text against each protection's default port, so a default typed with a leading zero
// counts as the person's own port.
bool IsUsualPort(const QString& text) {
    for (MailSecurity security : kSecurities) {
        if (text == QString::number(DefaultPort(security))) return true;
    }
    return false;
}

// The host as the setting spells it: an IPv6 address in brackets once a port follows.
std::string WithPort(const std::string& host, uint16_t port, MailSecurity security) {
    // A default port is left out; OnInitDialog puts it back from the protection when the address
    // names none.
    if (port == DefaultPort(security)) return host;
    return ServerWithPort(host, port);
}

}  // namespace

CMailSettingsDlg::CMailSettingsDlg(SettingsFile file, QWidget* parent)
    : CTemplateDialog(kMailSettingsDialogId, KeyFilter::None, parent),
      settingsFile(std::move(file)) {
    serverEdit = itemAs<QLineEdit>(kMailSettingsServer);
    portEdit = itemAs<QLineEdit>(kMailSettingsPort);
    securityList = itemAs<QComboBox>(kMailSettingsSecurity);
    userEdit = itemAs<QLineEdit>(kMailSettingsUser);
    caFileEdit = itemAs<QLineEdit>(kMailSettingsCaFile);
    signInList = itemAs<QComboBox>(kMailSettingsSignIn);
    clientIdEdit = itemAs<QLineEdit>(kMailSettingsClientId);
    clientSecretEdit = itemAs<QLineEdit>(kMailSettingsClientSecret);
    authUrlEdit = itemAs<QLineEdit>(kMailSettingsAuthUrl);
    tokenUrlEdit = itemAs<QLineEdit>(kMailSettingsTokenUrl);
    scopeEdit = itemAs<QLineEdit>(kMailSettingsScope);
    signInList->addItems({QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), QStringLiteral("OAuth 2.0 (Google)"),
                          QStringLiteral("OAuth 2.0 (Microsoft)"),
                          QStringLiteral("OAuth 2.0 (その他)")});
    // activated reports the person's choices and stays quiet for setCurrentIndex, so OnInitDialog
    // has to call OnSignInChosen itself.
    connect(signInList, &QComboBox::activated, this, &CMailSettingsDlg::OnSignInChosen);
    // Five digits are enough for 65535; 70000 still fits and is refused in FieldsToSettings.
    portEdit->setMaxLength(5);
    securityList->addItems(
        {QStringLiteral("なし"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    connect(securityList, &QComboBox::activated, this, &CMailSettingsDlg::OnSecurityChosen);
    connect(itemAs<QPushButton>(kMailSettingsTest), &QPushButton::clicked, this,
            &CMailSettingsDlg::OnConnectionTest);
    connect(itemAs<QPushButton>(kMailSettingsCaBrowse), &QPushButton::clicked, this,
            &CMailSettingsDlg::OnBrowseCaFile);
}

void CMailSettingsDlg::OnInitDialog() {
    settings = settingsFile.Mail();
    // Missing means none.
    const std::optional<MailSecurity> security =
        settings.security.empty() ? MailSecurity::None : ParseMailSecurity(settings.security);
    // A value that names no route selects nothing, so that OK cannot quietly turn it into none.
    securityList->setCurrentIndex(security ? static_cast<int>(*security) : -1);

    // A server given by the caller wins in the field only; settings.server keeps the stored
    // spelling, against which FieldsToSettings later compares.
    const std::string shown = server ? *server : settings.server;
    const std::optional<ServerAddress> address = ParseServerAddress(shown);
    SetWidgetTextCp932(serverEdit, address ? address->host : shown);
    // Port 0 stands for an address without a port. The protection's default then fills in, and
    // with no protection recognised the field stays empty.
    uint16_t port = address ? address->port : 0;
    if (port == 0 && security) port = DefaultPort(*security);
    portEdit->setText(port ? QString::number(port) : QString());
    SetWidgetTextCp932(userEdit, settings.user);
    // A path is the file system's bytes, not CP932 text.
    caFileEdit->setText(FromNative(settings.caFile));

    clientIdEdit->setText(QString::fromStdString(settings.oauthClientId));
    clientSecretEdit->setText(QString::fromStdString(settings.oauthClientSecret));
    // Cleared before the stored addresses go in: left true, it would make OnSignInChosen wipe the
    // addresses of another provider just read.
    presetShown_ = false;
    authUrlEdit->setText(QString::fromStdString(settings.oauthAuthUrl));
    tokenUrlEdit->setText(QString::fromStdString(settings.oauthTokenUrl));
    scopeEdit->setText(QString::fromStdString(settings.oauthScope));
    int kind = 0;
    if (settings.signIn == "oauth") {
        // An unknown provider selects nothing, as an unknown route does.
        const std::optional<OAuthPreset> preset = ParseOAuthPreset(settings.oauthProvider);
        // Row 0 is the password, so the presets begin at 1; kPresets[index - 1] undoes this step.
        kind = preset ? 1 + static_cast<int>(*preset) : -1;
    } else if (!settings.signIn.empty() && settings.signIn != "password") {
        kind = -1;
    }
    signInList->setCurrentIndex(kind);
    OnSignInChosen();
}

// Runs after a choice and once from OnInitDialog. Row 0 and no selection (-1) both count as not
// OAuth, which disables and empties the address fields.
void CMailSettingsDlg::OnSignInChosen() {
    const int index = signInList->currentIndex();
    const bool oauth = index > 0;
    const bool other = index == 3;
    clientIdEdit->setEnabled(oauth);
    clientSecretEdit->setEnabled(oauth);
    for (QLineEdit* edit : {authUrlEdit, tokenUrlEdit, scopeEdit}) edit->setEnabled(other);
    if (oauth && !other) {
        const OAuthProvider preset = PresetProvider(kPresets[index - 1]);
        authUrlEdit->setText(QString::fromStdString(preset.authorizationUrl));
        tokenUrlEdit->setText(QString::fromStdString(preset.tokenUrl));
        scopeEdit->setText(QString::fromStdString(preset.scope));
        // Remembers that the texts are a preset's. Going from Google to other therefore clears
        // them, while choosing other again keeps what the person typed there.
        presetShown_ = true;
    } else if (!other || presetShown_) {
        // Another provider starts from nothing rather than from a preset's addresses.
        for (QLineEdit* edit : {authUrlEdit, tokenUrlEdit, scopeEdit}) edit->clear();
        presetShown_ = false;
    }
}

void CMailSettingsDlg::OnBrowseCaFile() {
    FileDialogRequest request;
    request.filter = QStringLiteral("証明書(*.pem;*.crt)|*.pem;*.crt|全てのﾌｧｲﾙ(*.*)|*.*|");
    request.initialName = caFileEdit->text();
    const QString chosen = CurrentPrompts().OpenFileName(this, request);
    if (!chosen.isEmpty()) caFileEdit->setText(chosen);
}

void CMailSettingsDlg::OnSecurityChosen() {
    const int index = securityList->currentIndex();
    if (index < 0) return;
    const QString port = portEdit->text();
    // The port is replaced when it is empty or equals the default of one of the three protections.
    // Another number is taken as deliberate and stays.
    if (port.isEmpty() || IsUsualPort(port))
        portEdit->setText(QString::number(DefaultPort(kSecurities[index])));
}

void CMailSettingsDlg::Complain(QWidget* field, const QString& text) {
    ShowWarning(this, text);
    field->setFocus();
}

std::optional<MailSettings> CMailSettingsDlg::FieldsToSettings() {
    MailSettings result = settings;
    struct Field {
        QLineEdit* edit;
        std::string* value;
        const char* name;
    } fields[] = {{serverEdit, &result.server, "ﾒｰﾙｻｰﾊﾞｰ"}, {userEdit, &result.user, "ﾕｰｻﾞｰ名"}};
    for (const Field& field : fields) {
        Cp932Failure failure;
        std::optional<std::string> text = WidgetTextCp932(field.edit, &failure);
        if (!text) {
            // The character has no CP932 form, so this text is built in Unicode.
            Complain(field.edit,
                     QStringLiteral("%1に使えない文字「%2」が含まれています。")
                         .arg(QString::fromUtf8(field.name), QString::fromStdString(failure.utf8)));
            return std::nullopt;
        }
        *field.value = *text;
    }

    const QString caFile = caFileEdit->text();
    const QFileInfo caInfo(caFile);
    if (!caFile.isEmpty() && !caInfo.isFile()) {
        // A FIFO or a device would hold the send that opened it.
        Complain(
            caFileEdit,
            (caInfo.exists() ? QStringLiteral("CA証明書のﾌｧｲﾙ「%1」は通常のﾌｧｲﾙではありません。")
                             : QStringLiteral("CA証明書のﾌｧｲﾙ「%1」が見つかりません。"))
                .arg(caFile));
        return std::nullopt;
    }
    result.caFile = NativePath(caFile);

    const int index = securityList->currentIndex();
    if (index < 0) {
        Complain(securityList, QStringLiteral("接続の保護を選んでください。"));
        return std::nullopt;
    }
    const MailSecurity security = kSecurities[index];
    result.security = MailSecurityName(security);

    const int kind = signInList->currentIndex();
    if (kind < 0) {
        Complain(signInList, QStringLiteral("ｻｲﾝｲﾝの方法を選んでください。"));
        return std::nullopt;
    }
    if (kind == 0) {
        // A file that never named a sign-in keeps not naming one.
        result.signIn = settings.signIn.empty() ? std::string() : "password";
    } else {
        const OAuthPreset preset = kPresets[kind - 1];
        result.signIn = "oauth";
        result.oauthProvider = OAuthPresetName(preset);
        const Field oauthFields[] = {{clientIdEdit, &result.oauthClientId, "ｸﾗｲｱﾝﾄID"},
                                     {clientSecretEdit, &result.oauthClientSecret, "ｼｰｸﾚｯﾄ"},
                                     {authUrlEdit, &result.oauthAuthUrl, "認可URL"},
                                     {tokenUrlEdit, &result.oauthTokenUrl, "ﾄｰｸﾝURL"},
                                     {scopeEdit, &result.oauthScope, "ｽｺｰﾌﾟ"}};
        for (const Field& field : oauthFields) {
            const QString text = field.edit->text().trimmed();
            if (!IsAscii(text)) {
                Complain(field.edit,
                         QStringLiteral("%1には半角の英数字と記号だけを入力してください。")
                             .arg(QString::fromUtf8(field.name)));
                return std::nullopt;
            }
            // A preset's addresses are its own: none is written for it.
            const bool presetField = preset != OAuthPreset::Other &&
                                     (field.edit == authUrlEdit || field.edit == tokenUrlEdit ||
                                      field.edit == scopeEdit);
            *field.value = presetField ? std::string() : text.toStdString();
        }
    }
    // The rules every send road holds the settings to, said at the field each names.
    if (const std::optional<MailSettingsProblem> problem = CheckMailSettings(result)) {
        const char* const https = "認可URLとﾄｰｸﾝURLは https:// で始まるｱﾄﾞﾚｽを入力してください。";
        const struct {
            MailSettingFault fault;
            QWidget* field;
            const char* text;
        } said[] = {
            {MailSettingFault::Security, securityList, "接続の保護を選んでください。"},
            {MailSettingFault::SignIn, signInList, "ｻｲﾝｲﾝの方法を選んでください。"},
            {MailSettingFault::OAuthProvider, signInList, "ｻｲﾝｲﾝの方法を選んでください。"},
            {MailSettingFault::OAuthClientId, clientIdEdit,
             "ﾌﾟﾛﾊﾞｲﾀﾞｰに登録したｱﾌﾟﾘｹｰｼｮﾝのｸﾗｲｱﾝﾄIDを入力してください。"},
            {MailSettingFault::OAuthAuthUrl, authUrlEdit, https},
            {MailSettingFault::OAuthAuthHttps, authUrlEdit, https},
            {MailSettingFault::OAuthTokenUrl, tokenUrlEdit, https},
            {MailSettingFault::OAuthTokenHttps, tokenUrlEdit, https},
            {MailSettingFault::OAuthScope, scopeEdit, "ｽｺｰﾌﾟを入力してください。"},
            {MailSettingFault::OAuthPlainRoute, securityList,
             "OAuth 2.0では接続の保護を「STARTTLS」か「SSL/TLS」にしてください。"},
            {MailSettingFault::OAuthWithoutUser, userEdit,
             "OAuth 2.0ではﾕｰｻﾞｰ名にｱｶｳﾝﾄのﾒｰﾙｱﾄﾞﾚｽを入力してください。"},
        };
        for (const auto& entry : said) {
            if (entry.fault == problem->fault) Complain(entry.field, QString::fromUtf8(entry.text));
        }
        return std::nullopt;
    }

    const std::string host = result.server;
    uint16_t port = DefaultPort(security);
    if (!portEdit->text().isEmpty()) {
        bool ok = false;
        const uint value = portEdit->text().toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            Complain(portEdit, QStringLiteral("ﾎﾟｰﾄは1から65535までの番号で入力してください。"));
            return std::nullopt;
        }
        port = static_cast<uint16_t>(value);
    }
    if (host.empty()) return result;

    const std::optional<ServerAddress> address = ParseServerAddress(host);
    if (!address || address->port != 0) {
        Complain(serverEdit,
                 QStringLiteral(
                     "ﾒｰﾙｻｰﾊﾞｰには名前かｱﾄﾞﾚｽだけを入力し、ﾎﾟｰﾄはﾎﾟｰﾄ欄に入力してください。"));
        return std::nullopt;
    }
    // The stored spelling stays when it already says the same.
    const std::optional<ServerAddress> before = ParseServerAddress(settings.server);
    const bool same = before && before->host == address->host &&
                      (before->port != 0 ? before->port == port : DefaultPort(security) == port);
    result.server = same ? settings.server : WithPort(host, port, security);
    return result;
}

void CMailSettingsDlg::OnOK() {
    std::optional<MailSettings> fields = FieldsToSettings();
    if (!fields) return;
    try {
        // Stored before the members change: if this throws, the window stays open with `settings`
        // and `stored` as they were, and the person can try again.
        settingsFile.StoreMail(*fields);
    } catch (const std::runtime_error&) {
        ShowWarning(this, QStringLiteral("設定を保存できませんでした。\n%1")
                              .arg(QString::fromUtf8(settingsFile.path())));
        return;
    }
    settings = *fields;
    stored = true;
    // A token got for other settings is not to be sent with these.
    ForgetSessionSignIns();
    CTemplateDialog::OnOK();
}

// Tests the fields as they stand. Neither `settings` nor `stored` changes, so closing the window
// without OK afterwards discards what was tested.
void CMailSettingsDlg::OnConnectionTest() {
    std::optional<MailSettings> fields = FieldsToSettings();
    if (!fields) return;
    if (fields->server.empty()) {
        Complain(serverEdit, QStringLiteral("ﾒｰﾙｻｰﾊﾞｰを入力してください。"));
        return;
    }
    RunConnectionTest(this, *fields);
}

}  // namespace quendal
