#pragma once

// AppView: the main view of the window. Top to bottom: the ribbon bar
// around the editor area and the right panel, then the status bar. Key
// presses that nothing inside handled reach it and go to the features'
// shortcuts and then to the application's table; files dropped on it open
// in the order dropped. The focus it takes from a click on something that
// takes none (a ribbon button, a panel's margin), or that a dialog gives
// back to it, goes on to the active tab: the next key is the text's.
//
// The workbench's views (ribbon, editor area, right panel, status bar) are
// given as factories; a missing editor area is replaced by a plain tab page
// over the first tab strip, so the program stays usable on its own.

#include "veltra_edit/features/feature/feature.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace veltra_edit {

class TabManager;

// The state of the main view: which right-panel pane is open.
class AppViewModel {
public:
    AppViewModel();
    ~AppViewModel();
    AppViewModel(const AppViewModel &) = delete;
    AppViewModel &operator=(const AppViewModel &) = delete;

    const std::optional<Pane> &selectedPane() const { return _selected; }
    // The selected pane again closes it; another pane is selected.
    void selectPane(const Pane &pane);
    std::function<void()> onChanged;  // the view rebuilds

private:
    std::optional<Pane> _selected;
    FeatureNotifier::Handle _rightPanelListener = 0;
    code_editor::ListenerHandle _settingsListener = 0;
};

class AppView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::function<QWidget *(QWidget *editorArea)> ribbonBar;  // wraps the editor area; may be empty
        std::function<QWidget *()> editorArea;
        std::function<QWidget *(const std::vector<Pane> &, const std::optional<Pane> &, std::function<void(const Pane &)>)>
            rightPanel;
        std::function<QWidget *()> statusBar;
    };

    AppView(Parts parts, TabManager &tabs, QWidget *parent = nullptr);
    ~AppView() override;

    AppViewModel &model() { return _model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _rebuildRightPanel();

    Parts _parts;
    TabManager &_tabs;
    AppViewModel _model;
    QWidget *_row = nullptr;
    QPointer<QWidget> _rightPanel;
};

// The plain editor area: one tab page over the tab manager's first strip.
QWidget *makeFallbackEditorArea(TabManager &tabs);

}  // namespace veltra_edit
