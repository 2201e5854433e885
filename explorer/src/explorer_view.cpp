/*
 * Shows a folder as a browsable view: history buttons, breadcrumbs and search on top, sortable
 * column headers, a hand-painted list of rows and a footer with counts. Buttons, keys and mouse
 * clicks call the ExplorerController; its listener runs _rebuild, which copies the controller's
 * state back into the widgets. EntityList paints and hit-tests the rows, asking its Explorer for
 * the selection, columns and widths. A drag leaves the selection in a process-wide list, which
 * draggedEntities gives to the drop side. The controller is a plain pointer that must stay valid
 * for the view's whole life.
 */
#include "explorer/explorer_view.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <mutex>

namespace explorer {

namespace {

// These code points lie in Unicode's private use area, so they mean something only in the icon
// font that glyphIcon draws with.
constexpr char16_t glyphBack = 0xE72B;
constexpr char16_t glyphForward = 0xE72A;
constexpr char16_t glyphUp = 0xE74A;
constexpr char16_t glyphSearch = 0xE721;
constexpr char16_t glyphRefresh = 0xE72C;
constexpr char16_t glyphChevronUp = 0xE70E;
// Kept free on the left and right of cell text. A column with its own builder gets the full cell
// and does its own spacing.
constexpr int cellPadding = 12;

// Drags carry the selection by pointer; the list lives in the process, not
// in the data, which only names it.
std::vector<EntityPtr> &dragged()
{
    static std::vector<EntityPtr> entries;
    return entries;
}

// Takes no focus when clicked, so the keyboard shortcuts handled in Explorer::keyPressEvent keep
// working after a click on the header.
QToolButton *headerButton(char16_t glyph, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16));
    b->setFixedSize(28, 28);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A column without a key gives an empty text, which paintEvent skips. If the column has a key but
// the entity has no such attribute, the entity's name is shown instead.
QString cellText(const ExplorerEntity &e, const Attribut &column)
{
    if (!column.key)
        return {};
    const auto value = e.attrObj(*column.key);
    return value ? value->toString() : e.name();
}

}  // namespace

// A drop target calls this with the data of the drop. Missing data or data in another format gives
// an empty list; otherwise the answer is the list that _startDrag stored, not anything read from
// the bytes.
std::vector<EntityPtr> Explorer::draggedEntities(const QMimeData *data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return {};
    return dragged();
}

// Builds the widgets from top to bottom, then hooks up the listener, the theme signal and the
// event filter, and ends with a first _rebuild. That order matters, because _rebuild touches
// nearly every widget made here. The views in headerViews are reparented to the header and are
// destroyed with it.
Explorer::Explorer(ExplorerController *controller, std::vector<AttributPtr> columns, QList<QWidget *> headerViews,
                   std::function<QList<QWidget *>(std::function<void()>)> headerMenu, QWidget *parent)
    : QWidget(parent), _controller(controller), _columns(std::move(columns))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(2);
    _back = headerButton(glyphBack, QStringLiteral("Reculer dans l'historique"), header);
    _forward = headerButton(glyphForward, QStringLiteral("Avancer dans l'historique"), header);
    _up = headerButton(glyphUp, QStringLiteral("Aller au dossier parent"), header);
    connect(_back, &QToolButton::clicked, this, [this] { _controller->undo(); });
    connect(_forward, &QToolButton::clicked, this, [this] { _controller->redo(); });
    // The last crumb is the current folder, so the parent is the one before it: with three crumbs,
    // index 1 is opened. The size check keeps the index from wrapping around when there are fewer
    // than two.
    connect(_up, &QToolButton::clicked, this, [this] {
        if (_shownCrumbs.size() >= 2)
            _openPath(_shownCrumbs[_shownCrumbs.size() - 2].value);
    });
    row->addWidget(_back);
    row->addWidget(_forward);
    row->addWidget(_up);
    row->addSpacing(10);
    _crumbs = new QWidget(header);
    _crumbsLayout = new QHBoxLayout(_crumbs);
    _crumbsLayout->setContentsMargins(0, 0, 0, 0);
    _crumbsLayout->setSpacing(0);
    row->addWidget(_crumbs, 1);
    for (QWidget *view : headerViews) {
        view->setParent(header);
        row->addWidget(view);
    }
    row->addSpacing(10);

    _search = new QLineEdit(header);
    _search->setPlaceholderText(QStringLiteral("Rechercher"));
    _search->setClearButtonEnabled(true);
    _search->addAction(veltraui::glyphIcon(glyphSearch, veltraui::theme().textSecondary, 16), QLineEdit::LeadingPosition);
    _search->setFixedWidth(80);
    _search->installEventFilter(this);
    _searchWidth = new QVariantAnimation(this);
    _searchWidth->setDuration(300);
    _searchWidth->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_searchWidth, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _search->setFixedWidth(v.toInt()); });
    // The filter is applied on Enter, not while typing. An empty box sends nullopt, which means no
    // filter, rather than a search for an empty text.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        const QString text = _search->text();
        _controller->search(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });
    // The clear button empties the box: the filter goes and so does the focus.
    if (auto *clear = _search->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        // Looked up by the object name Qt gives its built-in clear action. If no action has that
        // name, the null check skips this connection and the rest of the search box still works.
        connect(clear, &QAction::triggered, this, [this] {
            _controller->search(std::nullopt);
            setFocus();
        });
    }
    row->addWidget(_search);
    row->addSpacing(10);

    _refreshPlace = new QStackedWidget(header);
    _refreshPlace->setFixedSize(28, 28);
    _refresh = headerButton(glyphRefresh, QStringLiteral("Rafraîchir"), _refreshPlace);
    _refreshRing = new veltraui::ProgressRing(2.5, _refreshPlace);
    _refreshPlace->addWidget(_refresh);
    _refreshPlace->addWidget(_refreshRing);
    _refreshTimer = new QTimer(this);
    _refreshTimer->setSingleShot(true);
    _refreshTimer->setInterval(1000);
    // Keeps the ring visible for at least a second after a click, even when the refresh ends
    // sooner. If the controller is still busy at the timeout, _rebuild leaves the ring in place.
    connect(_refreshTimer, &QTimer::timeout, this, [this] {
        _refreshing = false;
        _rebuild();
    });
    connect(_refresh, &QToolButton::clicked, this, [this] {
        // Set before refresh() so that a rebuild triggered from inside that call already shows the
        // ring.
        _refreshing = true;
        _controller->refresh();
        _refreshTimer->start();
        _rebuild();
    });
    row->addWidget(_refreshPlace);
    if (headerMenu)
        row->addWidget(new veltraui::MoreMenu(std::move(headerMenu), std::nullopt, header));
    root->addWidget(header);

    _bar = new QWidget(this);
    _bar->setFixedHeight(28);
    _barLayout = new QHBoxLayout(_bar);
    _barLayout->setContentsMargins(0, 0, 0, 0);
    _barLayout->setSpacing(0);
    root->addWidget(_bar);

    _list = new EntityList(this);
    root->addWidget(_list, 1);
    _errorBox = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(_errorBox);
    auto *errorTitle = new QLabel(QStringLiteral("Une erreur est survenu"), _errorBox);
    QFont bold = errorTitle->font();
    bold.setBold(true);
    errorTitle->setFont(bold);
    _errorText = new QLabel(_errorBox);
    _errorText->setWordWrap(true);
    errorLayout->addStretch();
    errorLayout->addWidget(errorTitle, 0, Qt::AlignHCenter);
    errorLayout->addWidget(_errorText, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    root->addWidget(_errorBox, 1);

    _footer = new QLabel(this);
    _footer->setContentsMargins(12, 4, 12, 6);
    root->addWidget(_footer);

    // The listener holds a weak reference to this token, so a call that arrives once the view is
    // being destroyed does nothing instead of touching dead widgets.
    const std::weak_ptr<int> alive = _alive;
    _listener = _controller->addListener([this, alive] {
        if (!alive.expired())
            _rebuild();
    });
    // Icons are pixmaps painted in the colours of the theme at that moment, so they have to be
    // made again. The column bar is rebuilt directly, because _rebuild skips it while the sort is
    // unchanged.
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        _back->setIcon(veltraui::glyphIcon(glyphBack, veltraui::theme().textPrimary, 16));
        _forward->setIcon(veltraui::glyphIcon(glyphForward, veltraui::theme().textPrimary, 16));
        _up->setIcon(veltraui::glyphIcon(glyphUp, veltraui::theme().textPrimary, 16));
        _refresh->setIcon(veltraui::glyphIcon(glyphRefresh, veltraui::theme().textPrimary, 16));
        _rebuildBar();
        update();
    });
    // Mouse history buttons anywhere in the view, also over its children.
    qApp->installEventFilter(this);
    _rebuild();
}

Explorer::~Explorer()
{
    // Expiring the token comes first, so the listener is already inert while the controller
    // removes it.
    _alive.reset();
    if (_controller)
        _controller->removeListener(_listener);
}

// The default sort is applied on the first show only, from the first column marked for it. Later
// shows leave the user's sort and focus alone.
void Explorer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    for (const auto &column : _columns) {
        if (column->defaultSort) {
            _controller->onSort(column);
            break;
        }
    }
    setFocus();
}

bool Explorer::_busy() const { return _controller->busy() || _controller->externalBusy(); }

// Columns with a width keep it, and the others share what is left in equal parts. For a total of
// 800 with fixed columns of 100 and 120 and two free ones, each free column gets (800 - 220) / 2 =
// 290. The rest is never negative, and the shared == 0 case avoids a division by zero. The result
// has one entry per column, in column order.
std::vector<int> Explorer::columnWidths(int total) const
{
    int fixed = 0, shared = 0;
    for (const auto &c : _columns) {
        if (c->width)
            fixed += static_cast<int>(*c->width);
        else
            ++shared;
    }
    const int rest = shared ? std::max(0, total - fixed) / shared : 0;
    std::vector<int> widths;
    for (const auto &c : _columns)
        widths.push_back(c->width ? static_cast<int>(*c->width) : rest);
    return widths;
}

void Explorer::_openPath(const QString &path)
{
    auto task = _controller->openDir(makeDirectory(_controller->fileController()->parser(), path));
    Q_UNUSED(task);
}

// Runs on each _rebuild, so it returns early when neither the crumbs nor their enabled state
// changed. A lone crumb is disabled, since it is already the current folder.
void Explorer::_rebuildCrumbs()
{
    std::vector<PathItem> items;
    if (_controller->current()) {
        // A path that can't be split gives no crumbs at all, which also disables the parent
        // button.
        try {
            items = _controller->current()->items();
        } catch (...) {
            items.clear();
        }
    }
    const bool enabled = !_busy() && items.size() > 1;
    if (items == _shownCrumbs && enabled == _crumbsEnabled)
        return;
    _shownCrumbs = items;
    _crumbsEnabled = enabled;
    while (QLayoutItem *item = _crumbsLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto *sep = new QLabel(_crumbs);
            sep->setPixmap(veltraui::glyphPixmap(veltraui::glyph::chevronRightSmall, veltraui::theme().textSecondary, 10));
            sep->setContentsMargins(4, 0, 4, 0);
            _crumbsLayout->addWidget(sep);
        }
        auto *b = new QToolButton(_crumbs);
        b->setAutoRaise(true);
        b->setText(items[i].label);
        b->setEnabled(enabled);
        b->setFocusPolicy(Qt::NoFocus);
        const QString value = items[i].value;
        connect(b, &QToolButton::clicked, this, [this, value] { _openPath(value); });
        _crumbsLayout->addWidget(b);
    }
    _crumbsLayout->addStretch();
}

// Makes one button per column. Free columns take stretch 1 and follow the window by themselves, so
// only the fixed entries of widths are used and a resize needs no rebuild.
void Explorer::_rebuildBar()
{
    while (QLayoutItem *item = _barLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto widths = columnWidths(width());
    for (std::size_t i = 0; i < _columns.size(); ++i) {
        const auto &column = _columns[i];
        auto *b = new QToolButton(_bar);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setLayoutDirection(Qt::RightToLeft);  // the chevron at the right
        b->setText(column->title.value_or(QString()));
        // A column without a comparison can't be sorted, so its header doesn't react to clicks.
        b->setEnabled(static_cast<bool>(column->compare));
        if (column == _controller->sortAttribut() && _controller->sort() != AttributSort::none) {
            const char16_t g = _controller->sort() == AttributSort::asc ? glyphChevronUp : veltraui::glyph::chevronDown;
            b->setIcon(veltraui::glyphIcon(g, veltraui::theme().textSecondary, 10));
        }
        if (column->width)
            b->setFixedWidth(widths[i]);
        b->setSizePolicy(column->width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Preferred);
        b->setProperty("columnIndex", static_cast<int>(i));
        // The lambda holds its own copy of the column pointer, since the loop's reference would be
        // gone by the time of the click.
        connect(b, &QToolButton::clicked, this, [this, column] { _controller->onSort(column); });
        _barLayout->addWidget(b, column->width ? 0 : 1);
    }
}

// The one place where controller state reaches the widgets. It runs on each controller
// notification and at the end of the refresh delay, so it has to stay cheap and must not change
// the controller, which would notify again.
void Explorer::_rebuild()
{
    const bool busy = _busy();
    _back->setEnabled(!busy && _controller->canUndo());
    _forward->setEnabled(!busy && _controller->canRedo());
    _rebuildCrumbs();
    // Must come after _rebuildCrumbs, which brings _shownCrumbs up to date.
    _up->setEnabled(!busy && _shownCrumbs.size() >= 2);
    _search->setEnabled(!busy);
    // The cast gives both branches of the conditional a common pointer type.
    _refreshPlace->setCurrentWidget(busy || _refreshing ? _refreshRing : static_cast<QWidget *>(_refresh));
    // Only the sort column and direction change the headers; a key press or
    // a watch batch leaves them as they are.
    const auto sortNow = std::make_pair(_controller->sortAttribut(), _controller->sort());
    if (_barSortShown != sortNow) {
        _barSortShown = sortNow;
        _rebuildBar();
    }

    const bool error = static_cast<bool>(_controller->error());
    _list->setVisible(!error);
    _errorBox->setVisible(error);
    if (error)
        _errorText->setText(errorText(_controller->error()));
    _list->setEntries(_controller->filteredChildren());
    _footer->setText(footerText());
}

// The first number counts all children, including those hidden by a search, and the second the
// selection. Twelve children with three selected give "12 éléments | 3 sélectionnés".
QString Explorer::footerText() const
{
    QString text = QString::number(_controller->children().size()) + QStringLiteral(" éléments");
    if (!_controller->selection().empty())
        text += QStringLiteral(" | ") + QString::number(_controller->selection().size()) + QStringLiteral(" sélectionnés");
    return text;
}

// Also false while the view itself is hidden, because isVisible takes the parents into account.
bool Explorer::showsError() const { return _errorBox->isVisible(); }

// Returns true when the press was a history button and has been used up, so that callers know
// whether to pass it on.
bool Explorer::_historyButton(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        _controller->undo();
        return true;
    }
    if (event->button() == Qt::ForwardButton) {
        _controller->redo();
        return true;
    }
    return false;
}

void Explorer::mousePressEvent(QMouseEvent *event)
{
    if (!_historyButton(event))
        QWidget::mousePressEvent(event);
}

// Serves two purposes: the search box's focus and Escape handling, and the history buttons pressed
// over any child of the view. Returning true stops the event before the child sees it.
bool Explorer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _search) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The animation starts from the current width, not from 80 or 250, so a focus change
            // halfway through doesn't make the box jump.
            _searchWidth->stop();
            _searchWidth->setStartValue(_search->width());
            _searchWidth->setEndValue(event->type() == QEvent::FocusIn ? 250 : 80);
            _searchWidth->start();
            if (event->type() == QEvent::FocusOut)
                QTimer::singleShot(0, this, [this] {
                    if (!_search->hasFocus() && !QApplication::focusWidget())
                        setFocus();
                });
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape leaves the box but keeps its text and the active filter.
            setFocus();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // Not all watched objects are widgets, so the cast can give null.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::BackButton || me->button() == Qt::ForwardButton)
                return _historyButton(me);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Explorer::keyPressEvent(QKeyEvent *event)
{
    // Masks out the keypad flag, which would otherwise make Enter on the keypad look like a
    // modified key. The comparisons below want an exact match: Ctrl+Shift+Down is neither none,
    // shift nor ctrl, and goes unhandled.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = mods == Qt::ShiftModifier;
    const bool none = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    auto *c = _controller;
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_F:
        if (ctrl)
            _search->setFocus();
        else
            handled = false;
        break;
    case Qt::Key_F5:
        // Both branches of a conditional must have the same type, hence the assignment cast to
        // void.
        none ? c->refresh() : void(handled = false);
        break;
    case Qt::Key_Down:
        none ? c->nextElement() : shift ? c->extendNext() : void(handled = false);
        break;
    case Qt::Key_Up:
        none ? c->previousElement() : shift ? c->extendPrevious() : void(handled = false);
        break;
    case Qt::Key_End:
        none ? c->toLast() : shift ? c->extendToLast() : void(handled = false);
        break;
    case Qt::Key_Home:
        none ? c->toFirst() : shift ? c->extendToFirst() : void(handled = false);
        break;
    case Qt::Key_Escape:
        none ? c->resetSelection() : void(handled = false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        none ? c->openSelection() : void(handled = false);
        break;
    case Qt::Key_Backspace:
        none ? c->undo() : void(handled = false);
        break;
    case Qt::Key_A:
        ctrl ? c->selectAll() : void(handled = false);
        break;
    default:
        handled = false;
    }
    if (!handled) {
        QWidget::keyPressEvent(event);
        return;
    }
    // After the action, the last selected entry is brought into view. A search filter may hide it,
    // in which case nothing scrolls.
    if (!c->selection().empty()) {
        const auto &shown = _list->entries();
        const auto it = std::find(shown.begin(), shown.end(), c->selection().back());
        if (it != shown.end())
            _list->scrollToRow(static_cast<int>(it - shown.begin()));
    }
    event->accept();
}

// --- the list ---------------------------------------------------------------

EntityList::EntityList(Explorer *explorer) : QWidget(explorer), _explorer(explorer), _scroll(new QScrollBar(Qt::Vertical, this))
{
    // Without tracking, move events come only while a button is held and rows wouldn't light up
    // under the pointer.
    setMouseTracking(true);
    // Keys belong to Explorer, so the list must not take the focus away from it.
    setFocusPolicy(Qt::NoFocus);
    connect(_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

// Row numbers may now refer to other entries. A press in progress is therefore dropped, so that
// its release can't act on a different entry, and a hover beyond the new end is cleared.
void EntityList::setEntries(std::vector<EntityPtr> entries)
{
    _entries = std::move(entries);
    if (_hovered >= static_cast<int>(_entries.size()))
        _hovered = -1;
    _pressed = -1;
    _layoutScroll();
    update();
}

// The scroll value is a pixel offset from the top of the content. Its maximum is the content
// height minus the visible height: ten rows in a view four rows high can scroll by six. When the
// content fits, the range is 0 to 0, which also brings the value back to the top.
void EntityList::_layoutScroll()
{
    const int content = static_cast<int>(_entries.size()) * rowHeight;
    _scroll->setRange(0, std::max(0, content - height()));
    _scroll->setPageStep(height());
    _scroll->setSingleStep(rowHeight);
    const int w = _scroll->sizeHint().width();
    _scroll->setGeometry(width() - w, 0, w, height());
    _scroll->setVisible(content > height());
}

void EntityList::resizeEvent(QResizeEvent *) { _layoutScroll(); }

void EntityList::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, so 120 * rowHeight / 40 moves by three rows. Multiplying
    // first keeps small touchpad steps: a delta of 20 still gives half a row.
    _scroll->setValue(_scroll->value() - event->angleDelta().y() * rowHeight / 40);
    event->accept();
}

// The inverse of rowRect. Scrolled down by two and a half rows, position 0 falls in row 2, whose
// rectangle starts half a row above the widget. Points above the widget or below the last entry
// give -1.
int EntityList::rowAt(QPoint pos) const
{
    if (pos.y() < 0)
        return -1;
    const int row = (pos.y() + _scroll->value()) / rowHeight;
    return row < static_cast<int>(_entries.size()) ? row : -1;
}

QRect EntityList::rowRect(int row) const { return {0, row * rowHeight - _scroll->value(), width(), rowHeight}; }

// Scrolls by the least amount that shows the full row: to its top when it lies above, to its
// bottom edge when it lies below, and not at all when it is already visible.
void EntityList::scrollToRow(int row)
{
    const int top = row * rowHeight;
    if (top < _scroll->value())
        _scroll->setValue(top);
    else if (top + rowHeight > _scroll->value() + height())
        _scroll->setValue(top + rowHeight - height());
}

void EntityList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &t = veltraui::theme();
    const auto &selection = _explorer->controller()->selection();
    const auto &columns = _explorer->columns();
    const int listWidth = width() - (_scroll->isVisible() ? _scroll->width() : 0);
    const auto widths = _explorer->columnWidths(listWidth);
    const int first = _scroll->value() / rowHeight;
    // An exclusive end. The extra one covers a row cut off at the bottom: scrolled by 2.5 rows in
    // a view four rows high, rows 2 to 6 are painted.
    const int last = std::min<int>(static_cast<int>(_entries.size()), (_scroll->value() + height()) / rowHeight + 1);
    p.setPen(t.textPrimary);
    for (int row = first; row < last; ++row) {
        const QRect r = rowRect(row).adjusted(0, 0, -(width() - listWidth), 0);
        const auto &entry = _entries[row];
        const bool selected = std::find(selection.begin(), selection.end(), entry) != selection.end();
        // The opacities add up: a selected row has 0.06, 0.12 under the pointer and 0.16 when also
        // pressed. A row that isn't selected goes from 0 to 0.04 and then 0.08.
        qreal shade = selected ? 0.06 : 0.0;
        if (row == _hovered)
            shade += selected ? 0.06 : 0.04;
        if (row == _pressed)
            shade += 0.04;
        if (shade > 0)
            p.fillRect(r, veltraui::withAlpha(t.inactive, shade));
        int x = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QRect cell(r.left() + x, r.top(), widths[c], r.height());
            x += widths[c];
            if (columns[c]->builder) {
                // A builder may change pen, font or clipping; save and restore keep that from
                // reaching the next cells.
                p.save();
                columns[c]->builder(p, cell, entry);
                p.restore();
                continue;
            }
            const QString text = cellText(*entry, *columns[c]);
            if (text.isEmpty())
                continue;
            const QRect inner = cell.adjusted(cellPadding, 0, -cellPadding, 0);
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }
}

// A left press only records the row. Selecting and opening wait for the release, so a press can
// still turn into a drag without changing the selection first.
void EntityList::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->pos());
    _pressPos = event->pos();
    if (event->button() == Qt::RightButton) {
        _explorer->controller()->contextMenu(event->globalPosition().toPoint(), row >= 0 ? _entries[row] : nullptr);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (row < 0) {
        _explorer->controller()->resetSelection();
        return;
    }
    const EntityPtr &entry = _entries[row];
    // A second press counts when it hits the same entity, not just the same row, within 250 ms.
    // The validity check is needed because elapsed() has no meaning on a timer that isn't running.
    _doubleClick = _lastPressEntity == entry && _lastPress.isValid() && _lastPress.elapsed() < 250;
    _lastPressEntity = entry;
    _lastPress.start();
    _pressed = row;
    update();
}

void EntityList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _pressed < 0)
        return;
    const int row = _pressed;
    _pressed = -1;
    update();
    if (row >= static_cast<int>(_entries.size()) || rowAt(event->pos()) != row)
        return;  // the row is no longer the one pressed
    // A copy, not a reference: the calls below can make the controller notify, and setEntries then
    // replaces the vector.
    const EntityPtr entry = _entries[row];
    if (_doubleClick) {
        _doubleClick = false;
        // Forgetting the last press makes a quick third click start over instead of opening the
        // entry again.
        _lastPress.invalidate();
        _lastPressEntity.reset();
        _explorer->controller()->open({entry});
        return;
    }
    const auto mods = QApplication::keyboardModifiers();
    _explorer->controller()->select(entry, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
}

void EntityList::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer must travel the platform's drag distance from the press position, so a slightly
    // shaky click stays a click.
    if (_pressed >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->pos() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _startDrag(_pressed);
        return;
    }
    const int row = rowAt(event->pos());
    if (row != _hovered) {
        _hovered = row;
        update();
    }
}

void EntityList::leaveEvent(QEvent *)
{
    _hovered = -1;
    _pressed = -1;
    update();
}

void EntityList::_startDrag(int row)
{
    auto *c = _explorer->controller();
    const EntityPtr entry = _entries[row];
    const auto &sel = c->selection();
    // Dragging a row outside the selection selects it first, with the same modifiers as a click.
    // Dragging a selected row carries the whole selection along.
    if (std::find(sel.begin(), sel.end(), entry) == sel.end()) {
        const auto mods = QApplication::keyboardModifiers();
        c->select(entry, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    }
    _pressed = -1;
    dragged() = c->selection();
    bool folder = false;
    for (const auto &e : dragged())
        folder = folder || e->isDirectory();

    const auto &t = veltraui::theme();
    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels and drawn in logical ones: at a ratio of 2 the pixmap is 160 by
    // 160, while the coordinates below still run from 0 to 80.
    QPixmap box(QSize(80, 80) * dpr);
    box.setDevicePixelRatio(dpr);
    box.fill(Qt::transparent);
    {
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t.accent);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 80, 80), 8, 8);
        p.drawPixmap(16, 16, veltraui::glyphPixmap(folder ? veltraui::glyph::folder : veltraui::glyph::document, t.textOnAccentPrimary, 48));
        p.setBrush(t.textOnAccentPrimary);
        p.drawEllipse(QRectF(52, 52, 24, 24));
        p.setPen(t.accent);
        p.drawText(QRectF(52, 52, 24, 24), Qt::AlignCenter, QString::number(dragged().size()));
    }
    auto *data = new QMimeData;
    // The bytes hold just the number of entries as text, such as "3". The format name is what
    // draggedEntities checks.
    data->setData(QString::fromLatin1(Explorer::mimeType), QByteArray::number(static_cast<qulonglong>(dragged().size())));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(box);
    // The middle of the bottom edge, so the box sits above the pointer and leaves the drop target
    // visible.
    drag->setHotSpot(QPoint(40, 80));
    // Blocks until the drop or a cancel. The pointer may be anywhere by then, so the hover is
    // cleared afterwards.
    drag->exec(Qt::CopyAction);
    _hovered = -1;
    update();
}

}  // namespace explorer
