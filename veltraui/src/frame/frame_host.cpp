#include "veltraui/frame/frame_host.h"

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>

namespace veltraui {

NavigatorKeyPtr &rootNavigatorKey() {
    static NavigatorKeyPtr key;
    return key;
}

FrameHost *resolveHost(const NavigatorKeyPtr &key) {
    if (key && key->attached()) return key->host();
    if (key) return nullptr;  // a given key that is not attached finds nothing
    const auto &root = rootNavigatorKey();
    return root ? root->host() : nullptr;
}

FrameHost::FrameHost(NavigatorKeyPtr key, QWidget *parent) : QWidget(parent), _key(std::move(key)) {
    if (_key) _key->_host = this;
    _contextMenu = new ContextMenuWrapper(this);
    _toasts = new ToastHost(this);
    // Keys and focus changes anywhere in the program pass here first: a
    // file picker's window closing gives the focus back through the window
    // system, which knows nothing of the dialog drawn inside this frame.
    qApp->installEventFilter(this);
    _focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _focusChanged(now); });
}

FrameHost::~FrameHost() {
    // The children go in ~QWidget, after this part of the frame: the focus
    // changes their going makes must not reach it.
    disconnect(_focusWatch);
    qApp->removeEventFilter(this);
    _routes.clear();
    // Children (routes, overlays, menus, toasts) go with the host; their
    // destructors finish any pending awaits first.
}

FrameHost *FrameHost::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<FrameHost *>(const_cast<QWidget *>(w))) return host;
    }
    return nullptr;
}

void FrameHost::pushRoute(QWidget *route) {
    route->setParent(this);
    route->setGeometry(0, _titleBarHeight, width(), std::max(0, height() - _titleBarHeight));
    _routes.emplace_back(route);
    route->show();
    restack();
}

void FrameHost::removeRoute(QWidget *route) {
    std::erase_if(_routes, [&](const QPointer<QWidget> &r) { return r.isNull() || r == route; });
}

int FrameHost::routeCount() const {
    return int(std::count_if(_routes.begin(), _routes.end(), [](const auto &r) { return !r.isNull(); }));
}

QWidget *FrameHost::topRoute() const {
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        if (*it) return *it;
    }
    return nullptr;
}

bool FrameHost::covers(const QWidget *widget) const {
    auto *route = qobject_cast<DialogRoute *>(topRoute());
    if (!widget || widget == this || !route || route->closing() || !isAncestorOf(widget)) return false;
    if (widget == route || route->isAncestorOf(widget)) return false;
    // The child of the frame that holds the widget says where it lies.
    const QWidget *top = widget;
    while (top->parentWidget() != this) top = top->parentWidget();
    for (const auto &r : _routes) {
        if (r == top) return true;  // a lower route
    }
    for (const auto &o : _overlay) {
        if (o == top) return false;
    }
    if (top == _toasts || (_contextMenu && top == _contextMenu->menuWidget())) return false;
    return top->geometry().bottom() >= _titleBarHeight;
}

bool FrameHost::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::FocusIn) return false;
    if (_routes.empty() || !watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    auto *route = qobject_cast<DialogRoute *>(topRoute());
    // With no control focused (the one the keys went back to was rebuilt
    // away) the window itself gets the keys: they are the dialog's as well.
    // (Not a key the dialog had and left unhandled, on its way up.)
    const QWidget *focus = QApplication::focusWidget();
    const bool toWindow = type != QEvent::FocusIn && route && !route->closing() &&
                          (widget == this || widget->isAncestorOf(this)) &&
                          !(focus && (focus == route || route->isAncestorOf(focus)));
    if (!toWindow && !covers(widget)) return false;
    if (type == QEvent::FocusIn) {
        // Told apart here, where the reason is known; acted on in
        // _focusChanged, once the change is complete.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        _coveredFocus = widget;
        _coveredFocusAsked = reason == Qt::OtherFocusReason;
        return false;
    }
    // A key on its way to a covered widget goes to the dialog instead.
    route->takeFocus();
    QWidget *target = QApplication::focusWidget();
    if (!target || target == widget || covers(target)) return true;
    auto *key = static_cast<QKeyEvent *>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()), key->device());
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void FrameHost::_focusChanged(QWidget *now) {
    if (!now || !covers(now)) return;
    auto *route = qobject_cast<DialogRoute *>(topRoute());
    // The program focused something under the dialog (a tab it opened):
    // that widget gets the focus when the dialog closes.
    if (now == _coveredFocus && _coveredFocusAsked) route->focusAfterClose(now);
    _coveredFocus = nullptr;
    route->takeFocus();
}

void FrameHost::insertOverlay(QWidget *entry, bool fullSize) {
    entry->setParent(this);
    _overlay.emplace_back(entry);
    if (fullSize) {
        _fullSize.emplace_back(entry);
        entry->setGeometry(rect());
    }
    entry->show();
    restack();
}

void FrameHost::restack() {
    std::erase_if(_routes, [](const auto &r) { return r.isNull(); });
    std::erase_if(_overlay, [](const auto &r) { return r.isNull(); });
    std::erase_if(_fullSize, [](const auto &r) { return r.isNull(); });
    for (auto &r : _routes) r->raise();
    for (auto &o : _overlay) o->raise();
    if (auto *menu = _contextMenu->menuWidget()) menu->raise();
    _toasts->raise();
}

void FrameHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (auto &r : _routes) {
        if (r) r->setGeometry(0, _titleBarHeight, width(), std::max(0, height() - _titleBarHeight));
    }
    for (auto &o : _fullSize) {
        if (o) o->setGeometry(rect());
    }
    _toasts->relayout();
    emit resized(event->size());
}

void FrameHost::childEvent(QChildEvent *event) {
    QWidget::childEvent(event);
    // A widget added to the page later (the layout's children) must stay below
    // the overlays.
    if (event->added() && _toasts && event->child() != _toasts) {
        QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
    }
}

}  // namespace veltraui
