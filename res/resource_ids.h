// The ids of the templates in res/ and of what they hold: one enum per dialog or menu. The
// templates give the numbers; everything else names them.
#pragma once

namespace quendal {

enum TemplateId : int {
    kAboutDialogId = 100,
    kFormDialogId = 102,
    kFormMenuId = 129,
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

// Dialog 102, the form window.
enum FormControl : int {
    kFormNewKind = 1000,
    kFormChangeKind = 1001,
    kFormAuthorNumber = 1002,
    kFormName = 1003,
    kFormVersionLabel = 1004,
    kFormNameReading = 1005,
    kFormHandle1 = 1006,
    kFormNameHidden = 1007,
    kFormNameReadingHidden = 1008,
    kFormHandle1Hidden = 1009,
    kFormHandle2 = 1010,
    kFormHandle2Hidden = 1011,
    kFormMail1 = 1012,
    kFormMail1Hidden = 1013,
    kFormMail2 = 1014,
    kFormMail2Hidden = 1015,
    kFormUrl1 = 1016,
    kFormUrl1Hidden = 1017,
    kFormUrl2 = 1018,
    kFormUrl2Hidden = 1019,
    kFormComment = 1020,
    kFormPostalCode = 1022,
    kFormStreet = 1025,
    kFormBuilding = 1026,
    kFormPhone = 1027,
    kFormPrefecture = 1028,
    kFormCity = 1029,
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

// Menu 129, the form window's commands.
enum FormCommand : int {
    kCmdNewForm = 57600,
    kCmdOpenForm = 57601,
    kCmdSaveForm = 57603,
    kCmdSaveFormAs = 57604,
    kCmdExit = 57665,
    kCmdConvert = 32773,
    kCmdMailSettings = 32774,
    kCmdPickTemplate = 32775,
    kCmdSentHistory = 32776,
    kCmdHelp = 57670,
    kCmdAbout = 57664,
};

// The string table's texts.
enum StringId : int {
    kIdsMemoryFormat = 102,
    kIdsVersionMismatch = 106,
};

}  // namespace quendal
