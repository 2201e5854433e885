#include "veltraui/frame/frame_host.h"

#include "veltraui/menu/context_menu.h"
#include "veltraui/toast/toast.h"

#include <QChildEvent>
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
}

FrameHost::~FrameHost() {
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
