// The form window's widgets and their places: the field each widget shows, the menu bar, and
// the window's fit to its screen. A new field gets its widget here and nowhere else in ui/.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/form_window.h"

namespace quendal {
namespace {

// Some styles open a drop-down list as a column over the whole screen, centred on the current
// entry; the prefectures drop below their box.
class DropBelowStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// What a window manager's frame may take, its title bar above all, until it says what it takes.
constexpr QSize kFrameAllowance(16, 48);

// The prefectures shown at once when the list drops; the rest scroll.
constexpr int kVisiblePrefectures = 20;

QLabel* Label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// As wide as `columns` full-width characters of its font: the free texts keep the widths a
// person knows.
int Columns(const QWidget* widget, double columns) {
    return static_cast<int>(columns * widget->fontMetrics().horizontalAdvance(QChar(0x3042)));
}

// The widest of `characters` in the edit's font, `count` times: a value of that length shows
// whole whatever its characters.
QString Widest(const QLineEdit* edit, const QString& characters, int count) {
    QChar widest = characters.front();
    for (QChar c : characters) {
        if (edit->fontMetrics().horizontalAdvance(c) >
            edit->fontMetrics().horizontalAdvance(widest))
            widest = c;
    }
    return QString(count, widest);
}

// The width at which `edit` shows `text` whole, its cursor after the last character included.
int WidthFor(QLineEdit* edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.features = QStyleOptionFrame::None;
    const QMargins textMargins = edit->textMargins();
    // QLineEdit keeps two pixels on either side of its text, and the cursor takes one more.
    const int inner = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 1 + textMargins.left() +
                      textMargins.right();
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit->sizeHint().height()),
                           edit)
        .width();
}

// Values of a fixed shape: each is wide enough for its longest value in its widest characters.
struct ShapedField {
    Field field;
    const char* characters;  // what a value is made of
    int longest;             // characters in the longest value
    double columns;          // the width a person knows, where that is wider
};
constexpr ShapedField kShapedFields[] = {
    {Field::AuthorNumber, "PA0123456789", 8, 0},
    {Field::PostalCode, "0123456789-", 8, 0},
    {Field::Phone, "0123456789-", 15, 11},
};

}  // namespace

void FormWindow::buildForm() {
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("formArea"));

    // Created in the order Tab walks them; the layouts below only place them.
    auto* kind = new QWidget(body_);
    newKind_ = new QRadioButton(tr("新規"), kind);
    changeKind_ = new QRadioButton(tr("変更"), kind);
    newKind_->setObjectName(QStringLiteral("newKind"));
    changeKind_->setObjectName(QStringLiteral("changeKind"));
    kind->setFocusProxy(newKind_);
    auto* kindRow = new QHBoxLayout(kind);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->addWidget(newKind_);
    kindRow->addWidget(changeKind_);
    fields_[static_cast<size_t>(Field::Kind)] = kind;

    for (const FormField& f : FormFields()) {
        QWidget*& widget = fields_[static_cast<size_t>(f.field)];
        if (widget) continue;  // the kind, and the comment's later slots
        if (f.kind == FieldKind::Flag) {
            widget = new QCheckBox(tr("非公開"), body_);
        } else if (f.field == Field::Prefecture) {
            auto* list = new QComboBox(body_);
            auto* style = new DropBelowStyle;
            style->setParent(list);
            list->setStyle(style);
            list->setMaxVisibleItems(kVisiblePrefectures);
            widget = list;
        } else if (f.kind == FieldKind::CommentSlot) {
            auto* comment = new QPlainTextEdit(body_);
            comment->setTabChangesFocus(true);
            comment->setLineWrapMode(QPlainTextEdit::NoWrap);
            comment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            widget = comment;
        } else {
            widget = new QLineEdit(body_);
        }
        widget->setObjectName(QString::fromUtf8(f.key));
        widget->setFocusPolicy(Qt::StrongFocus);
    }
    auto field = [this](Field f) { return fields_[static_cast<size_t>(f)]; };

    // The free texts at the widths a person knows; the shaped ones fit their longest value.
    const struct {
        Field field;
        double columns;
    } widths[] = {
        {Field::Name, 13},  {Field::NameReading, 13}, {Field::Handle1, 13},    {Field::Handle2, 13},
        {Field::Mail1, 23}, {Field::Mail2, 23},       {Field::Url1, 23},       {Field::Url2, 23},
        {Field::City, 8},   {Field::Street, 20.5},    {Field::Building, 20.5},
    };
    for (const auto& w : widths) field(w.field)->setFixedWidth(Columns(body_, w.columns));
    for (const ShapedField& s : kShapedFields) {
        auto* edit = static_cast<QLineEdit*>(field(s.field));
        const int fit = WidthFor(edit, Widest(edit, QString::fromLatin1(s.characters), s.longest));
        edit->setFixedWidth(std::max(fit, Columns(edit, s.columns)));
    }
    auto* comment = static_cast<QPlainTextEdit*>(field(Field::Comment));
    // Three lines, as the comment holds.
    comment->setFixedHeight(3 * comment->fontMetrics().lineSpacing() +
                            2 * static_cast<int>(comment->document()->documentMargin()) +
                            2 * comment->frameWidth());

    // A label names the widget below it to a screen reader.
    auto labelled = [this](const QString& text, QWidget* widget) {
        QLabel* label = Label(text, body_);
        label->setBuddy(widget);
        return label;
    };
    // A label with the widgets it names below it, each 非公開 box beside its field.
    auto group = [&](const QString& text, std::initializer_list<Field> shown) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        column->addWidget(labelled(text, field(*shown.begin())));
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            auto* row = new QHBoxLayout;
            row->addWidget(field(*it));
            if (auto next = it + 1; next != shown.end() && RowOf(*next).kind == FieldKind::Flag) {
                row->addWidget(field(*next));
                ++it;
            }
            row->addStretch();
            column->addLayout(row);
        }
        return column;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(9);
    left->addLayout(
        group(tr("*ライブラリ作者番号PA?????\?(新規作者の場合は不要)"), {Field::AuthorNumber}));
    left->addLayout(group(tr("*名前"), {Field::Name, Field::NameHidden}));
    left->addLayout(group(tr("*名前(よみ)"), {Field::NameReading, Field::NameReadingHidden}));
    left->addLayout(group(tr("ハンドル"), {Field::Handle1, Field::Handle1Hidden, Field::Handle2,
                                           Field::Handle2Hidden}));
    left->addLayout(group(tr("*メールアドレス"),
                          {Field::Mail1, Field::Mail1Hidden, Field::Mail2, Field::Mail2Hidden}));
    left->addLayout(group(tr("*ホームページアドレス（URL）"),
                          {Field::Url1, Field::Url1Hidden, Field::Url2, Field::Url2Hidden}));
    left->addStretch();

    auto* address = new QHBoxLayout;
    address->setSpacing(12);
    address->addLayout(group(tr("*郵便番号"), {Field::PostalCode}));
    address->addLayout(group(tr("*都道府県"), {Field::Prefecture}));
    address->addLayout(group(tr("*市区町村"), {Field::City}));
    address->addStretch();

    auto* notes = new QGroupBox(tr("注意"), body_);
    auto* noteLines = new QVBoxLayout(notes);
    noteLines->setSpacing(8);
    for (const QString& line :
         {tr("１．*印がついている項目は、必須入力です。"),
          tr("２．名前とハンドルは、両方とも非公開には出来ません。"),
          tr("３．メールアドレスは、返送先を先頭に記入して下さい。"),
          tr("４．Zovaroの仕様に準拠していますが、確実というわけで\n　　はありません。")})
        noteLines->addWidget(Label(line, notes));
    noteLines->addStretch();

    auto* right = new QVBoxLayout;
    right->setSpacing(9);
    right->addLayout(address);
    right->addLayout(group(tr("*町名番地"), {Field::Street}));
    right->addLayout(group(tr("建物名"), {Field::Building}));
    right->addLayout(group(tr("*電話番号"), {Field::Phone}));
    right->addSpacing(12);
    right->addWidget(notes, 1);

    auto* divider = new QFrame(body_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addLayout(left);
    columns->addWidget(divider);
    columns->addLayout(right, 1);

    versionLabel_ = Label(QString(), body_);
    versionLabel_->setObjectName(QStringLiteral("formVersion"));
    auto* header = new QHBoxLayout;
    header->addWidget(kind, 0, Qt::AlignBottom);
    header->addStretch();
    header->addWidget(Label(tr("登録ﾌｫｰﾑ ："), body_), 0, Qt::AlignTop);
    header->addWidget(versionLabel_, 0, Qt::AlignTop);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(18, 6, 18, 12);
    content->setSpacing(12);
    content->addLayout(header);
    content->addLayout(columns);
    auto* commentGroup = new QVBoxLayout;
    commentGroup->setSpacing(3);
    commentGroup->addWidget(labelled(tr("作者からの一言(250バイト,3行以内)"), comment));
    commentGroup->addWidget(comment);
    content->addLayout(commentGroup);

    // The rule under the menu bar runs from edge to edge.
    auto* rule = new QFrame(body_);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setFixedHeight(2);
    auto* outer = new QVBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(rule);
    outer->addLayout(content);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    for (QWidget* widget : fields_) widget->installEventFilter(this);
    newKind_->installEventFilter(this);
    changeKind_->installEventFilter(this);
    setCentralWidget(body_);
}

QWidget* FormWindow::fieldWidget(Field field) const { return fields_[static_cast<size_t>(field)]; }

std::optional<Field> FormWindow::fieldOf(const QWidget* widget) const {
    if (widget == newKind_ || widget == changeKind_) return Field::Kind;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == widget) return static_cast<Field>(i);
    }
    return std::nullopt;
}

void FormWindow::createMenus() {
    // The keys the desktop gives these commands, shown beside the entries; where the platform
    // names none (Save As and Quit have no standard key on some), the usual ones.
    auto add = [](QMenu* menu, const char* name, const QString& text,
                  std::optional<QKeySequence::StandardKey> key, const char* usual) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        if (key) {
            QList<QKeySequence> keys = QKeySequence::keyBindings(*key);
            if (keys.isEmpty()) keys << QKeySequence(QString::fromLatin1(usual));
            action->setShortcuts(keys);
        }
        return action;
    };
    const std::optional<QKeySequence::StandardKey> none;

    QMenu* file = menuBar()->addMenu(tr("ﾌｧｲﾙ(&F)"));
    connect(add(file, "actionNew", tr("新規作成(&N)"), QKeySequence::New, "Ctrl+N"),
            &QAction::triggered, this, &FormWindow::newForm);
    connect(add(file, "actionOpen", tr("開く(&O)"), QKeySequence::Open, "Ctrl+O"),
            &QAction::triggered, this, &FormWindow::openForm);
    file->addSeparator();
    connect(add(file, "actionSave", tr("保存(&S)"), QKeySequence::Save, "Ctrl+S"),
            &QAction::triggered, this, &FormWindow::saveForm);
    connect(
        add(file, "actionSaveAs", tr("名前を付けて保存(&A)"), QKeySequence::SaveAs, "Ctrl+Shift+S"),
        &QAction::triggered, this, &FormWindow::saveFormAs);
    file->addSeparator();
    connect(add(file, "actionPickTemplate", tr("ﾃﾝﾌﾟﾚｰﾄの指定(&T)..."), none, nullptr),
            &QAction::triggered, this, &FormWindow::pickTemplate);
    file->addSeparator();
    // The same road as the close box, prompt included.
    connect(add(file, "actionQuit", tr("終了(&X)"), QKeySequence::Quit, "Ctrl+Q"),
            &QAction::triggered, this, &QWidget::close);

    QMenu* tools = menuBar()->addMenu(tr("ﾂｰﾙ(&T)"));
    connect(add(tools, "actionConvert", tr("Zovaro変換(&C)"), none, nullptr), &QAction::triggered,
            this, &FormWindow::convert);
    tools->addSeparator();
    connect(add(tools, "actionMailSettings", tr("ﾒｰﾙ設定(&M)..."), none, nullptr),
            &QAction::triggered, this, &FormWindow::showMailSettings);
    connect(add(tools, "actionSentHistory", tr("送信履歴(&R)..."), none, nullptr),
            &QAction::triggered, this, &FormWindow::showSentHistory);

    QMenu* help = menuBar()->addMenu(tr("ﾍﾙﾌﾟ(&H)"));
    connect(add(help, "actionHelp", tr("ﾍﾙﾌﾟ(&H)"), QKeySequence::HelpContents, "F1"),
            &QAction::triggered, this, &FormWindow::showHelp);
    help->addSeparator();
    connect(add(help, "actionAbout", tr("ﾊﾞｰｼﾞｮﾝ情報(&A)"), none, nullptr), &QAction::triggered,
            this, &FormWindow::showAbout);
}

// A window larger than its screen shows the form in a scroll area that fits, below the menu
// bar, which stays in view.
void FormWindow::fitToScreen() {
    QScreen* where = screen();
    if (!where || fitting_) return;
    fitting_ = true;
    const int top = menuBar()->sizeHint().height();
    // Once the window is shown, the window manager has said what its frame takes.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize();
    frameKnown_ = frame.width() > 0 || frame.height() > 0;
    const QSize extra = frameKnown_ ? frame : kFrameAllowance;
    const QRect available = where->availableGeometry();
    const QSize room = available.size() - extra - QSize(0, top);
    const QSize need = body_->sizeHint();

    QSize shown = need;
    if (need.width() > room.width() || need.height() > room.height()) {
        // A scroll bar along one side takes its room from the other.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        shown = need.boundedTo(room);
        if (need.height() > room.height())
            shown.setWidth(std::min(need.width() + bar, room.width()));
        if (need.width() > room.width())
            shown.setHeight(std::min(need.height() + bar, room.height()));
        shown = shown.expandedTo(QSize(1, 1));
        if (!scroll_) {
            QWidget* focused = focusWidget();
            takeCentralWidget();
            scroll_ = new QScrollArea;
            scroll_->setObjectName(QStringLiteral("screenFit"));
            scroll_->setFrameShape(QFrame::NoFrame);
            // The fields keep their tab order; the area itself is no stop on it.
            scroll_->setFocusPolicy(Qt::NoFocus);
            scroll_->setWidget(body_);
            setCentralWidget(scroll_);
            if (focused) focused->setFocus(Qt::OtherFocusReason);
        }
    }
    if (scroll_ && shown == need) {
        // The frame proved smaller than allowed for: the form shows whole.
        QWidget* focused = focusWidget();
        scroll_->takeWidget();
        takeCentralWidget();
        delete scroll_;
        scroll_ = nullptr;
        setCentralWidget(body_);
        if (focused) focused->setFocus(Qt::OtherFocusReason);
    }
    setFixedSize(shown.width(), shown.height() + top);

    // Placed here, before the window exists, a window as tall as the screen keeps its title
    // bar on the screen.
    if (!isVisible() && !testAttribute(Qt::WA_Moved) &&
        height() + 2 * kFrameAllowance.height() > available.height()) {
        const QSize outer = size() + kFrameAllowance;
        move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
             available.y() + std::max(0, (available.height() - outer.height()) / 2));
    }
    // A window the manager placed partly off the screen comes back onto it, once.
    if (frameKnown_) {
        const QRect outer = frameGeometry();
        const int x = std::clamp(outer.x(), available.left(),
                                 std::max(available.left(), available.right() + 1 - outer.width()));
        const int y =
            std::clamp(outer.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height()));
        if (x != outer.x() || y != outer.y()) move(x, y);
    }
    fitting_ = false;
}

void FormWindow::bringIntoView(QWidget* widget) {
    if (!scroll_ || !body_->isAncestorOf(widget)) return;
    // The whole widget, not only its text cursor as QScrollArea::ensureWidgetVisible would; one
    // larger than the view shows its top left corner.
    const QRect place(widget->mapTo(body_, QPoint(0, 0)), widget->size());
    const int margin = fontMetrics().height() / 2;
    scroll_->ensureVisible(place.right(), place.bottom(), margin, margin);
    scroll_->ensureVisible(place.left(), place.top(), margin, margin);
}

// A window manager frames a new window a moment after it is shown; no event tells when Qt has
// heard what the frame takes.
void FormWindow::awaitFrame(int triesLeft) {
    if (!isVisible() || frameKnown_) return;
    if (frameGeometry().size() != size()) {
        fitToScreen();
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(100, this, [this, triesLeft] { awaitFrame(triesLeft - 1); });
}

}  // namespace quendal
