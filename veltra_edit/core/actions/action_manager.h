#pragma once

// ActionManager: the application actions that menus, ribbon, fast-access
// bar, tab strip, home page, context menu and keyboard run on the active
// tab. An action given a tab that does not qualify does nothing.
//
// What an action needs of a tab kind that lives elsewhere (the editor tab,
// the template tab, the go-to-line dialog, PDF export) comes through
// `TabKinds`, filled by the application at start-up.
//
// Threading: UI thread. Every asynchronous action is awaited or run
// detached with its failure logged and shown; none throws into the event
// loop.

#include "veltra_edit/core/actions/app_menus.h"
#include "veltra_edit/core/actions/app_shortcuts.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>

#include <optional>

namespace code_editor {
class Controller;
class EditorController;
}  // namespace code_editor

namespace veltra_edit {

class TabManager;
class FileManager;
using veltraui::ATab;

// A program or a tool call of the analysis: lines [start, end).
struct LineRange {
    int start = 0;
    int end = 0;
};

struct TabKinds {
    // The controller of an editor tab or a template tab; null otherwise.
    std::function<code_editor::EditorController *(ATab *)> editorLikeController;
    std::function<bool(ATab *)> isEditorTab;
    std::function<QCoro::Task<void>(ATab *)> save;    // editor-like tabs
    std::function<QCoro::Task<void>(ATab *)> saveAs;  // editor tabs
    std::function<std::optional<LineRange>(ATab *)> currentProgram, nextProgram;
    std::function<std::optional<int>(ATab *)> currentToolLine, nextToolLine;
    std::function<QCoro::Task<void>(ATab *)> exportToPdf;
    // The go-to-line dialog: a line index, or none when closed without one.
    std::function<QCoro::Task<std::optional<int>>(int lineCount)> goToLine;
    // The settings screen's tab (made when none is open) and its test.
    std::function<ATab *()> makeSettingsTab;
    std::function<bool(ATab *)> isSettingsTab;
    // Starts a program and waits for it; opens a file with the system's
    // default application.
    std::function<QCoro::Task<void>(QString program, QStringList args)> startProcess;
    std::function<void(QString path)> openWithSystem;
    std::function<void()> quit;
};

class ActionManager {
public:
    ActionManager(TabManager &tabs, FileManager &files, TabKinds kinds);
    static ActionManager &instance();
    static void setInstance(ActionManager *manager);

    TabKinds &kinds() { return _kinds; }
    ATab *activeTab() const;

    QCoro::Task<void> newFile(std::optional<int> tabInstanceIndex = std::nullopt);
    QCoro::Task<void> openFiles();
    QCoro::Task<void> duplicateTab(ATab *tab);
    QCoro::Task<void> saveTab(ATab *tab);
    QCoro::Task<void> saveAsTab(ATab *tab);
    bool canUndo(ATab *tab) const;
    bool canRedo(ATab *tab) const;
    void undo(ATab *tab);
    void redo(ATab *tab);
    void find(ATab *tab);
    void replace(ATab *tab);
    void selectAll(ATab *tab);
    QCoro::Task<void> goToLine(ATab *tab);
    std::optional<LineRange> getCurrentProgram(ATab *tab) const;
    std::optional<LineRange> getNextProgram(ATab *tab) const;
    bool canGoToStartProgram(ATab *tab) const { return getCurrentProgram(tab).has_value(); }
    bool canGoToNextProgram(ATab *tab) const { return getNextProgram(tab).has_value(); }
    void goToStartProgram(ATab *tab);
    void goToNextProgram(ATab *tab);
    bool canGoToStartTool(ATab *tab) const;
    bool canGoToNextTool(ATab *tab) const;
    void goToStartTool(ATab *tab);
    void goToNextTool(ATab *tab);
    void selectProgram(ATab *tab);
    bool canShowInExplorer(ATab *tab) const;
    QCoro::Task<void> showInExplorer(ATab *tab);
    QCoro::Task<void> openPathInExplorer(QString path);
    QCoro::Task<void> openSettings();
    void openDocumentation();
    QCoro::Task<void> exportToPdf(ATab *tab);
    void quit();

    bool isSingleEditor(ATab *tab) const;
    bool isEditorLike(ATab *tab) const;
    // Runs the action of a code on the active tab; other codes do nothing.
    QCoro::Task<void> doAction(AppActions action);
    // Key routing of the main view: feature shortcuts, then the table.
    void shortcutEvent(int key, bool down, Qt::KeyboardModifiers modifiers);

    // The menu state and actions of the active tab, for the root parameters.
    MenuState menuState() const;
    MenuActions menuActions();

private:
    code_editor::Controller *_pane(ATab *tab) const;
    void _detached(QCoro::Task<void> task, const char *what);

    TabManager &_tabs;
    FileManager &_files;
    TabKinds _kinds;
};

}  // namespace veltra_edit
