/*
 * Draws the queue rows and keeps widgets only for those in view. KeyedRows::sync() takes the full
 * list as entries with an id, a fingerprint, a height and a builder, computes each row's position
 * and places the cards; scrolling and resizing place them again. A builder fills a RowCard with
 * strips, a RowTile and child rows when the card comes into view or its fingerprint changes.
 * Heights are fixed in advance, so the parts a builder adds must match the height of its entry. An
 * empty RowAction marks a refused action throughout and leads to a disabled control.
 */
#include "shared_dnc/src/queues/queue_rows.h"

#include "shared_dnc/src/permissions/permissions.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/flyout.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace shared_dnc {

// Each requested key gets an entry, granted or not, so a later at() on a listed short key finds a
// value.
Grants readGrants(const std::map<QString, QString> &keys)
{
    Grants out;
    for (const auto &[shortKey, key] : keys)
        out[shortKey] = requirePerm(key);
    return out;
}

QColor criticalBackground()
{
    // Fluent's critical background fill.
    return veltraui::theme().dark ? QColor(0x44, 0x27, 0x26) : QColor(0xFD, 0xE7, 0xE9);
}

namespace {

// Rows come and go as the list scrolls; their few glyphs are drawn once
// per colour (the theme's colours change only with the theme).
QPixmap cachedGlyph(char16_t glyph, const QColor &colour, int size)
{
    // Colour and size are part of the key, so a theme change leads to new pixmaps instead of stale
    // ones: glyph 0xE711 in opaque black at 16 pixels is stored under "59153/4278190080/16". The
    // copy returned is cheap, as QPixmap shares its data.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(int(glyph)).arg(colour.rgba()).arg(size);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, veltraui::glyphPixmap(glyph, colour, size));
    return *it;
}

}  // namespace

QWidget *stateMarkView(StateMark mark, QWidget *parent)
{
    // The ring and the glyph label are both 15 wide, which keeps texts aligned when a state
    // changes. RowTile::paintEvent() counts on that width.
    if (mark == StateMark::busy) {
        auto *ring = new veltraui::ProgressRing(4, parent);
        ring->setFixedSize(15, 15);
        return ring;
    }
    auto *label = new QLabel(parent);
    label->setFixedWidth(15);
    QColor colour = veltraui::theme().textPrimary;
    if (mark == StateMark::error)
        colour = veltraui::theme().dangerNormal;
    else if (mark == StateMark::success)
        colour = veltraui::theme().successNormal;
    label->setPixmap(cachedGlyph(markGlyph(mark), colour, 15));
    label->setAccessibleName(QStringLiteral("mark-%1").arg(static_cast<int>(mark)));
    return label;
}

QToolButton *actionButton(char16_t glyph, const QString &toolTip, RowAction action, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    // Whether the action is set decides the colour, the enabled state and the connection below, so
    // a refused action stays visible but cannot be triggered.
    b->setIcon(QIcon(cachedGlyph(glyph, action ? veltraui::theme().textPrimary : veltraui::theme().textDisabled, 16)));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(toolTip);
    b->setEnabled(bool(action));
    b->setProperty("glyph", int(glyph));
    if (action)
        QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
    return b;
}

veltraui::MoreMenu *rowMenu(std::vector<MenuEntry> entries, QWidget *parent)
{
    // The lambda that makes the items keeps its own copy of the entries, since the parameter is
    // gone once rowMenu() returns.
    auto *menu = new veltraui::MoreMenu(
        [entries](std::function<void()> close) {
            QList<QWidget *> out;
            for (const auto &e : entries) {
                const RowAction action = e.action;
                out << new veltraui::VeltraMenuFlyoutItem(
                    veltraui::TileSlot::glyph(e.glyph), e.text, {},
                    [close, action] {
                        // Closes the menu before the action starts, so that a dialog the action
                        // opens does not meet a menu that is still open.
                        close();
                        if (action)
                            action();
                    },
                    bool(action));
            }
            return out;
        },
        std::nullopt, parent);
    QStringList texts;
    for (const auto &e : entries)
        texts << e.text + (e.action ? QString() : QStringLiteral(" (off)"));
    // Publishes the entry texts without opening the menu. An entry "Ouvrir" without an action is
    // listed as "Ouvrir (off)".
    menu->setProperty("entries", texts);
    return menu;
}

// --- RowTile -----------------------------------------------------------------

RowTile::RowTile(StateMark mark, QString title, QString titleToolTip, QString subtitle, std::optional<QString> counter,
                 ActionsFactory actions, QWidget *parent)
    : QWidget(parent), _factory(std::move(actions)), _title(std::move(title)), _subtitle(std::move(subtitle)),
      _counter(std::move(counter))
{
    setFixedHeight(rowHeights::tile);
    setToolTip(titleToolTip);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(8, 2, 4, 2);
    _row->setSpacing(8);
    _row->addWidget(stateMarkView(mark, this), 0, Qt::AlignVCenter);
    // Keeps the mark at the left and pushes the action group, added later, to the right edge. The
    // texts are not widgets; paintEvent() draws them over this stretch.
    _row->addStretch(1);
}

void RowTile::ensureActions()
{
    // Creating the buttons waits for the first hover, so rows that merely scroll past cost no
    // button or menu widgets.
    if (_actions || !_factory)
        return;
    const Actions made = _factory(this);
    // Dropping the factory frees the element it captured and makes later calls return at once,
    // even if it produced no group.
    _factory = {};
    _actions = made.group;
    _menu = made.menu;
    if (!_actions)
        return;
    // Hidden explicitly first, because _follow() compares against isHidden() to decide whether to
    // show the group.
    _actions->hide();
    _row->addWidget(_actions);
    if (_menu)
        connect(_menu, &veltraui::MoreMenu::openChanged, this, [this](bool) {
            // The pointer may have left while the menu was open.
            _hovered = underMouse();
            _follow();
        });
}

// isHidden() reports the group's own flag. isVisible() would also be false while a parent is
// hidden.
bool RowTile::actionsShown() const { return _actions && !_actions->isHidden(); }

void RowTile::enterEvent(QEnterEvent *event)
{
    // Must come before _follow(), which can only show a group that exists.
    ensureActions();
    _hovered = true;
    _follow();
    QWidget::enterEvent(event);
}

void RowTile::leaveEvent(QEvent *event)
{
    _hovered = false;
    _follow();
    QWidget::leaveEvent(event);
}

void RowTile::_follow()
{
    // An open menu keeps the group in place while the pointer is away from the tile; hiding it
    // would take away the button the menu belongs to. The next test holds only when the current
    // state is the opposite of the wanted one.
    const bool show = _hovered || (_menu && _menu->isOpen());
    if (_actions && _actions->isHidden() == show)
        _actions->setVisible(show);
    // The room for the texts depends on whether the group is shown, so the tile is painted again.
    update();
}

void RowTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &t = veltraui::theme();
    // Left margin, mark width and spacing, 31 in all. These repeat the constructor's margins and
    // the mark's size and have to change with them.
    const int left = 8 + 15 + 8;
    const int right = actionsShown() ? _actions->geometry().left() - 4 : width() - 8;
    const QFontMetrics fm(font());
    const int line = fm.height();
    // Centres the two text lines as a block: a height of 40 with lines of 16 starts at 4.
    const int top = (height() - 2 * line) / 2;
    p.setPen(t.textPrimary);
    p.drawText(QRect(left, top, std::max(0, right - left), line), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(_title, Qt::ElideRight, std::max(0, right - left)));
    p.setPen(t.textSecondary);
    int subtitleRight = right;
    // The counter gives way to the action group.
    if (_counter && !actionsShown()) {
        const int w = fm.horizontalAdvance(*_counter);
        p.drawText(QRect(right - w, top + line, w, line), Qt::AlignRight | Qt::AlignVCenter, *_counter);
        // The second line stops 8 pixels before the counter. With right at 300 and a counter 40
        // wide, it ends at 252.
        subtitleRight = right - w - 8;
    }
    p.drawText(QRect(left, top + line, std::max(0, subtitleRight - left), line), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(_subtitle, Qt::ElideRight, std::max(0, subtitleRight - left)));
}

// --- RowCard -----------------------------------------------------------------

RowCard::RowCard(QWidget *parent) : QFrame(parent)
{
    _layout = new QVBoxLayout(this);
    // The one-pixel margin leaves the border drawn by paintEvent() uncovered by the parts.
    _layout->setContentsMargins(1, 1, 1, 1);
    _layout->setSpacing(0);
}

void RowCard::clear()
{
    // A layout item does not own its widget, so both are deleted. This happens immediately because
    // _place() runs the builder on the same layout right after, and old parts must not remain
    // among the new ones.
    while (auto *item = _layout->takeAt(0)) {
        if (auto *w = item->widget())
            delete w;
        delete item;
    }
}

void RowCard::add(QWidget *part)
{
    // The card becomes the owner whatever parent the part was created with.
    part->setParent(this);
    _layout->addWidget(part);
}

namespace {

// The accent strip with the creation date at the left and a text at the
// right, painted in the caption style.
class DateStrip final : public QWidget {
public:
    DateStrip(QString left, QString right, QWidget *parent) : QWidget(parent), _left(std::move(left)), _right(std::move(right))
    {
        setFixedHeight(rowHeights::dateStrip);
        setFont(veltraui::ThemeManager::uiFont(7.5));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor fill = veltraui::theme().accent;
        fill.setAlpha(100);
        p.fillRect(rect(), fill);
        p.setPen(veltraui::theme().textPrimary);
        const QRect text = rect().adjusted(8, 0, -8, 0);
        const QFontMetrics fm(font());
        // The right text gets at most half the width. In 200 pixels, a text of 130 is elided to
        // 100, which leaves 92 for the left one after the gap of 8.
        const int rightWidth = std::min(fm.horizontalAdvance(_right), text.width() / 2);
        p.drawText(text.adjusted(0, 0, -rightWidth - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(_left, Qt::ElideRight, std::max(0, text.width() - rightWidth - 8)));
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(_right, Qt::ElideRight, rightWidth));
    }

private:
    QString _left, _right;
};

}  // namespace

void RowCard::addDateStrip(const QString &left, const QString &right) { add(new DateStrip(left, right, this)); }

namespace {

// The tallest body of the error details; longer chains scroll.
constexpr int errorDetailsMaxHeight = 420;

QWidget *errorStripFrame(const QString &text, std::function<void()> details, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("errorStrip"));
    strip->setFixedHeight(rowHeights::errorStrip);
    // A plain QWidget does not paint its palette's window colour unless this is set.
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, criticalBackground());
    strip->setPalette(p);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 2, 4, 2);
    auto *label = new QLabel(strip);
    label->setObjectName(QStringLiteral("errorText"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(veltraui::ThemeManager::uiFont(8));
    // Ignored makes the layout disregard the width of the text, so a long message is cut inside
    // the strip instead of pushing the button out. The tooltip holds the whole text.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(text);
    label->setToolTip(text);
    row->addWidget(label, 1);
    auto *button = new QPushButton(QStringLiteral("Détails"), strip);
    button->setFlat(true);
    QObject::connect(button, &QPushButton::clicked, button, [details] { details(); });
    row->addWidget(button);
    return strip;
}

}  // namespace

void RowCard::addErrorStrip(const ErrorSummary &summary)
{
    if (!summary.shown)
        return;
    // Copied because the click comes after this call, when the summary behind the reference may be
    // gone.
    const QStringList lines = summary.lines;
    add(errorStripFrame(summary.text, [lines] {
        // The info dialog grows with its content: a long error chain (one
        // line per child) scrolls inside a bounded body instead of pushing
        // the dialog's button off the screen.
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        for (const QString &line : lines)
            layout->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::error, line, std::nullopt, false, column));
        // Short content sets its own height and long content is capped: a hint of 100 gives 104, a
        // hint of 900 gives 420.
        const int height = std::min(column->sizeHint().height() + 4, errorDetailsMaxHeight);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("errorDetails"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The dialog's card shows through, as behind its text messages.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->setWidget(column);
        // Has to follow setWidget(), which turns the widget's background filling on.
        column->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setMinimumHeight(height);
        scroll->setMaximumHeight(errorDetailsMaxHeight);
        veltraui::runDetached(veltraui::showInfoWidgetDialog(QStringLiteral("Erreur"), scroll), "queue error details");
    }, this));
}

void RowCard::addReceivingErrorStrip(int code, const QString &text)
{
    // Code and text are captured by value for a click that comes later. Unlike addErrorStrip(),
    // this adds the strip unconditionally and leaves the test to the caller.
    add(errorStripFrame(text, [code, text] {
        veltraui::ErrorDialogOptions options;
        options.title = QStringLiteral("Erreur %1").arg(code);
        veltraui::runDetached(veltraui::showErrorDialog(veltraui::ErrorValue::fromText(text), options), "receiving error details");
    }, this));
}

void RowCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the outline to pixel centres so that the one-pixel pen stays sharp: a card 100 wide is
    // outlined from 0.5 to 99.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(veltraui::theme().cardBorder, 1));
    painter.setBrush(veltraui::theme().cardBackground);
    painter.drawRoundedRect(r, 4, 4);
}

// --- header and list -----------------------------------------------------------

QWidget *queueHeader(const QString &title, const QString &clearTip, int count, RowAction clear, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setFixedHeight(35);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    auto *label = new QLabel(title, bar);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, veltraui::theme().accent);
    label->setPalette(p);
    row->addWidget(label);
    row->addStretch(1);
    // An empty queue shows its title alone. With elements but without the clear right, the button
    // is present and disabled.
    if (count > 0) {
        auto *button = actionButton(0xEF88, clearTip, std::move(clear), bar);
        button->setObjectName(QStringLiteral("clearQueue"));
        row->addWidget(button);
        auto *badge = new veltraui::Badge(QString::number(count), std::nullopt, nullptr, {8, 2, 8, 2}, {}, bar);
        badge->setObjectName(QStringLiteral("countBadge"));
        row->addWidget(badge);
    }
    return bar;
}

QColor queuePanelBackground()
{
    const QColor menu = veltraui::theme().menuColor;
    // Scales each channel to 97.5 %, so 200 becomes 195. This constructor yields an opaque colour,
    // which the viewport's WA_OpaquePaintEvent depends on.
    return QColor(qRound(menu.red() * 0.975), qRound(menu.green() * 0.975), qRound(menu.blue() * 0.975));
}

KeyedRows::KeyedRows(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque viewport lets a scroll step move the painted rows on the
    // screen and paint only the strip that comes into view.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(30);
}

void KeyedRows::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    // Qt does not clear the background of an opaque viewport, so this fill has to cover the whole
    // exposed area.
    p.fillRect(event->rect(), queuePanelBackground());
}

// Returns null for a row out of view as well as for an unknown id. The card may be deleted at the
// next scroll, resize or sync, so the pointer should not be kept.
RowCard *KeyedRows::row(const std::string &id) const
{
    const auto it = _live.find(id);
    return it == _live.end() ? nullptr : it->second.card.data();
}

int KeyedRows::contentHeight() const
{
    return _tops.empty() ? 0 : _tops.back() + _entries.back().height + rowHeights::spacing;
}

QSize KeyedRows::sizeHint() const { return {300, contentHeight()}; }

void KeyedRows::sync(std::vector<Entry> entries)
{
    // A duplicated id keeps its first row. Hashed: a queue of twenty
    // thousand elements is synced at every change.
    std::unordered_set<std::string> seen;
    seen.reserve(entries.size());
    // insert() reports false for an id already seen, so a, b, a becomes a, b. _place() files its
    // cards by id and needs each id once.
    std::erase_if(entries, [&](const Entry &e) { return !seen.insert(e.id).second; });
    _entries = std::move(entries);
    _tops.resize(_entries.size());
    // Each top is the sum of the heights and spacings before it: rows of 60 and 40 start at 0 and
    // 60 + spacing, and the content ends at 100 + 2 * spacing. The tops always increase, which the
    // binary search in _place() requires.
    int top = 0;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        _tops[i] = top;
        top += _entries[i].height + rowHeights::spacing;
    }
    // sizeHint() depends on the content height, so the parent layout has to ask for it again.
    updateGeometry();
    _place();
}

void KeyedRows::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _place();
}

void KeyedRows::scrollContentsBy(int dx, int dy)
{
    // Shifts the painted pixels together with the cards. _place() then sets exact positions,
    // builds the rows that came into view and deletes those that left.
    viewport()->scroll(dx, dy);
    _place();
}

void KeyedRows::_place()
{
    const int view = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(view);
    // Set before the value is read, because a shorter list can push the scroll position back into
    // range. That change calls scrollContentsBy() and so this method again, which is harmless here
    // as _live has not been touched yet.
    bar->setRange(0, std::max(0, contentHeight() - view));
    const int offset = bar->value();
    const int width = std::max(0, viewport()->width() - 2 * rowHeights::spacing);

    // Cards still in view move from _live to this map. Whatever remains in _live after the loop is
    // deleted.
    std::map<std::string, Live> keep;
    // The first card that ends below the top of the view.
    auto first = std::upper_bound(_tops.begin(), _tops.end(), offset) - _tops.begin();
    // upper_bound gives the first row that starts after the offset, so the row before it is the
    // one at the top edge. Tops of 0, 64 and 128 with an offset of 70 give index 2, then 1. The
    // test covers an empty list.
    if (first > 0)
        --first;
    for (auto i = static_cast<std::size_t>(first); i < _entries.size() && _tops[i] < offset + view; ++i) {
        const Entry &entry = _entries[i];
        // The offset can lie in the gap below a row, which then ends above the view and needs no
        // card.
        if (_tops[i] + entry.height < offset)
            continue;
        Live live;
        const auto found = _live.find(entry.id);
        if (found != _live.end() && found->second.card) {
            live = found->second;
            _live.erase(found);
            // A card with an unchanged fingerprint is only moved and keeps its widgets, including
            // a hovered button group. Otherwise the same card is emptied and filled again.
            if (live.fingerprint != entry.fingerprint) {
                live.card->clear();
                entry.build(*live.card);
                live.fingerprint = entry.fingerprint;
            }
        } else {
            live.card = new RowCard(viewport());
            entry.build(*live.card);
            live.fingerprint = entry.fingerprint;
            live.card->show();
        }
        // Tops are measured from the start of the content, so subtracting the offset gives
        // viewport coordinates. The height comes from the entry, whatever the parts inside would
        // ask for.
        live.card->setGeometry(rowHeights::spacing, _tops[i] - offset, width, entry.height);
        keep[entry.id] = live;
    }
    // Rows that left the view or the list.
    for (auto &[id, live] : _live)
        delete live.card.data();
    _live = std::move(keep);
}

}  // namespace shared_dnc
