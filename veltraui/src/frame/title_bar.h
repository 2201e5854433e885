#pragma once

#include "veltraui/frame/app_params.h"
#include "veltraui/menu/flyout.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace veltraui {

class FrameHost;

// The menu bar: one flat button per top-level entry; group entries open a
// flyout in the frame's overlay (with a dismiss barrier below the title bar),
// at most one at a time; with one open, hovering another group switches.
class VeltraMenuBuilderWidget : public QWidget {
    Q_OBJECT
public:
    explicit VeltraMenuBuilderWidget(std::vector<std::shared_ptr<const code_editor::MenuData>> entries,
                                     QWidget *parent = nullptr);
    ~VeltraMenuBuilderWidget() override;

    void setEntries(std::vector<std::shared_ptr<const code_editor::MenuData>> entries);
    void showFlyout(std::shared_ptr<const code_editor::GroupMenuData> group, QPoint position);
    void closeFlyout(bool updateState = true);
    std::shared_ptr<const code_editor::GroupMenuData> openGroup() const { return _open; }
    VeltraMenuFlyout *flyout() const { return _flyout; }
    QList<QWidget *> entryButtons() const { return _buttons; }

    // Menu entries converted into flyout entries (recursive).
    static QList<QWidget *> convert(const std::vector<code_editor::MenuDataPtr> &children,
                                    std::function<void()> closeFlyout);

private:
    void _rebuild();
    void _pressed(int index);
    void _hovered(int index);

    std::vector<std::shared_ptr<const code_editor::MenuData>> _entries;
    QList<QWidget *> _buttons;
    QHBoxLayout *_row;
    std::shared_ptr<const code_editor::GroupMenuData> _open;
    QPointer<VeltraMenuFlyout> _flyout;
    QPointer<QWidget> _barrier;
};

// The 40-px title bar drawn from the current parameters.
class Menu : public QWidget {
    Q_OBJECT
public:
    explicit Menu(ParamsHolder *params, QWidget *parent = nullptr);

    VeltraMenuBuilderWidget *menuBar() const { return _menuBar; }
    // Opens the window menu (restore, minimise, maximise, close) at a global
    // position.
    void showWindowMenu(QPoint globalPosition);
    // Opens or closes the flyout of a title-bar action anchored at `anchor`.
    void toggleActionFlyout(const AppBarAction &action, QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();

    QPointer<ParamsHolder> _params;
    QHBoxLayout *_row;
    VeltraMenuBuilderWidget *_menuBar = nullptr;
    QPointer<QWidget> _logo;
    QPointer<QWidget> _header;
    QPointer<QWidget> _actionFlyout;
    QPointer<QWidget> _actionBarrier;
    const AppBarAction *_actionFlyoutOwner = nullptr;
    AppBarActionPtr _supportAction;
};

}  // namespace veltraui
