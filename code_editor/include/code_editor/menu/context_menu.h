#pragma once

#include "code_editor/controllers/position.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace code_editor {

class Controller;

// ---- Content of the editor's context menu, given by the view's caller.

class ContextMenuBase {
public:
    virtual ~ContextMenuBase() = default;
};
using ContextMenuEntry = std::shared_ptr<const ContextMenuBase>;

// An entry; without `onPressed` it is shown disabled. `onPressed` gets the
// document position of the right click and the active pane.
class ContextMenuItem : public ContextMenuBase {
public:
    using OnPressed = std::function<void(const Position&, Controller&)>;
    ContextMenuItem(QString label, OnPressed onPressed = {}, std::optional<QIcon> icon = std::nullopt,
                    std::optional<QString> trailing = std::nullopt)
        : icon(std::move(icon)), trailing(std::move(trailing)), label(std::move(label)), onPressed(std::move(onPressed))
    {
    }
    std::optional<QIcon> icon;
    std::optional<QString> trailing;
    QString label;
    OnPressed onPressed;
};

// An entry that opens a sub-menu of its children on hover.
class ContextMenuGroup : public ContextMenuBase {
public:
    ContextMenuGroup(QString title, std::vector<ContextMenuEntry> children, bool enabled = true)
        : title(std::move(title)), children(std::move(children)), enabled(enabled)
    {
    }
    QString title;
    std::vector<ContextMenuEntry> children;
    bool enabled;
};

// An icon button of the command bar at the top of the menu.
struct CommandBarItem {
    QIcon icon;
    QString tooltip;
    std::function<void()> onPressed;
    bool enabled = true;
};

struct ContextMenu {
    std::vector<CommandBarItem> commandBarItems;
    std::vector<ContextMenuEntry> items;
};

// ---- State of one view's context menu.

// Visible flag and position (the right-click point in the view's
// coordinates). Both operations call the redraw callback, which the view
// answers by showing, moving or hiding its menu layer.
class VeltraContextMenuController {
public:
    static inline const QString defaultGroupId = QStringLiteral("code-editor-context-menu-id");

    explicit VeltraContextMenuController(std::function<void()> redraw, QString groupId = defaultGroupId)
        : redraw_(std::move(redraw)), groupId_(std::move(groupId))
    {
    }
    // Shows the menu (or keeps it shown) and redraws, even when it was shown.
    void show();
    // Hides a shown menu and redraws; nothing when hidden.
    void hide();
    bool visible() const { return visible_; }
    void setPosition(QPoint p) { position_ = p; }
    QPoint position() const { return position_; }
    int dx() const { return position_.x(); }
    int dy() const { return position_.y(); }
    const QString& groupId() const { return groupId_; }

private:
    std::function<void()> redraw_;
    QString groupId_;
    QPoint position_{0, 0};
    bool visible_ = false;
};

// ---- The editor library's flyout controls (separate from the UI kit's).

// Colours of the menu surface and its text roles.
struct MenuPalette {
    bool dark = false;
    QColor surface() const;
    QColor text() const;
    QColor primaryText() const;
    QColor disabledText() const;
    QColor hover() const;
};

// A menu surface: rounded 7, its entries in a column as tall as they need,
// 2 px free below. Every flyout carries a group id; a press outside every
// visible flyout of a group counts as a tap outside that group.
class VeltraMenuFlyout : public QWidget {
    Q_OBJECT
public:
    VeltraMenuFlyout(QString groupId, QList<QWidget*> entries, MenuPalette palette, int width = 200,
                     QWidget* parent = nullptr);
    ~VeltraMenuFlyout() override;
    const QString& groupId() const { return groupId_; }
    const MenuPalette& palette() const { return palette_; }
    // Whether a global point lies on a visible flyout of `groupId`.
    static bool groupContains(const QString& groupId, QPoint globalPoint);
    // Told when the pointer enters or leaves the flyout (sub-menus).
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString groupId_;
    MenuPalette palette_;
};

// A 35-px row: leading icon (16 px), label (14 pt), trailing text or icon.
// Without a callback it is drawn disabled and ignores presses.
class VeltraMenuTile : public QWidget {
    Q_OBJECT
public:
    VeltraMenuTile(std::optional<QIcon> leading, std::optional<QString> trailingText,
                   std::optional<QIcon> trailingIcon, QString label, std::function<void()> onPressed,
                   MenuPalette palette, QWidget* parent = nullptr);
    bool isActive() const { return static_cast<bool>(onPressed_) || lookEnabled_; }
    const QString& label() const { return label_; }
    // Runs the callback, as a press does; false when disabled.
    bool press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A group looks enabled by its flag without a callback of its own.
    bool lookEnabled_ = false;
    bool hovered_ = false;

private:
    std::optional<QIcon> leading_;
    std::optional<QString> trailingText_;
    std::optional<QIcon> trailingIcon_;
    QString label_;
    std::function<void()> onPressed_;
    MenuPalette palette_;
};

class VeltraMenuFlyoutItem : public VeltraMenuTile {
    Q_OBJECT
public:
    VeltraMenuFlyoutItem(std::optional<QIcon> icon, std::optional<QString> trailing, QString label,
                         std::function<void()> onPressed, MenuPalette palette, QWidget* parent = nullptr)
        : VeltraMenuTile(std::move(icon), std::move(trailing), std::nullopt, std::move(label), std::move(onPressed),
                         palette, parent)
    {
    }
};

// A tile with a right chevron whose sub-menu opens 200 ms after the pointer
// enters it and closes 50 ms after the pointer has left both the tile and
// the sub-menu (the grace lets the pointer travel into the sub-menu).
class VeltraMenuFlyoutGroup : public VeltraMenuTile {
    Q_OBJECT
public:
    static constexpr int openDelayMs = 200;
    static constexpr int closeDelayMs = 50;
    // `children` are built when the sub-menu opens (fresh widgets each time).
    VeltraMenuFlyoutGroup(QString title, std::function<QList<QWidget*>()> children, bool enabled,
                          MenuPalette palette, QWidget* parent = nullptr);
    ~VeltraMenuFlyoutGroup() override;
    VeltraMenuFlyout* subMenu() const { return subMenu_.data(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void open();
    void closeCheck();
    QString enclosingGroupId() const;

    std::function<QList<QWidget*>()> children_;
    MenuPalette palette_;
    bool tileHovered_ = false;
    bool subHovered_ = false;
    QTimer openTimer_;
    QTimer closeTimer_;
    QPointer<VeltraMenuFlyout> subMenu_;
};

// Where the menu's top-left corner goes for a right click at `position` in
// a view `available` wide: moved left by the width when it would pass the
// right edge, never left of 0; y as given.
QPoint contextMenuOrigin(int availableWidth, QPoint position, int width = 200);

// The menu layer of a view: places the content (a flyout) at the
// controller's position inside `parent`, above everything, and hides the
// controller's menu on a press outside every flyout of its group.
class ContextMenuWidget : public QWidget {
    Q_OBJECT
public:
    ContextMenuWidget(VeltraContextMenuController* controller, QWidget* content, int width, QWidget* parent);
    ~ContextMenuWidget() override;
    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VeltraContextMenuController* controller_;
    QWidget* content_;
};

} // namespace code_editor
