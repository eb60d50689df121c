// The form window's fields and its record: clearing, enabling, copying either way, and
// whether the fields differ from what the form was begun, opened or saved with.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "form/form_fields.h"
#include "ui/desktop_prompts.h"
#include "ui/error_box.h"
#include "ui/form_window.h"
#include "ui/widget_text.h"

namespace quendal {

// A field whose text the record cannot take: a character CP932 cannot hold, or more bytes than
// the field holds.
struct UnstorableText {
    Field field = Field::Kind;
    QString label;                  // the item's name as its label gives it
    QString character;              // the character CP932 cannot hold; empty for a text too long
    bool controlCharacter = false;  // `character` is a control character, which no field holds
    size_t limit = 0;  // for a text too long: the bytes its field holds, and the text's own
    size_t size = 0;
    int position = 0;  // the part to select, in the widget's own characters
    int length = 0;
};

QStringList FormWindow::fieldState() const {
    QStringList state;
    for (const FormField& f : FormFields()) {
        QWidget* control = fieldWidget(f.field);
        if (f.kind == FieldKind::Kind)
            state << (newKind_->isChecked() ? QStringLiteral("new") : QStringLiteral("change"));
        else if (auto* box = qobject_cast<const QCheckBox*>(control))
            state << (box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (auto* list = qobject_cast<const QComboBox*>(control))
            state << QString::number(list->currentIndex());
        else if (!IsLaterSlot(f))
            state << WidgetText(control);
    }
    return state;
}

void FormWindow::takeBaseline() { baseline_ = fieldState(); }

void FormWindow::fieldChanged() {
    if (quiet_ != 0 || document_.state() == DocState::None) return;
    document_.SetModified(fieldState() != baseline_);
    updateTitle();
}

void FormWindow::clearFields() {
    quietly([this] {
        for (const FormField& f : FormFields()) {
            QWidget* control = fieldWidget(f.field);
            if (f.kind == FieldKind::Kind) {
                newKind_->setChecked(true);
            } else if (f.kind == FieldKind::Flag) {
                static_cast<QCheckBox*>(control)->setChecked(false);
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                list->setCurrentIndex(0);
            } else {
                SetWidgetText(control, QString());
            }
        }
    });
}

void FormWindow::enableFields(bool on) {
    quietly([this, on] {
        for (QWidget* widget : fields_) widget->setEnabled(on);
        if (on) fieldWidget(Field::AuthorNumber)->setEnabled(!newKind_->isChecked());
    });
}

namespace {
// Where the first `prefix` bytes of a control's CP932 text end, in the widget's characters
// (a multi-line edit holds each CR LF as one LF).
int WidgetPosition(std::string_view prefix) {
    QString shown = ToWidgetLineBreaks(FromCp932(prefix));
    if (shown.endsWith(QLatin1Char('\r'))) shown.chop(1);  // a line break cut after its CR
    return static_cast<int>(shown.size());
}

int WidgetLength(const QWidget* control) {
    auto* multiLine = qobject_cast<const QPlainTextEdit*>(control);
    return static_cast<int>(multiLine ? multiLine->toPlainText().size()
                                      : WidgetText(control).size());
}
}  // namespace

bool FormWindow::storeFields(UnstorableText* failure) {
    // Every text is converted before any is stored, so that a refusal leaves the record whole.
    const auto fields = FormFields();
    std::vector<std::string> texts(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const FormField& f = fields[i];
        QWidget* control = fieldWidget(f.field);
        if (!IsText(f) || IsLaterSlot(f) || qobject_cast<QComboBox*>(control)) continue;
        std::optional<std::string> bytes = ToCp932(WidgetText(control));
        if (!bytes) {
            if (failure) {
                // Found again in the text as the widget holds it (LF breaks), for its position.
                auto* multiLine = qobject_cast<QPlainTextEdit*>(control);
                const QString shown = multiLine ? multiLine->toPlainText() : WidgetText(control);
                Cp932Failure why;
                ToCp932(shown, &why);
                const QByteArray before = shown.toUtf8().left(static_cast<qsizetype>(why.offset));
                failure->field = f.field;
                failure->label = QString::fromUtf8(f.label);
                failure->character = QString::fromStdString(why.utf8);
                failure->position = static_cast<int>(QString::fromUtf8(before).size());
                failure->length = static_cast<int>(failure->character.size());
            }
            return false;
        }
        if (FindControlCharacter(f, *bytes) != std::string_view::npos) {
            if (failure) {
                auto* multiLine = qobject_cast<QPlainTextEdit*>(control);
                const QString shown = multiLine ? multiLine->toPlainText() : WidgetText(control);
                int at = 0;
                while (at < shown.size() &&
                       !(shown[at].unicode() < 0x80 &&
                         IsControlByte(static_cast<unsigned char>(shown[at].unicode())) &&
                         !ControlAllowed(f, static_cast<unsigned char>(shown[at].unicode()))))
                    ++at;
                failure->field = f.field;
                failure->label = QString::fromUtf8(f.label);
                failure->character = shown.mid(at, 1);
                failure->controlCharacter = true;
                failure->position = at;
                failure->length = 1;
            }
            return false;
        }
        if (bytes->size() > TextLimit(f)) {
            if (failure) {
                failure->field = f.field;
                failure->label = QString::fromUtf8(f.label);
                failure->limit = TextLimit(f);
                failure->size = bytes->size();
                failure->position = WidgetPosition(Cp932Prefix(*bytes, TextLimit(f)));
                failure->length = WidgetLength(control) - failure->position;
            }
            return false;
        }
        texts[i] = std::move(*bytes);
    }

    // The version the template gives, byte for byte: the label holds it only as Unicode.
    document_.StampVersion();
    FormRecord& record = document_.record();
    for (size_t i = 0; i < fields.size(); ++i) {
        const FormField& f = fields[i];
        QWidget* control = fieldWidget(f.field);
        if (f.kind == FieldKind::Kind) {
            SetInt(record, f,
                   static_cast<int32_t>(newKind_->isChecked() ? FormKind::New : FormKind::Change));
        } else if (f.kind == FieldKind::Flag) {
            SetInt(record, f, static_cast<QCheckBox*>(control)->isChecked() ? 1 : 0);
        } else if (IsLaterSlot(f)) {
            // Their text now stands in the first slot; kept, it would reach the submission twice.
            std::memset(FieldBytes(record, f), 0, f.width);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            const int index = list->currentIndex();
            const std::string& entry = index >= 0 && index < static_cast<int>(kPrefectures.size())
                                           ? kPrefectures[static_cast<size_t>(index)]
                                           : kPrefectures[0];
            StoreText(FieldBytes(record, f), f.width, entry);
        } else {
            StoreText(FieldBytes(record, f), f.width, texts[i]);
        }
    }
    return true;
}

void FormWindow::recordToFields() {
    quietly([this] {
        const FormRecord& record = document_.record();
        const auto fields = FormFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            const FormField& f = fields[i];
            QWidget* control = fieldWidget(f.field);
            if (f.kind == FieldKind::Kind) {
                if (IsNewRegistration(static_cast<FormKind>(IntOf(record, f))))
                    newKind_->setChecked(true);
                else
                    changeKind_->setChecked(true);
            } else if (f.kind == FieldKind::Flag) {
                static_cast<QCheckBox*>(control)->setChecked(IntOf(record, f) != 0);
            } else if (IsLaterSlot(f)) {
                continue;
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                // The first entry from the top that begins with the text, in any case.
                const QString text = FromCp932(TextOf(record, f));
                const int index = text.isEmpty() ? 0 : list->findText(text, Qt::MatchStartsWith);
                if (index >= 0) list->setCurrentIndex(index);
            } else {
                // A widget that shows several slots shows them joined.
                std::string joined(TextOf(record, f));
                for (size_t j = i + 1; j < fields.size() && IsLaterSlot(fields[j]); ++j)
                    joined += TextOf(record, fields[j]);
                SetWidgetTextCp932(control, joined);
            }
        }
    });
}

void FormWindow::connectFields() {
    auto* kind = new QButtonGroup(this);
    for (QRadioButton* button : {newKind_, changeKind_}) {
        kind->addButton(button);
        // The author number is asked for a change only.
        connect(button, &QRadioButton::clicked, this, [this] { enableFields(true); });
        connect(button, &QRadioButton::toggled, this, &FormWindow::fieldChanged);
    }
    for (const FormField& f : FormFields()) {
        QWidget* control = fieldWidget(f.field);
        if (auto* box = qobject_cast<QCheckBox*>(control))
            connect(box, &QCheckBox::toggled, this, &FormWindow::fieldChanged);
        else if (auto* list = qobject_cast<QComboBox*>(control))
            connect(list, &QComboBox::currentIndexChanged, this, &FormWindow::fieldChanged);
        else if (auto* line = qobject_cast<QLineEdit*>(control))
            connect(line, &QLineEdit::textChanged, this, &FormWindow::fieldChanged);
        else if (auto* multiLine = qobject_cast<QPlainTextEdit*>(control);
                 multiLine && !IsLaterSlot(f))
            connect(multiLine, &QPlainTextEdit::textChanged, this, &FormWindow::fieldChanged);
    }
}

void FormWindow::nameFields() {
    // Each box is named with its item: eight boxes all called 非公開 tell nothing.
    const char* fieldLabel = nullptr;
    for (const FormField& f : FormFields()) {
        QWidget* control = fieldWidget(f.field);
        if (IsText(f) && !IsLaterSlot(f)) {
            fieldLabel = f.label;
            control->setAccessibleName(QString::fromUtf8(f.label));
        } else if (auto* box = qobject_cast<QCheckBox*>(control); box && fieldLabel) {
            box->setAccessibleName(
                QStringLiteral("%1 %2").arg(QString::fromUtf8(fieldLabel), box->text()));
        }
    }
}

bool FormWindow::gatherForCommand() {
    UnstorableText failure;
    if (storeFields(&failure)) return true;
    // Built in Unicode: the character may have no CP932 form.
    const QString text =
        failure.character.isEmpty()
            ? tr("「%1」に入るのは %2 バイトまでです（Shift_JIS で数え、全角文字は "
                 "2 バイト）。\n今は %3 バイトあります。短くしてください。")
                  .arg(failure.label)
                  .arg(failure.limit)
                  .arg(failure.size)
        : failure.controlCharacter
            // The character itself shows as nothing, or worse: its code alone names it.
            ? tr("「%1」に使えない制御文字(%2)が含まれています。\n"
                 "取り除いてください。")
                  .arg(failure.label, CodePoints(failure.character))
            : tr("「%1」に Shift_JIS で表せない文字「%2」(%3)が含まれています。\n"
                 "別の文字に置き換えてください。")
                  .arg(failure.label, failure.character, CodePoints(failure.character));
    ShowWarning(this, text);
    focusField(failure.field);
    QWidget* control = fieldWidget(failure.field);
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setSelection(failure.position, failure.length);
    } else if (auto* multiLine = qobject_cast<QPlainTextEdit*>(control)) {
        QTextCursor cursor = multiLine->textCursor();
        cursor.setPosition(failure.position);
        cursor.setPosition(failure.position + failure.length, QTextCursor::KeepAnchor);
        multiLine->setTextCursor(cursor);
    }
    return false;
}

}  // namespace quendal
