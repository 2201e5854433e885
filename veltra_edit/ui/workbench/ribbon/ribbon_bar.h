#pragma once

// The ribbon's views: the row of ribbon tabs for the title bar, the frame
// around the editor area that shows the selected top menu's panel according
// to the mode, the panel content, and the fast-access buttons.

#include "veltra_edit/ui/workbench/ribbon/ribbon.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace veltra_edit {

class TabManager;

class RibbonMenu : public QWidget {
public:
    explicit RibbonMenu(Ribbon &ribbon = Ribbon::instance(), QWidget *parent = nullptr);
    ~RibbonMenu() override;
    void rebuild();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    Ribbon &_ribbon;
    code_editor::ListenerHandle _hook;
};

// Renders one laid-out panel.
class RibbonItems : public QWidget {
public:
    RibbonItems(double width, const std::vector<code_editor::MenuDataPtr> &entries, bool enabled,
                QWidget *parent = nullptr);
};

class RibbonBar : public QWidget {
public:
    RibbonBar(QWidget *child, TabManager &manager, Ribbon &ribbon = Ribbon::instance(), QWidget *parent = nullptr);
    ~RibbonBar() override;
    void rebuild();
    QWidget *panel() const { return _panel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void _layout();
    void _fillPanel();
    void _scheduleRebuild();

    // What the panel's items were made from.
    struct PanelContent {
        std::vector<code_editor::MenuDataPtr> entries;
        bool enabled = false;
        double width = 0;
        bool dark = false;
        bool operator==(const PanelContent &) const = default;
    };

    QWidget *_child;
    TabManager &_manager;
    Ribbon &_ribbon;
    QWidget *_panel;
    QPointer<QWidget> _items;
    QVariantAnimation _anim;
    std::vector<code_editor::MenuDataPtr> _lastShown;
    PanelContent _shownContent;
    code_editor::ListenerHandle _ribbonHook, _managerHook;
    bool _rebuildQueued = false;
};

class FastAccess : public QWidget {
public:
    explicit FastAccess(const std::vector<std::shared_ptr<const code_editor::ActionMenuData>> &entries,
                        QWidget *parent = nullptr);
};

}  // namespace veltra_edit
