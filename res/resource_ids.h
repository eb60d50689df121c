// The ids of the templates in res/ and of what they hold: one enum per dialog or menu. The
// templates give the numbers; everything else names them.
#pragma once

namespace quendal {

enum TemplateId : int {
    kAboutDialogId = 100,
    kConfirmDialogId = 130,
    kMailServerDialogId = 131,
    kMailSettingsDialogId = 132,
    kPasswordDialogId = 133,
};

// The push buttons every dialog may hold: they accept and reject it.
enum CommonControl : int {
    kOkButton = 1,
    kCancelButton = 2,
};

// Dialog 100, the about box.
enum AboutControl : int {
    kAboutVersionText = 1003,
    kAboutRightsText = 1004,
    kAboutHomePageLink = 1010,
    kAboutMemoryText = 1011,
    kAboutMailLink = 1012,
};

// Dialog 130, the confirmation window.
enum ConfirmControl : int {
    kConfirmText = 1034,
    kConfirmCopy = 1035,
    kConfirmSaveText = 1036,
    kConfirmSend = 1037,
};

// Dialog 131, the mail-server prompt.
enum MailServerControl : int {
    kMailServerEdit = 1036,
    kMailServerSettings = 1037,
};

// Dialog 132, the mail settings window.
enum MailSettingsControl : int {
    kMailSettingsServer = 1040,
    kMailSettingsPort = 1041,
    kMailSettingsSecurity = 1042,
    kMailSettingsUser = 1043,
    kMailSettingsTest = 1044,
    kMailSettingsCaFile = 1045,
    kMailSettingsCaBrowse = 1046,
    kMailSettingsSignIn = 1047,  // password, or OAuth 2.0 with Google, Microsoft or another
    kMailSettingsClientId = 1048,
    kMailSettingsClientSecret = 1049,
    kMailSettingsAuthUrl = 1053,
    kMailSettingsTokenUrl = 1054,
    kMailSettingsScope = 1055,
};

// Dialog 133, the password prompt.
enum PasswordControl : int {
    kPasswordPromptText = 1050,
    kPasswordEdit = 1051,
    kPasswordSave = 1052,
};

// The string table's texts.
enum StringId : int {
    kIdsMemoryFormat = 102,
    kIdsVersionMismatch = 106,
};

}  // namespace quendal
