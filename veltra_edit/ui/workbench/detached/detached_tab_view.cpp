/*
 * Shows one detached tab as a framed child window and translates mouse and focus events into
 * callbacks that carry its record. Hovering works out the grab, a left press on it starts a drag,
 * and later moves are reported until a button is released. The view doesn't compute its own new
 * geometry: setRecord() applies whatever size and offset it is given. It also swaps the tab
 * connection and the body, while refresh() redraws everything that depends on title, unsaved state
 * or focus.
 */
#include "veltra_edit/ui/workbench/detached/detached_tab_view.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>

namespace veltra_edit {

namespace {
constexpr int kTitleBar = 25;
// Narrower than the 8 px grab zone of detectEdge(), so 3 px of that zone lie over the body.
constexpr int kBorder = 5;

bool _needSave(ATab *tab) {
    // A null tab or one that isn't an editor tab fails the cast and counts as saved.
    auto *editor = dynamic_cast<IEditorTab *>(tab);
    return editor && editor->needSave();
}
}  // namespace

DetachedTabView::DetachedTabView(DetachedTabData record, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), _record(std::move(record)), _cb(std::move(callbacks)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::ClickFocus);
    _titleBar = new QWidget(this);
    _titleBar->setMouseTracking(true);
    // Presses on the title fall through to this view, which is what lets mousePressEvent() start a
    // move there.
    _titleBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(_titleBar);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    _mark = new QLabel(_titleBar);
    row->addWidget(_mark);
    _title = new QLabel(_titleBar);
    _title->setObjectName(QStringLiteral("detachedTitle"));
    row->addWidget(_title, 1);
    // Both buttons are children of the view: inside the title bar they would share its mouse
    // transparency and couldn't be clicked.
    _attach = new QToolButton(this);
    _attach->setAutoRaise(true);
    _attach->setFixedSize(22, 22);
    _attach->setObjectName(QStringLiteral("detachedAttach"));
    connect(_attach, &QToolButton::clicked, this, [this] {
        if (_cb.attach) _cb.attach(_record);
    });
    _close = new QToolButton(this);
    _close->setAutoRaise(true);
    _close->setFixedSize(22, 22);
    _close->setObjectName(QStringLiteral("detachedClose"));
    connect(_close, &QToolButton::clicked, this, [this] {
        if (_cb.close) _cb.close(_record);
    });
    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(1);
    setGraphicsEffect(_opacity);

    auto shortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *s = new QShortcut(keys, this);
        // Limits the keys to the window that holds the focus, so several detached windows can each
        // have the same shortcut.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Up), [this] {
        if (_cb.attach) _cb.attach(_record);
    });
    // Qt reports focus changes from ~QWidget, after this class is gone.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // `now` is null when the application loses focus. The refresh below still runs then,
        // because the colours depend on _focused().
        if (now && (now == this || isAncestorOf(now)) && _cb.focus) _cb.focus(_record);
        refresh();
    });
    // Comes last because it lays out and refreshes the children created above.
    setRecord(_record);
}

DetachedTabView::~DetachedTabView() {
    QObject::disconnect(_focusWatch);
    QObject::disconnect(_tabConnection);
    // The body belongs to the tab: hand it back instead of deleting it.
    if (_body && _body->parent() == this) {
        _body->hide();
        _body->setParent(nullptr);
    }
}

void DetachedTabView::setRecord(const DetachedTabData &record) {
    // Without this, each call for the same tab would add one more refresh per change.
    QObject::disconnect(_tabConnection);
    // Compares the tabs before _record is overwritten; afterwards they would be equal and the old
    // body would stay.
    if (_body && _body->parent() == this && record.tab != _record.tab) {
        _body->hide();
        _body->setParent(nullptr);
        _body = nullptr;
    }
    _record = record;
    if (_record.tab) {
        _tabConnection = connect(_record.tab, &ATab::changed, this, [this] { refresh(); });
        QWidget *body = _record.tab->build();
        if (body != _body) {
            _body = body;
            if (_body) {
                _body->setParent(this);
                _body->installEventFilter(this);
                _body->show();
                _record.tab->setFocusWidget(_body);
            }
        }
    }
    setGeometry(QRect(_record.offset.toPoint(), _record.size.toSize()));
    _placeBody();
    refresh();
}

void DetachedTabView::setShown(bool shown) {
    const qreal target = shown ? 1.0 : 0.0;
    // qFuzzyCompare is relative and doesn't work against 0, hence the 1 added to both sides.
    if (qFuzzyCompare(_opacity->opacity() + 1, target + 1)) {
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        return;
    }
    // No start value is set, so the fade begins at the current opacity.
    auto *fade = new QPropertyAnimation(_opacity, "opacity", this);
    fade->setDuration(100);
    fade->setEndValue(target);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Hidden windows keep their place but take no pointer input.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
}

bool DetachedTabView::_focused() const {
    QWidget *f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void DetachedTabView::refresh() {
    if (!_record.tab) return;
    const bool unsaved = _needSave(_record.tab);
    const QColor fg = veltraui::theme().dark || _focused() ? Qt::white : Qt::black;
    _mark->setPixmap(unsaved ? veltraui::glyphPixmap(veltraui::glyph::unsaved, fg, 12) : QPixmap());
    _mark->setVisible(unsaved);
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, fg);
    _title->setPalette(pal);
    // At a width of 300 the title gets 220 px; below a width of 100 the floor of 20 px applies.
    _title->setText(_title->fontMetrics().elidedText(_record.tab->title(), Qt::ElideRight,
                                                      std::max(20, width() - 80)));
    _attach->setIcon(veltraui::glyphIcon(veltraui::glyph::caretLeft, fg, 12));
    _close->setIcon(veltraui::glyphIcon(unsaved ? veltraui::glyph::unsaved : veltraui::glyph::close, fg, 12));
    update();
}

void DetachedTabView::_placeBody() {
    // At a width of 300 the title bar ends at 250, the attach button covers 250 to 272 and the
    // close button 274 to 296.
    _titleBar->setGeometry(0, 0, width() - 50, kTitleBar);
    _attach->move(width() - 50, 2);
    _close->move(width() - 26, 2);
    // A 300 x 200 window leaves a body of 290 x 170.
    if (_body) _body->setGeometry(kBorder, kTitleBar, width() - 2 * kBorder, height() - kTitleBar - kBorder);
}

void DetachedTabView::paintEvent(QPaintEvent *) {
    const veltraui::Theme &th = veltraui::theme();
    const QColor bar = _focused() ? th.accent : th.dark ? th.shades.darkest : th.shades.lightest;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(frame, bar);
    QPainterPath inner;
    inner.addRect(QRectF(kBorder, kTitleBar, width() - 2 * kBorder, height() - kTitleBar - kBorder));
    // Painted over the filled frame, so the bar colour remains visible as title bar and border.
    p.fillPath(inner, th.backgroundBase);
}

void DetachedTabView::_hover(QPointF at) {
    _grab = detectEdge(at, size());
    setCursor(cursorFor(_grab.edges));
    // While a grab is possible the body takes no pointer input, so a drag
    // that starts at an edge never reaches the content.
    if (_body) _body->setAttribute(Qt::WA_TransparentForMouseEvents, _grab.edges.any());
}

bool DetachedTabView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _body && event->type() == QEvent::MouseButtonPress) {
        // The press is observed, not consumed: the base filter returns false and the body still
        // receives it.
        if (_record.tab) veltraui::runDetached(_record.tab->requestFocus(), "detached focus");
        if (_cb.focus) _cb.focus(_record);
    }
    return QWidget::eventFilter(watched, event);
}

void DetachedTabView::mouseMoveEvent(QMouseEvent *event) {
    if (_dragging) {
        // Sent in parent coordinates, because local ones would shift as the window moves under the
        // pointer. The grab isn't recomputed during a drag, so edges and cursor stay as they were
        // at the press.
        if (_cb.dragUpdate) _cb.dragUpdate(_record, mapToParent(event->position()));
        return;
    }
    if (event->buttons() == Qt::NoButton) _hover(event->position());
}

void DetachedTabView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (_cb.focus) _cb.focus(_record);
    // Computes the grab afresh, since the last one may stem from an older pointer position or
    // window size.
    _hover(event->position());
    if (event->button() == Qt::LeftButton && _grab.listenDrag()) {
        _dragging = true;
        if (_cb.dragStart) _cb.dragStart(_record, mapToParent(event->position()), _grab.edges);
    }
}

// No callback marks the end of a drag; the geometry from the last dragUpdate simply stands.
void DetachedTabView::mouseReleaseEvent(QMouseEvent *) { _dragging = false; }

void DetachedTabView::leaveEvent(QEvent *) {
    // A fast resize can leave the window behind the pointer, so the cursor is kept while dragging.
    if (!_dragging) unsetCursor();
}

}  // namespace veltra_edit
