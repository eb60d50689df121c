// Every required item of the form window filled, with no private conflict: the form the window
// tests convert, save and send.
#pragma once

#include <QComboBox>
#include <QString>

#include "res/resource_ids.h"
#include "ui/form_dlg.h"
#include "ui/widget_text.h"

namespace quendal::testing {

inline void FillValidForm(CFormDlg& dlg) {
    const auto set = [&](int id, const char* utf8) {
        SetWidgetText(dlg.item(id), QString::fromUtf8(utf8));
    };
    set(kFormName, "見本 太郎");
    set(kFormNameReading, "みほん たろう");
    set(kFormHandle1, "mihon");
    set(kFormMail1, "taro@example.jp");
    set(kFormUrl1, "https://example.jp/~mihon/");
    set(kFormPostalCode, "1000001");
    dlg.itemAs<QComboBox>(kFormPrefecture)->setCurrentIndex(13);
    set(kFormCity, "千代田区");
    set(kFormStreet, "千代田1-1");
    set(kFormPhone, "03-0000-0000");
}

}  // namespace quendal::testing
