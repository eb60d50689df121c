#include "ui/about_dlg.h"

#include <QLabel>
#include <QPalette>
#include <cstdio>

#include "platform/memory_status.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/version_info.h"
#include "ui/app_resources.h"
#include "ui/desktop_prompts.h"
#include "ui/readable_colour.h"
#include "ui/static_label.h"
#include "ui/widget_text.h"

namespace quendal {

CAboutDlg::CAboutDlg(QWidget* parent)
    : CTemplateDialog(kAboutDialogId, KeyFilter::SwallowEnterAndEscape, parent) {
    homePageLink = itemAs<QLabel>(kAboutHomePageLink);
    mailLink = itemAs<QLabel>(kAboutMailLink);
    for (QLabel* link : {homePageLink, mailLink}) {
        connect(static_cast<CStaticLabel*>(link), &CStaticLabel::clicked, this,
                [this, link] { OnLinkClicked(link); });
    }
}

std::string CAboutDlg::FormatVersionLine(const std::string& productName,
                                         const std::string& productVersion) {
    return productName + " Version " + productVersion;
}

std::string CAboutDlg::FormatMemoryLine(uint64_t totalBytes) {
    // The table's format is "%lu KB"; unsigned long holds 64 bits here.
    char text[64];
    std::snprintf(text, sizeof text, LoadResourceString(kIdsMemoryFormat).c_str(),
                  static_cast<unsigned long>(totalBytes >> 10));
    return text;
}

void CAboutDlg::OnInitDialog() {
    linkFont = font();
    linkFont.setUnderline(true);
    for (QLabel* link : {homePageLink, mailLink}) {
        link->setFont(linkFont);
        QPalette palette = link->palette();
        // The theme's own link colour (a fixed blue vanishes on a dark background), brought
        // nearer the text colour where the theme's falls short of a readable contrast.
        palette.setColor(QPalette::WindowText,
                         ReadableOn(palette.color(QPalette::Link), palette.color(QPalette::Window),
                                    palette.color(QPalette::WindowText)));
        link->setPalette(palette);
    }
    handCursor = HandCursor();
    homePageLink->setCursor(handCursor);
    mailLink->setCursor(handCursor);

    const ProgramVersion& version = OwnVersion();
    versionText = FormatVersionLine(version.productName, version.versionText);
    rightsText = version.rights;
    SetWidgetTextCp932(item(kAboutVersionText), versionText);
    SetWidgetTextCp932(item(kAboutRightsText), rightsText);

    SetWidgetTextCp932(item(kAboutMemoryText), FormatMemoryLine(TotalPhysicalMemory()));
}

void CAboutDlg::OnLinkClicked(const QLabel* link) {
    // The link's current text is what opens: a changed template text changes the target.
    CurrentPrompts().OpenUrl(WidgetText(link));
}

}  // namespace quendal
