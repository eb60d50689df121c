#include "ui/mail_settings_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "mail/server_address.h"
#include "ui/desktop_prompts.h"
#include "ui/dialog_rules.h"
#include "ui/error_box.h"
#include "ui/mail_send.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

constexpr MailSecurity kSecurities[] = {MailSecurity::None, MailSecurity::StartTls,
                                        MailSecurity::Tls};

// The sign-in list's entries after ﾊﾟｽﾜｰﾄﾞ (index 0).
constexpr OAuthPreset kPresets[] = {OAuthPreset::Google, OAuthPreset::Microsoft,
                                    OAuthPreset::Other};

bool IsAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

bool IsUsualPort(const QString& text) {
    for (MailSecurity security : kSecurities) {
        if (text == QString::number(DefaultPort(security))) return true;
    }
    return false;
}

// The host as the setting spells it: an IPv6 address in brackets once a port follows.
std::string WithPort(const std::string& host, uint16_t port, MailSecurity security) {
    if (port == DefaultPort(security)) return host;
    return ServerWithPort(host, port);
}

}  // namespace

MailSettingsDialog::MailSettingsDialog(SettingsFile file, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(file)) {
    UseDialogFrame(*this);
    setWindowTitle(tr("ﾒｰﾙ設定"));
    const int character = fontMetrics().averageCharWidth();
    auto* body = new QWidget;
    auto* layout = new QGridLayout(body);
    int row = 0;
    // A field with its label before it, which also names it for screen readers; `wide` fields
    // reach under the buttons.
    auto add = [&](const QString& label, QWidget* field, bool wide = false) {
        auto* text = new QLabel(label);
        text->setBuddy(field);
        field->setAccessibleName(label);
        layout->addWidget(text, row, 0);
        layout->addWidget(field, row, 1, 1, wide ? 2 : 1);
        ++row;
    };
    // Tab follows this order: the fields top down, 参照... after its field, then 接続ﾃｽﾄ, OK,
    // ｷｬﾝｾﾙ.
    serverEdit_ = new QLineEdit;
    add(tr("ﾒｰﾙｻｰﾊﾞｰ"), serverEdit_);
    portEdit_ = new QLineEdit;
    portEdit_->setMaxLength(5);
    portEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(tr("[0-9]*")), portEdit_));
    portEdit_->setMaximumWidth(character * 10);
    add(tr("ﾎﾟｰﾄ"), portEdit_);
    securityList_ = new QComboBox;
    securityList_->addItems({tr("なし"), tr("STARTTLS"), tr("SSL/TLS")});
    add(tr("接続の保護"), securityList_);
    layout->setAlignment(portEdit_, Qt::AlignLeft);
    layout->setAlignment(securityList_, Qt::AlignLeft);
    userEdit_ = new QLineEdit;
    add(tr("ﾕｰｻﾞｰ名"), userEdit_);
    caFileEdit_ = new QLineEdit;
    add(tr("CA証明書"), caFileEdit_);
    caBrowseButton_ = new QPushButton(tr("参照..."));
    layout->addWidget(caBrowseButton_, row - 1, 2);
    signInList_ = new QComboBox;
    signInList_->addItems({tr("ﾊﾟｽﾜｰﾄﾞ"), tr("OAuth 2.0 (Google)"), tr("OAuth 2.0 (Microsoft)"),
                           tr("OAuth 2.0 (その他)")});
    add(tr("ｻｲﾝｲﾝ"), signInList_);
    clientIdEdit_ = new QLineEdit;
    add(tr("ｸﾗｲｱﾝﾄID"), clientIdEdit_, true);
    clientSecretEdit_ = new QLineEdit;
    clientSecretEdit_->setEchoMode(QLineEdit::Password);
    add(tr("ｼｰｸﾚｯﾄ"), clientSecretEdit_, true);
    authUrlEdit_ = new QLineEdit;
    add(tr("認可URL"), authUrlEdit_, true);
    tokenUrlEdit_ = new QLineEdit;
    add(tr("ﾄｰｸﾝURL"), tokenUrlEdit_, true);
    scopeEdit_ = new QLineEdit;
    add(tr("ｽｺｰﾌﾟ"), scopeEdit_, true);
    // For a provider that matches the registered redirect address exactly.
    redirectPortEdit_ = new QLineEdit;
    redirectPortEdit_->setMaxLength(5);
    redirectPortEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(tr("[0-9]*")), redirectPortEdit_));
    redirectPortEdit_->setMaximumWidth(character * 10);
    redirectPortEdit_->setPlaceholderText(tr("自動"));
    add(tr("ﾘﾀﾞｲﾚｸﾄﾎﾟｰﾄ"), redirectPortEdit_);
    layout->setAlignment(redirectPortEdit_, Qt::AlignLeft);
    for (const QString& note :
         {tr("ﾕｰｻﾞｰ名が空のときはｻｲﾝｲﾝしません。"), tr("ﾊﾟｽﾜｰﾄﾞは送信のときにお聞きします。"),
          tr("OAuthではﾌﾞﾗｳｻﾞでｻｲﾝｲﾝします。"),
          tr("CA証明書は自分で立てたｻｰﾊﾞｰのときだけ指定します。")}) {
        auto* text = new QLabel(note);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text, row++, 1, 1, 2);
    }
    testButton_ = new QPushButton(tr("接続ﾃｽﾄ"));
    layout->addWidget(testButton_, 3, 2);
    okButton_ = new QPushButton(tr("OK"));
    layout->addWidget(okButton_, 0, 2);
    cancelButton_ = new QPushButton(tr("ｷｬﾝｾﾙ"));
    layout->addWidget(cancelButton_, 1, 2);
    // A host name of a common length shows whole; the file path beside 参照... too.
    layout->setColumnMinimumWidth(1, character * 36);
    ScrollOnSmallScreens(*this, body);

    // Once it is in the window: a button finds its dialog through its parents. Enter after a
    // test (the focus back on its button) is OK, not the test again.
    okButton_->setDefault(true);
    testButton_->setAutoDefault(false);
    connect(signInList_, &QComboBox::activated, this, &MailSettingsDialog::signInChosen);
    connect(securityList_, &QComboBox::activated, this, &MailSettingsDialog::securityChosen);
    connect(testButton_, &QPushButton::clicked, this, &MailSettingsDialog::testConnection);
    connect(caBrowseButton_, &QPushButton::clicked, this, &MailSettingsDialog::browseCaFile);
    connect(okButton_, &QPushButton::clicked, this, &MailSettingsDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &MailSettingsDialog::reject);
    serverEdit_->setFocus();
    ShowFocusFrameAlways(*this);
}

void MailSettingsDialog::setVisible(bool visible) {
    if (visible && !shownOnce_) {
        shownOnce_ = true;
        SizeWithinScreen(*this);
        showSettings();
    }
    QDialog::setVisible(visible);
}

void MailSettingsDialog::showSettings() {
    settings_ = settingsFile_.Mail();
    // Missing means none in a setting made before; a new one starts as most providers want it,
    // STARTTLS on 587.
    const bool fresh = settings_.server.empty() && settings_.security.empty();
    const MailSecurity unnamed = fresh ? MailSecurity::StartTls : MailSecurity::None;
    const std::optional<MailSecurity> security =
        settings_.security.empty() ? unnamed : ParseMailSecurity(settings_.security);
    // A value that names no route selects nothing, so that OK cannot quietly turn it into none.
    securityList_->setCurrentIndex(security ? static_cast<int>(*security) : -1);

    const std::string shown = server_ ? *server_ : settings_.server;
    const std::optional<ServerAddress> address = ParseServerAddress(shown);
    SetWidgetTextCp932(serverEdit_, address ? address->host : shown);
    uint16_t port = address ? address->port : 0;
    if (port == 0 && security) port = DefaultPort(*security);
    portEdit_->setText(port ? QString::number(port) : QString());
    SetWidgetTextCp932(userEdit_, settings_.user);
    // A path is the file system's bytes, not CP932 text.
    caFileEdit_->setText(FromNative(settings_.caFile));

    clientIdEdit_->setText(QString::fromStdString(settings_.oauthClientId));
    clientSecretEdit_->setText(QString::fromStdString(settings_.oauthClientSecret));
    presetShown_ = false;
    authUrlEdit_->setText(QString::fromStdString(settings_.oauthAuthUrl));
    tokenUrlEdit_->setText(QString::fromStdString(settings_.oauthTokenUrl));
    scopeEdit_->setText(QString::fromStdString(settings_.oauthScope));
    redirectPortEdit_->setText(QString::fromStdString(settings_.oauthRedirectPort));
    int kind = 0;
    if (settings_.signIn == "oauth") {
        // An unknown provider selects nothing, as an unknown route does.
        const std::optional<OAuthPreset> preset = ParseOAuthPreset(settings_.oauthProvider);
        kind = preset ? 1 + static_cast<int>(*preset) : -1;
    } else if (!settings_.signIn.empty() && settings_.signIn != "password") {
        kind = -1;
    }
    signInList_->setCurrentIndex(kind);
    signInChosen();
}

void MailSettingsDialog::signInChosen() {
    const int index = signInList_->currentIndex();
    const bool oauth = index > 0;
    const bool other = index == 3;
    clientIdEdit_->setEnabled(oauth);
    clientSecretEdit_->setEnabled(oauth);
    redirectPortEdit_->setEnabled(oauth);
    for (QLineEdit* edit : {authUrlEdit_, tokenUrlEdit_, scopeEdit_}) edit->setEnabled(other);
    if (oauth && !other) {
        const OAuthProvider preset = PresetProvider(kPresets[index - 1]);
        authUrlEdit_->setText(QString::fromStdString(preset.authorizationUrl));
        tokenUrlEdit_->setText(QString::fromStdString(preset.tokenUrl));
        scopeEdit_->setText(QString::fromStdString(preset.scope));
        presetShown_ = true;
    } else if (!other || presetShown_) {
        // Another provider starts from nothing rather than from a preset's addresses.
        for (QLineEdit* edit : {authUrlEdit_, tokenUrlEdit_, scopeEdit_}) edit->clear();
        presetShown_ = false;
    }
}

void MailSettingsDialog::browseCaFile() {
    FileDialogRequest request;
    request.filter = tr("証明書 (*.pem *.crt);;全てのﾌｧｲﾙ (*)");
    request.initialName = caFileEdit_->text();
    const QString chosen = CurrentPrompts().OpenFileName(this, request);
    if (!chosen.isEmpty()) caFileEdit_->setText(chosen);
}

void MailSettingsDialog::securityChosen() {
    const int index = securityList_->currentIndex();
    if (index < 0) return;
    const QString port = portEdit_->text();
    if (port.isEmpty() || IsUsualPort(port))
        portEdit_->setText(QString::number(DefaultPort(kSecurities[index])));
}

void MailSettingsDialog::complain(QWidget* field, const QString& text) {
    ShowWarning(this, text);
    field->setFocus();
}

std::optional<MailSettings> MailSettingsDialog::fieldsToSettings() {
    MailSettings result = settings_;
    struct Field {
        QLineEdit* edit;
        std::string* value;
        QString name;
    } fields[] = {{serverEdit_, &result.server, tr("ﾒｰﾙｻｰﾊﾞｰ")},
                  {userEdit_, &result.user, tr("ﾕｰｻﾞｰ名")}};
    for (const Field& field : fields) {
        Cp932Failure failure;
        std::optional<std::string> text = WidgetTextCp932(field.edit, &failure);
        if (!text) {
            // The character has no CP932 form, so this text is built in Unicode.
            complain(field.edit, tr("%1に使えない文字「%2」が含まれています。")
                                     .arg(field.name, QString::fromStdString(failure.utf8)));
            return std::nullopt;
        }
        *field.value = *text;
    }

    const QString caFile = caFileEdit_->text();
    const QFileInfo caInfo(caFile);
    if (!caFile.isEmpty() && !caInfo.isFile()) {
        // A FIFO or a device would hold the send that opened it.
        complain(caFileEdit_,
                 (caInfo.exists() ? tr("CA証明書のﾌｧｲﾙ「%1」は通常のﾌｧｲﾙではありません。")
                                  : tr("CA証明書のﾌｧｲﾙ「%1」が見つかりません。"))
                     .arg(ShownPath(caFile)));
        return std::nullopt;
    }
    result.caFile = NativePath(caFile);

    const int index = securityList_->currentIndex();
    if (index < 0) {
        complain(securityList_, tr("接続の保護を選んでください。"));
        return std::nullopt;
    }
    const MailSecurity security = kSecurities[index];
    result.security = MailSecurityName(security);

    const int kind = signInList_->currentIndex();
    if (kind < 0) {
        complain(signInList_, tr("ｻｲﾝｲﾝの方法を選んでください。"));
        return std::nullopt;
    }
    if (kind == 0) {
        // A file that never named a sign-in keeps not naming one.
        result.signIn = settings_.signIn.empty() ? std::string() : "password";
    } else {
        const OAuthPreset preset = kPresets[kind - 1];
        result.signIn = "oauth";
        result.oauthProvider = OAuthPresetName(preset);
        const Field oauthFields[] = {
            {clientIdEdit_, &result.oauthClientId, tr("ｸﾗｲｱﾝﾄID")},
            {clientSecretEdit_, &result.oauthClientSecret, tr("ｼｰｸﾚｯﾄ")},
            {authUrlEdit_, &result.oauthAuthUrl, tr("認可URL")},
            {tokenUrlEdit_, &result.oauthTokenUrl, tr("ﾄｰｸﾝURL")},
            {scopeEdit_, &result.oauthScope, tr("ｽｺｰﾌﾟ")},
            {redirectPortEdit_, &result.oauthRedirectPort, tr("ﾘﾀﾞｲﾚｸﾄﾎﾟｰﾄ")}};
        for (const Field& field : oauthFields) {
            const QString text = field.edit->text().trimmed();
            if (!IsAscii(text)) {
                complain(field.edit,
                         tr("%1には半角の英数字と記号だけを入力してください。").arg(field.name));
                return std::nullopt;
            }
            // A preset's addresses are its own: none is written for it.
            const bool presetField = preset != OAuthPreset::Other &&
                                     (field.edit == authUrlEdit_ || field.edit == tokenUrlEdit_ ||
                                      field.edit == scopeEdit_);
            *field.value = presetField ? std::string() : text.toStdString();
        }
    }
    // The rules every send road holds the settings to, said at the field each names.
    if (const std::optional<MailSettingsProblem> problem = CheckMailSettings(result)) {
        const QString https = tr("認可URLとﾄｰｸﾝURLは https:// で始まるｱﾄﾞﾚｽを入力してください。");
        const struct {
            MailSettingFault fault;
            QWidget* field;
            QString text;
        } said[] = {
            {MailSettingFault::Security, securityList_, tr("接続の保護を選んでください。")},
            {MailSettingFault::SignIn, signInList_, tr("ｻｲﾝｲﾝの方法を選んでください。")},
            {MailSettingFault::OAuthProvider, signInList_, tr("ｻｲﾝｲﾝの方法を選んでください。")},
            {MailSettingFault::OAuthClientId, clientIdEdit_,
             tr("ﾌﾟﾛﾊﾞｲﾀﾞｰに登録したｱﾌﾟﾘｹｰｼｮﾝのｸﾗｲｱﾝﾄIDを入力してください。")},
            {MailSettingFault::OAuthAuthUrl, authUrlEdit_, https},
            {MailSettingFault::OAuthAuthHttps, authUrlEdit_, https},
            {MailSettingFault::OAuthTokenUrl, tokenUrlEdit_, https},
            {MailSettingFault::OAuthTokenHttps, tokenUrlEdit_, https},
            {MailSettingFault::OAuthScope, scopeEdit_, tr("ｽｺｰﾌﾟを入力してください。")},
            {MailSettingFault::OAuthRedirectPort, redirectPortEdit_,
             tr("ﾘﾀﾞｲﾚｸﾄﾎﾟｰﾄは1から65535までの番号で入力するか、空にしてください。")},
            {MailSettingFault::OAuthPlainRoute, securityList_,
             tr("OAuth 2.0では接続の保護を「STARTTLS」か「SSL/TLS」にしてください。")},
            {MailSettingFault::OAuthWithoutUser, userEdit_,
             tr("OAuth 2.0ではﾕｰｻﾞｰ名にｱｶｳﾝﾄのﾒｰﾙｱﾄﾞﾚｽを入力してください。")},
        };
        for (const auto& entry : said) {
            if (entry.fault == problem->fault) complain(entry.field, entry.text);
        }
        return std::nullopt;
    }

    const std::string host = result.server;
    uint16_t port = DefaultPort(security);
    if (!portEdit_->text().isEmpty()) {
        bool ok = false;
        const uint value = portEdit_->text().toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            complain(portEdit_, tr("ﾎﾟｰﾄは1から65535までの番号で入力してください。"));
            return std::nullopt;
        }
        port = static_cast<uint16_t>(value);
    }
    if (host.empty()) return result;

    const std::optional<ServerAddress> address = ParseServerAddress(host);
    if (!address || address->port != 0) {
        complain(serverEdit_,
                 tr("ﾒｰﾙｻｰﾊﾞｰには名前かｱﾄﾞﾚｽだけを入力し、ﾎﾟｰﾄはﾎﾟｰﾄ欄に入力してください。"));
        return std::nullopt;
    }
    // The stored spelling stays when it already says the same.
    const std::optional<ServerAddress> before = ParseServerAddress(settings_.server);
    const bool same = before && before->host == address->host &&
                      (before->port != 0 ? before->port == port : DefaultPort(security) == port);
    result.server = same ? settings_.server : WithPort(host, port, security);
    return result;
}

void MailSettingsDialog::accept() {
    std::optional<MailSettings> fields = fieldsToSettings();
    if (!fields) return;
    try {
        settingsFile_.StoreMail(*fields);
    } catch (const std::runtime_error&) {
        ShowWarning(this,
                    tr("設定を保存できませんでした。\n%1").arg(ShownPath(settingsFile_.path())));
        return;
    }
    settings_ = *fields;
    stored_ = true;
    // A token got for other settings is not to be sent with these.
    ForgetSessionSignIns();
    QDialog::accept();
}

void MailSettingsDialog::testConnection() {
    std::optional<MailSettings> fields = fieldsToSettings();
    if (!fields) return;
    if (fields->server.empty()) {
        complain(serverEdit_, tr("ﾒｰﾙｻｰﾊﾞｰを入力してください。"));
        return;
    }
    RunConnectionTest(this, *fields);
}

}  // namespace quendal
