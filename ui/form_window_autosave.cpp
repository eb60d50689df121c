// The form window's autosave: the controls as they stand, kept a few seconds after each change
// in the user's state folder, and offered back at the next start after a crash, a kill or a
// power cut.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "form/form_fields.h"
#include "platform/exe_path.h"
#include "platform/file_error.h"
#include "platform/state_folder.h"
#include "ui/autosave_text.h"
#include "ui/desktop_prompts.h"
#include "ui/form_window.h"
#include "ui/native_path.h"
#include "ui/widget_text.h"

namespace quendal {
namespace {

// Long enough not to write on every key, short enough that little typing is ever lost.
constexpr int kAutosaveDelayMs = 2000;

}  // namespace

void FormWindow::connectAutosave() {
    autosaveTimer_.setSingleShot(true);
    autosaveTimer_.setInterval(kAutosaveDelayMs);
    connect(&autosaveTimer_, &QTimer::timeout, this, &FormWindow::keepAutosave);
    for (const FormField& f : FormFields()) {
        QWidget* control = fieldWidget(f.field);
        if (auto* line = qobject_cast<QLineEdit*>(control))
            connect(line, &QLineEdit::textChanged, this, &FormWindow::fieldEdited);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
            connect(text, &QPlainTextEdit::textChanged, this, &FormWindow::fieldEdited);
        else if (auto* box = qobject_cast<QCheckBox*>(control))
            connect(box, &QCheckBox::toggled, this, &FormWindow::fieldEdited);
        else if (auto* list = qobject_cast<QComboBox*>(control))
            connect(list, &QComboBox::currentIndexChanged, this, &FormWindow::fieldEdited);
    }
    for (auto* kind : {newKind_, changeKind_})
        connect(kind, &QRadioButton::toggled, this, &FormWindow::fieldEdited);
}

void FormWindow::fieldEdited() {
    // What the window itself puts into the fields (New, Open) is no edit.
    if (quiet_ != 0 || document_.state() == DocState::None) return;
    // Not restarted by each key: steady typing is kept every few seconds all the same.
    if (!autosaveTimer_.isActive()) autosaveTimer_.start();
}

QByteArray FormWindow::autosaveBytes() const {
    QJsonObject fields;
    for (const FormField& f : FormFields()) {
        QWidget* control = fieldWidget(f.field);
        if (f.kind == FieldKind::Kind) {
            fields[QString::fromUtf8(f.key)] = changeKind_->isChecked() ? 2 : 1;
        } else if (f.kind == FieldKind::Flag) {
            fields[QString::fromUtf8(f.key)] = static_cast<QCheckBox*>(control)->isChecked();
        } else if (IsLaterSlot(f)) {
            continue;
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            fields[QString::fromUtf8(f.key)] = list->currentIndex();
        } else {
            // As typed, whether or not CP932 holds it or it fits: nothing typed is lost.
            fields[QString::fromUtf8(f.key)] = WidgetText(control);
        }
    }
    return AutosaveText({document_.path(), QDateTime::currentDateTime(), fields});
}

void FormWindow::keepAutosave() {
    autosaveTimer_.stop();
    if (document_.state() == DocState::None) return;
    std::string folder = autosave_.kept() ? FolderOf(autosave_.path()) : std::string();
    if (folder.empty()) {
        const StateFolder state = OpenUserStateFolder();
        if (!state.refused.empty()) return tellAutosaveOff(state.refused);
        folder = state.path;
    }
    try {
        autosave_.Keep(folder, autosaveBytes().toStdString());
    } catch (const FileError& e) {
        // A full disk, a folder made read-only: the form on screen is still there to be saved.
        tellAutosaveOff(e.what());
    }
}

void FormWindow::tellAutosaveOff(const std::string& why) {
    if (autosaveOffTold_) return;
    autosaveOffTold_ = true;
    std::fprintf(stderr, "%s: autosave is off, unsaved typing is not kept: %s\n",
                 ExecutableBaseName().c_str(), why.c_str());
    CurrentPrompts().ShowMessageBox(this,
                                    tr("自動保存ができないため、保存していない入力は残りません。ﾌｫｰ"
                                       "ﾑはこまめに保存してください。"
                                       "\n(%1)")
                                        .arg(QString::fromLocal8Bit(why.c_str())),
                                    caption(), MessageIcon::Warning, MessageButtons::Ok);
}

void FormWindow::dropAutosave() {
    autosaveTimer_.stop();
    autosave_.Remove();
}

bool FormWindow::restoreAutosave(const QByteArray& bytes) {
    const std::optional<AutosaveContent> content = ReadAutosaveText(bytes);
    if (!content) return false;
    const QJsonObject& fields = content->fields;
    document_.Restore(content->path);
    ++quiet_;
    clearFields();
    enableFields(true);
    for (const FormField& f : FormFields()) {
        const QJsonValue value = fields.value(QString::fromUtf8(f.key));
        QWidget* control = fieldWidget(f.field);
        if (value.isUndefined() || IsLaterSlot(f)) continue;
        if (f.kind == FieldKind::Kind) {
            (value.toInt() == 2 ? changeKind_ : newKind_)->setChecked(true);
        } else if (f.kind == FieldKind::Flag) {
            static_cast<QCheckBox*>(control)->setChecked(value.toBool());
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            list->setCurrentIndex(value.toInt());
        } else {
            SetWidgetText(control, value.toString());
        }
    }
    enableFields(true);
    // Where New puts it: typing goes on where it most likely stopped.
    fieldWidget(Field::Name)->setFocus(Qt::OtherFocusReason);
    --quiet_;
    // A recovered form differs from any file until it is saved.
    baseline_.clear();
    updateTitle();
    return true;
}

void FormWindow::offerLeftAutosaves() {
    const StateFolder state = OpenUserStateFolder();
    if (!state.refused.empty()) return tellAutosaveOff(state.refused);
    const std::vector<std::string> left = LeftAutosaves(state.path);
    std::vector<std::string> setAside;
    // The newest first: it holds the latest typing.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        AutosaveFile found;
        std::string bytes;
        const AutosaveFile::Adopted adopted = found.Adopt(*it, bytes);
        if (adopted == AutosaveFile::Adopted::Gone) continue;
        const std::optional<AutosaveContent> content =
            adopted == AutosaveFile::Adopted::Read
                ? ReadAutosaveText(QByteArray::fromStdString(bytes))
                : std::nullopt;
        if (!content) {
            // Cut short, of a newer format, no autosave: kept for the person, offered no more.
            if (std::string aside = found.SetAside(); !aside.empty()) setAside.push_back(aside);
            continue;
        }
        const std::string& path = content->path;
        const QDateTime& kept = content->kept;
        const QString what = path.empty() ? tr("新規申請ﾌｫｰﾑ") : ShownPath(path);
        const QString text =
            tr("前回、保存しないまま終わった申請ﾌｫｰﾑがあります。\n%1\n(%2 の内容)\n\n"
               "復元しますか？ 破棄すると、この内容は失われます。")
                .arg(what, kept.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        const MessageResult answer = CurrentPrompts().ShowMessageBox(
            this, text, caption(), MessageIcon::Question, MessageButtons::RestoreDiscard);
        if (answer == MessageResult::Yes && restoreAutosave(QByteArray::fromStdString(bytes))) {
            // Kept on as this window's own, until the form is saved or given up.
            autosave_ = std::move(found);
            break;
        }
        if (answer == MessageResult::No) found.Remove();
        // Closed without an answer: left for the next start.
    }
    if (setAside.empty()) return;
    QStringList where;
    for (const std::string& aside : setAside) where << ShownPath(aside);
    CurrentPrompts().ShowMessageBox(
        this,
        tr("前回の自動保存ﾌｧｲﾙに読めないものがありました。消さずに次の場所へ移してあります。\n%1")
            .arg(where.join(QLatin1Char('\n'))),
        caption(), MessageIcon::Information, MessageButtons::Ok);
}

}  // namespace quendal
