// Every required item of the form window filled, with no private conflict: the form the window
// tests convert, save and send.
#pragma once

#include <QComboBox>
#include <QString>

#include "ui/form_window.h"
#include "ui/widget_text.h"

namespace quendal::testing {

inline void FillValidForm(FormWindow& dlg) {
    const auto set = [&](Field field, const char* utf8) {
        SetWidgetText(dlg.fieldWidget(field), QString::fromUtf8(utf8));
    };
    set(Field::Name, "見本 太郎");
    set(Field::NameReading, "みほん たろう");
    set(Field::Handle1, "mihon");
    set(Field::Mail1, "taro@example.jp");
    set(Field::Url1, "https://example.jp/~mihon/");
    set(Field::PostalCode, "1000001");
    qobject_cast<QComboBox*>(dlg.fieldWidget(Field::Prefecture))->setCurrentIndex(13);
    set(Field::City, "千代田区");
    set(Field::Street, "千代田1-1");
    set(Field::Phone, "03-0000-0000");
}

}  // namespace quendal::testing
