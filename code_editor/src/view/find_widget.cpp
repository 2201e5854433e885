#include "code_editor/src/view/find_widget.h"

#include "code_editor/i18n/strings.g.h"
#include "code_editor/controllers/focus_node.h"
#include "code_editor/menu/context_menu.h"
#include "code_editor/src/menu/editor_icons.h"
#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/view/line_painting.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace code_editor {

namespace {

constexpr int kRowHeight = 40;
constexpr int kFieldWidth = 300;

// The buttons' glyphs: the light theme's grey would vanish on the dark bar.
QColor iconInk(bool dark)
{
    return dark ? QColor(0xD2, 0xD0, 0xCE) : QColor(0x60, 0x5E, 0x5C);
}

QToolButton* iconButton(EditorIcon icon, int size, QWidget* parent, bool dark = false)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(editorIcon(icon, size, iconInk(dark)));
    b->setIconSize(QSize(size, size));
    b->setFixedSize(28, 28);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QFont bodyFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPointSizeF(12 * 0.75); // 12 logical px
    return f;
}

} // namespace

FindWidget::FindWidget(QWidget* parent) : QWidget(parent)
{
    const auto& texts = i18n::t();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // First row: a horizontally scrollable strip and the close button.
    auto* first = new QWidget(this);
    first->setFixedHeight(kRowHeight);
    auto* firstLayout = new QHBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->setSpacing(0);
    strip_ = new QScrollArea(first);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip_->horizontalScrollBar()->setFixedHeight(4);
    strip_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10); // 5 px either side of every element

    findField_ = new QLineEdit(content);
    findField_->setFixedSize(kFieldWidth, kRowHeight - 10);
    findField_->setTextMargins(10 - 2, 5 - 3, 6, 6 - 3);
    historyButton_ = iconButton(EditorIcon::chevronDown, 8, findField_);
    historyButton_->setFixedSize(22, 22);
    historyButton_->move(kFieldWidth - 26, (kRowHeight - 10 - 22) / 2);
    connect(historyButton_, &QToolButton::clicked, this, &FindWidget::showHistory);

    caseBox_ = new QCheckBox(texts.find.caseSensitive, content);
    wordBox_ = new QCheckBox(texts.find.searchWord, content);
    regexBox_ = new QCheckBox(QStringLiteral("regex"), content);
    counter_ = new QLabel(content);
    previous_ = iconButton(EditorIcon::arrowUp, 12, content);
    next_ = iconButton(EditorIcon::arrowDown, 12, content);
    // The badge: an information symbol, a 10-px gap and the text in a box
    // with corners of 5 and 8 px inside, 10 px free left and right.
    badgeBox_ = new QWidget(content);
    badgeBox_->setObjectName(QStringLiteral("badge"));
    badgeBox_->setAttribute(Qt::WA_StyledBackground, true);
    auto* badgeRow = new QHBoxLayout(badgeBox_);
    badgeRow->setContentsMargins(8, 4, 8, 4);
    badgeRow->setSpacing(10);
    badgeIcon_ = new QLabel(badgeBox_);
    badge_ = new QLabel(badgeBox_);
    badgeRow->addWidget(badgeIcon_);
    badgeRow->addWidget(badge_);
    for (QWidget* w : {static_cast<QWidget*>(caseBox_), static_cast<QWidget*>(wordBox_),
                       static_cast<QWidget*>(regexBox_), static_cast<QWidget*>(counter_),
                       static_cast<QWidget*>(badge_)})
        w->setFont(bodyFont(this));
    for (QCheckBox* b : {caseBox_, wordBox_, regexBox_})
        b->setFocusPolicy(Qt::NoFocus);

    row->addSpacing(5);
    row->addWidget(findField_);
    row->addWidget(caseBox_);
    row->addWidget(wordBox_);
    row->addWidget(regexBox_);
    row->addSpacing(20);
    row->addWidget(counter_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addSpacing(5);
    row->addWidget(badgeBox_);
    row->addStretch(1);
    strip_->setWidget(content);
    firstLayout->addWidget(strip_, 1);
    close_ = iconButton(EditorIcon::close, 12, first);
    firstLayout->addWidget(close_);
    firstLayout->addSpacing(5);
    column->addWidget(first);

    // Second row (replace mode).
    replaceRow_ = new QWidget(this);
    replaceRow_->setFixedHeight(kRowHeight);
    auto* second = new QHBoxLayout(replaceRow_);
    second->setContentsMargins(5, 0, 5, 0);
    second->setSpacing(10);
    replaceField_ = new QLineEdit(replaceRow_);
    replaceField_->setFixedSize(kFieldWidth, kRowHeight - 10);
    replaceField_->setTextMargins(10 - 2, 5 - 3, 6, 6 - 3);
    replaceButton_ = new QPushButton(texts.find.replace, replaceRow_);
    replaceAllButton_ = new QPushButton(texts.find.replaceAll, replaceRow_);
    replaceButton_->setFocusPolicy(Qt::NoFocus);
    replaceAllButton_->setFocusPolicy(Qt::NoFocus);
    second->addWidget(replaceField_);
    second->addWidget(replaceButton_);
    second->addWidget(replaceAllButton_);
    second->addStretch(1);
    column->addWidget(replaceRow_);

    connect(findField_, &QLineEdit::textChanged, this, &FindWidget::applyFields);
    connect(replaceField_, &QLineEdit::textChanged, this, &FindWidget::applyFields);
    for (QCheckBox* b : {caseBox_, wordBox_, regexBox_})
        connect(b, &QCheckBox::toggled, this, &FindWidget::applyFields);
    connect(previous_, &QToolButton::clicked, this, [this] {
        if (inputs_.previous)
            inputs_.previous(true, false, true);
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (inputs_.next)
            inputs_.next(true, false, true);
    });
    connect(close_, &QToolButton::clicked, this, [this] {
        if (inputs_.close)
            inputs_.close();
    });
    connect(replaceButton_, &QPushButton::clicked, this, [this] {
        if (inputs_.replace)
            inputs_.replace(replaceField_->text());
    });
    connect(replaceAllButton_, &QPushButton::clicked, this, [this] {
        if (inputs_.replaceAll)
            inputs_.replaceAll(replaceField_->text());
    });
    findField_->installEventFilter(this);
    replaceField_->installEventFilter(this);
    hide();
}

FindWidget::~FindWidget()
{
    closeHistory();
    if (boundFind_)
        boundFind_->removeFocusRequestListener(findFocusListener_);
    if (boundReplace_)
        boundReplace_->removeFocusRequestListener(replaceFocusListener_);
}

void FindWidget::bindFocusNodes()
{
    // The pane asks for the focus of a field through its node (opening the
    // bar, replace-all); the node learns whether the field holds it.
    if (inputs_.findFocusNode != boundFind_) {
        if (boundFind_)
            boundFind_->removeFocusRequestListener(findFocusListener_);
        boundFind_ = inputs_.findFocusNode;
        if (boundFind_)
            findFocusListener_ = boundFind_->addFocusRequestListener([this] {
                findField_->setFocus(Qt::OtherFocusReason);
                findField_->selectAll();
            });
    }
    if (inputs_.replaceFocusNode != boundReplace_) {
        if (boundReplace_)
            boundReplace_->removeFocusRequestListener(replaceFocusListener_);
        boundReplace_ = inputs_.replaceFocusNode;
        if (boundReplace_)
            replaceFocusListener_ = boundReplace_->addFocusRequestListener(
                [this] { replaceField_->setFocus(Qt::OtherFocusReason); });
    }
}

QString FindWidget::counterText(int resultCount, int activeIndex)
{
    const int n = resultCount >= 1 ? activeIndex + 1 : 0;
    return QString::number(n) + u'/' + QString::number(resultCount);
}

std::optional<QString> FindWidget::badgeText(const State& s)
{
    const auto& texts = i18n::t().find;
    if (s.resultCount == 0)
        return texts.noResult;
    if (s.resultCount == 1)
        return texts.oneResult;
    if (s.denySearchLoop) {
        if (s.activeIndex == 0)
            return texts.firstReached;
        if (s.activeIndex == s.resultCount - 1)
            return texts.lastReached;
        return std::nullopt;
    }
    if (s.loopReached)
        return texts.loopReached;
    return std::nullopt;
}

void FindWidget::setInputs(Inputs inputs)
{
    Q_ASSERT_X(inputs.mode == SearchMode::none || inputs.mode == SearchMode::find ||
                   inputs.mode == SearchMode::replace,
               "FindWidget", "invalid find/replace widget type");
    inputs_ = std::move(inputs);
    bindFocusNodes();
    syncFromState(!started_);
    started_ = true;
    updateLook();
}

FindQuery FindWidget::fieldsQuery() const
{
    return FindQuery{findField_->text(), replaceField_->text(), caseBox_->isChecked(), wordBox_->isChecked(),
                     regexBox_->isChecked()};
}

void FindWidget::applyFields()
{
    if (syncing_ || !inputs_.state.current)
        return;
    const FindQuery query = fieldsQuery();
    if (query != *inputs_.state.current && inputs_.find)
        inputs_.find(query);
}

void FindWidget::syncFromState(bool first)
{
    syncing_ = true;
    const auto& current = inputs_.state.current;
    if (!current) {
        findField_->clear();
        replaceField_->clear();
    } else {
        if (findField_->text() != current->text)
            findField_->setText(current->text);
        if (replaceField_->text() != current->replacement)
            replaceField_->setText(current->replacement);
        if (first) {
            caseBox_->setChecked(current->caseSensitive);
            wordBox_->setChecked(current->wholeWord);
            regexBox_->setChecked(current->regex);
        }
    }
    syncing_ = false;
}

void FindWidget::updateLook()
{
    const bool darkIcons = inputs_.brightness == Brightness::dark;
    if (darkIcons != darkIcons_) {
        darkIcons_ = darkIcons;
        const struct {
            QToolButton* button;
            EditorIcon icon;
            int size;
        } buttons[] = {{historyButton_, EditorIcon::chevronDown, 8},
                       {previous_, EditorIcon::arrowUp, 12},
                       {next_, EditorIcon::arrowDown, 12},
                       {close_, EditorIcon::close, 12}};
        for (const auto& b : buttons) b.button->setIcon(editorIcon(b.icon, b.size, iconInk(darkIcons)));
    }
    const SearchMode mode = inputs_.mode;
    if (mode == SearchMode::none) {
        closeHistory();
        hide();
        return;
    }
    const bool replace = mode == SearchMode::replace;
    replaceRow_->setVisible(replace);
    setFixedHeight(replace ? 2 * kRowHeight : kRowHeight);
    const State& s = inputs_.state;
    const bool any = s.resultCount >= 1;
    counter_->setText(counterText(s.resultCount, s.activeIndex));
    previous_->setEnabled(any);
    next_->setEnabled(any);
    replaceButton_->setEnabled(any);
    replaceAllButton_->setEnabled(any);
    const QStringList history = inputs_.history ? inputs_.history() : QStringList{};
    historyButton_->setVisible(!history.isEmpty());

    const auto badge = badgeText(s);
    if (badge) {
        const bool dark = inputs_.brightness == Brightness::dark;
        const QColor fill = dark ? inputs_.accent.darker(300) : inputs_.accent.lighter(185);
        const QColor ink = dark ? inputs_.accent.lighter(185) : inputs_.accent.darker(300);
        badge_->setText(*badge);
        // Style sheets cost a restyle: set them only when the colours change.
        const QString style = QStringLiteral("QWidget#badge { background: %1; border-radius: 5px; }"
                                             " QLabel { color: %2; background: transparent; }")
                                  .arg(fill.name(), ink.name());
        if (badgeBox_->styleSheet() != style) {
            badgeBox_->setStyleSheet(style);
            badgeIcon_->setPixmap(editorIconPixmap(EditorIcon::info, 14, ink, devicePixelRatioF()));
        }
        badgeBox_->show();
    } else {
        badgeBox_->hide();
    }
    show();
    update();
}

void FindWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), argbColor(inputs_.brightness == Brightness::dark ? editor_colors::grey(150)
                                                                         : editor_colors::grey(30)));
}

bool FindWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        if (watched == findField_ && inputs_.findFocusNode)
            inputs_.findFocusNode->setHasFocus(in);
        if (watched == replaceField_ && inputs_.replaceFocusNode)
            inputs_.replaceFocusNode->setHasFocus(in);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == findField_) {
                if (key->modifiers() & Qt::ShiftModifier) {
                    if (inputs_.previous)
                        inputs_.previous(false, false, true);
                } else if (inputs_.next) {
                    inputs_.next(false, false, true);
                }
                findField_->setFocus();
                return true;
            }
            if (watched == replaceField_) {
                if (inputs_.replace)
                    inputs_.replace(replaceField_->text());
                replaceField_->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindWidget::showHistory()
{
    closeHistory();
    const QStringList history = inputs_.history ? inputs_.history() : QStringList{};
    if (history.isEmpty())
        return;
    const MenuPalette palette{inputs_.brightness == Brightness::dark};
    QList<QWidget*> entries;
    for (const QString& entry : history) {
        auto* line = new QWidget();
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->setSpacing(0);
        auto* tile = new VeltraMenuFlyoutItem(std::nullopt, std::nullopt, entry, [this, entry] {
            closeHistory();
            findField_->setText(entry);
            findField_->setFocus();
        }, palette);
        auto* remove = iconButton(EditorIcon::deleteIcon, 12, line, inputs_.brightness == Brightness::dark);
        connect(remove, &QToolButton::clicked, this, [this, entry] {
            // Close first: the entry's widgets go with the flyout.
            closeHistory();
            if (inputs_.deleteHistoryEntry)
                inputs_.deleteHistoryEntry(entry);
            updateLook();
        });
        layout->addWidget(tile, 1);
        layout->addWidget(remove);
        entries << line;
    }
    auto* flyout = new VeltraMenuFlyout(QStringLiteral("code-editor-find-history"), entries, palette, kFieldWidth,
                                        window());
    flyout->adjustSize();
    // Below the field, centred on the button.
    const QPoint buttonBottom = historyButton_->mapTo(window(), QPoint(historyButton_->width() / 2,
                                                                       historyButton_->height()));
    flyout->move(std::max(0, buttonBottom.x() - kFieldWidth / 2), buttonBottom.y() + 6);
    flyout->show();
    flyout->raise();
    historyFlyout_ = flyout;
}

void FindWidget::closeHistory()
{
    if (historyFlyout_) {
        historyFlyout_->hide();
        historyFlyout_->deleteLater();
        historyFlyout_ = nullptr;
    }
}

} // namespace code_editor
