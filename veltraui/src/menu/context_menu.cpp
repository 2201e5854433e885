/*
 * Shows one context menu at a time over a frame host and takes it down again. A request in global
 * coordinates is mapped to the host, turned into flyout entries and placed by an estimated height;
 * the wrapper then holds data and widget until an item is pressed, Escape is hit or a press lands
 * outside. Group entries report their sub-menus opening and closing, and that count decides
 * whether an outside press closes the menu.
 */
#include "veltraui/menu/context_menu.h"

#include "veltraui/icons/icons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace veltraui {

// Works from the item count alone: 3 items give 2 * 35 + 45 = 115.
int estimatedMenuHeight(int itemCount) { return (itemCount - 1) * 35 + 45; }

// Pushes the menu back from the right and bottom edges: in an 800 by 600 area, 3 items at (700,
// 580) with the default width land at (550, 485).
QPoint contextMenuPlacement(QSize area, QPoint pos, int itemCount, std::optional<int> width) {
    const int w = width.value_or(250);
    const int h = estimatedMenuHeight(itemCount);
    int x = pos.x(), y = pos.y();
    if (x + w > area.width()) x = area.width() - w;
    if (y + h > area.height()) y = area.height() - h;
    return {x, y};
}

ContextMenuWrapper::ContextMenuWrapper(FrameHost *host) : QObject(host), _host(host) {
    qApp->installEventFilter(this);
}

void ContextMenuWrapper::show(ContextMenuData data, QPoint position) {
    if (_data) {
        hide();
        _ignoreNextOutsideTap = true;
    }
    _data = std::move(data);
    _position = position;
    // Group entries destroyed with an open sub-menu do not report its closing, so a count left
    // from the previous menu would keep outside presses from closing this one.
    _subMenus = 0;
    auto *menu = new VeltraMenuFlyout(_convert(_data->items), _data->cornerRadius, 2, _data->background,
                                      _data->elevation, _host);
    const int w = _data->width.value_or(250);
    menu->setFixedWidth(w);
    menu->adjustSize();
    menu->move(contextMenuPlacement(_host->size(), *_position, int(_data->items.size()), _data->width));
    menu->show();
    _menu = menu;
    QPointer<ContextMenuWrapper> self(this);
    closeOnEscape(menu, [self] {
        if (self) self->hide();
    });
    _host->restack();
}

void ContextMenuWrapper::hide() {
    _data.reset();
    _position.reset();
    if (_menu) {
        // Deferred deletion, because the call can come from a tile or the Escape watch inside this
        // very menu.
        _menu->hide();
        _menu->deleteLater();
    }
    _menu = nullptr;
}

void ContextMenuWrapper::_hideOutsideTap() {
    if (_ignoreNextOutsideTap) {
        _ignoreNextOutsideTap = false;
        return;
    }
    hide();
}

QList<QWidget *> ContextMenuWrapper::_convert(const std::vector<ContextMenuItemPtr> &items) {
    QList<QWidget *> out;
    QPointer<ContextMenuWrapper> self(this);
    for (const auto &item : items) {
        if (auto group = std::dynamic_pointer_cast<const ContextMenuGroup>(item)) {
            // The builder runs when the sub-menu opens and keeps its own copy of the children,
            // since hide() resets _data.
            auto children = group->children;
            auto *g = new VeltraMenuFlyoutGroup(
                group->leading, group->label, group->trailing,
                [self, children] { return self ? self->_convert(children) : QList<QWidget *>{}; }, true,
                std::nullopt,
                [self](bool open) {
                    if (self) self->_subMenus += open ? 1 : -1;
                },
                int(children.size()));
            out << g;
        } else {
            std::function<void()> press;
            if (item->onPressed) {
                auto action = item->onPressed;
                press = [self, action] {
                    // The action may destroy the wrapper, hence the second look at self after it.
                    action();
                    if (self) self->hide();
                };
            }
            out << new VeltraMenuFlyoutItem(item->leading, item->label, item->trailing, press, bool(item->onPressed));
        }
    }
    return out;
}

bool ContextMenuWrapper::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && _menu) {
        // Once per press: at the window's platform window, before any widget.
        auto *win = qobject_cast<QWindow *>(watched);
        // The application filter meets the same press again at the widgets, so other receivers are
        // passed over. False is returned on every path, which lets the press go on to what lies
        // beneath.
        if (!win || win != _host->window()->windowHandle()) return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint inHost = _host->mapFromGlobal(me->globalPosition().toPoint());
        if (_menu->geometry().contains(inHost)) return false;
        if (_subMenus > 0) return false;  // taps outside are the sub-menu's
        _hideOutsideTap();
    }
    return false;
}

void showContextMenu(ContextMenuData data, QPoint globalPosition, const NavigatorKeyPtr &key) {
    FrameHost *host = resolveHost(key);
    if (!host) return;
    host->contextMenu()->show(std::move(data), host->mapFromGlobal(globalPosition));
}

}  // namespace veltraui
