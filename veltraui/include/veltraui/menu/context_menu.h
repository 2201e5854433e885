#pragma once

#include "veltraui/frame/frame_host.h"
#include "veltraui/menu/flyout.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltraui {

enum class ContextMenuVisibility { visible };

class ContextMenuItem;
using ContextMenuItemPtr = std::shared_ptr<const ContextMenuItem>;

// One entry of a pop-up menu. Without `onPressed` it is shown disabled.
class ContextMenuItem {
public:
    ContextMenuItem(QString label, std::function<void()> onPressed = {}, TileSlot leading = {}, TileSlot trailing = {})
        : label(std::move(label)), trailing(std::move(trailing)), leading(std::move(leading)),
          onPressed(std::move(onPressed)) {}
    virtual ~ContextMenuItem() = default;

    QString label;
    TileSlot trailing;
    TileSlot leading;
    std::function<void()> onPressed;
    ContextMenuVisibility visibility = ContextMenuVisibility::visible;
};

// An entry that opens a sub-menu; its onPressed is not used.
class ContextMenuGroup : public ContextMenuItem {
public:
    ContextMenuGroup(QString label, std::vector<ContextMenuItemPtr> children, TileSlot leading = {},
                     TileSlot trailing = {})
        : ContextMenuItem(std::move(label), {}, std::move(leading), std::move(trailing)),
          children(std::move(children)) {}
    std::vector<ContextMenuItemPtr> children;
};

struct ContextMenuData {
    std::vector<ContextMenuItemPtr> items;
    std::optional<int> width;  // 250 when absent
    int elevation = 2;
    qreal cornerRadius = 5;
    int innerSpacing = 2;
    std::optional<QColor> background;
};

// Top-left corner of a menu of `itemCount` top-level entries opened at `pos`
// in an area of `area`: moved left/up so that its width and estimated height
// ((n - 1) * 35 + 45) end at the area's edges; no further clamp.
QPoint contextMenuPlacement(QSize area, QPoint pos, int itemCount, std::optional<int> width);
// The estimated height of a menu of `itemCount` top-level entries, as the
// placement above reckons it.
int estimatedMenuHeight(int itemCount);

// The frame's single menu host: at most one pop-up at a time, above the page
// and the dialogs. An outside press (anywhere in the window) closes it unless
// a sub-menu is open, or the press is the one that replaced the menu.
class ContextMenuWrapper : public QObject {
    Q_OBJECT
public:
    explicit ContextMenuWrapper(FrameHost *host);

    // `position` in the host's coordinates.
    void show(ContextMenuData data, QPoint position);
    void hide();
    bool isShown() const { return _data.has_value(); }
    QWidget *menuWidget() const { return _menu.data(); }
    int openSubMenus() const { return _subMenus; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _hideOutsideTap();
    QList<QWidget *> _convert(const std::vector<ContextMenuItemPtr> &items);

    FrameHost *_host;
    std::optional<ContextMenuData> _data;
    std::optional<QPoint> _position;
    bool _ignoreNextOutsideTap = false;
    int _subMenus = 0;
    QPointer<VeltraMenuFlyout> _menu;
};

// Shows a menu at a global position through the frame of `key` (the root key
// when none). Without an attached frame the menu is dropped.
void showContextMenu(ContextMenuData data, QPoint globalPosition, const NavigatorKeyPtr &key = nullptr);

}  // namespace veltraui
