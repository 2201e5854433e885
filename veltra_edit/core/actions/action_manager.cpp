/*
 * Carries out the editor's commands on a tab, whether they come from the menu, a shortcut or a
 * direct call. Tab-specific work goes through the callbacks in `_kinds`, which are tested before
 * use, so a missing callback turns its command into a no-op. Text commands first resolve the tab
 * to its active pane with `_pane`, and a null or unsuitable tab ends them quietly. Shortcuts pass
 * through `routeShortcut` to `doAction`, while menu entries call the command methods directly.
 * Commands that may wait are coroutines, which menu and shortcut code starts through `_detached`
 * because nothing there can await them.
 */
#include "veltra_edit/core/actions/action_manager.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/editor_controller.h"
#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace veltra_edit {

namespace {
// A plain pointer, neither created nor deleted here: whoever calls `setInstance` keeps the
// ownership.
ActionManager *processInstance = nullptr;
}

ActionManager::ActionManager(TabManager &tabs, FileManager &files, TabKinds kinds)
    : _tabs(tabs), _files(files), _kinds(std::move(kinds)) {}

// Throws until `setInstance` has been given a manager, and again after it has been given null, so
// the set-up must come before the first caller.
ActionManager &ActionManager::instance() {
    if (!processInstance) throw std::logic_error("the action manager is not set up");
    return *processInstance;
}

void ActionManager::setInstance(ActionManager *manager) { processInstance = manager; }

ATab *ActionManager::activeTab() const { return _tabs.activeTabOrNull(); }

void ActionManager::_detached(QCoro::Task<void> task, const char *what) { runAction(std::move(task), what); }

// Null has several causes here: no tab, no callback, a tab without an editor-like controller, or a
// controller with no active pane. Callers need a single null test for them.
code_editor::Controller *ActionManager::_pane(ATab *tab) const {
    if (!tab || !_kinds.editorLikeController) return nullptr;
    auto *controller = _kinds.editorLikeController(tab);
    return controller ? controller->activeController() : nullptr;
}

bool ActionManager::isEditorLike(ATab *tab) const { return _pane(tab) != nullptr; }

// Stricter than `isEditorLike`: the tab must be an editor tab and hold exactly one controller.
// With two controllers, `duplicateTab` and `exportToPdf` do nothing, while `saveTab` and
// `saveAsTab` still work.
bool ActionManager::isSingleEditor(ATab *tab) const {
    if (!tab || !_kinds.isEditorTab || !_kinds.isEditorTab(tab)) return false;
    auto *controller = _kinds.editorLikeController ? _kinds.editorLikeController(tab) : nullptr;
    return controller && controller->controllers().size() == 1;
}

QCoro::Task<void> ActionManager::newFile(std::optional<int> tabInstanceIndex) {
    NewEditorOptions options;
    options.tabInstanceIndex = tabInstanceIndex;
    auto opened = _files.newEditorTab(std::move(options));
    co_await std::move(opened);
}

QCoro::Task<void> ActionManager::openFiles() {
    auto picked = _files.pickFiles();
    co_await std::move(picked);
}

QCoro::Task<void> ActionManager::duplicateTab(ATab *tab) {
    if (!isSingleEditor(tab)) co_return;
    auto duplicated = _files.duplicateTab(tab);
    co_await std::move(duplicated);
}

// Accepts any editor-like tab, whereas `saveAsTab` insists on an editor tab.
QCoro::Task<void> ActionManager::saveTab(ATab *tab) {
    if (!isEditorLike(tab) || !_kinds.save) co_return;
    auto saved = _kinds.save(tab);
    co_await std::move(saved);
}

QCoro::Task<void> ActionManager::saveAsTab(ATab *tab) {
    if (!tab || !_kinds.isEditorTab || !_kinds.isEditorTab(tab) || !_kinds.saveAs) co_return;
    auto saved = _kinds.saveAs(tab);
    co_await std::move(saved);
}

bool ActionManager::canUndo(ATab *tab) const {
    auto *pane = _pane(tab);
    return pane && pane->canUndo();
}

bool ActionManager::canRedo(ATab *tab) const {
    auto *pane = _pane(tab);
    return pane && pane->canRedo();
}

// The second `_pane` call needs no null test: `canUndo` has just found a pane, and nothing
// suspends between the two calls. `redo` relies on the same order.
void ActionManager::undo(ATab *tab) {
    if (canUndo(tab)) _pane(tab)->undo();
}

void ActionManager::redo(ATab *tab) {
    if (canRedo(tab)) _pane(tab)->redo();
}

void ActionManager::find(ATab *tab) {
    if (auto *pane = _pane(tab)) pane->find(true);
}

void ActionManager::replace(ATab *tab) {
    if (auto *pane = _pane(tab)) pane->replace(true);
}

void ActionManager::selectAll(ATab *tab) {
    if (auto *pane = _pane(tab)) pane->selectAll(true);
}

QCoro::Task<void> ActionManager::goToLine(ATab *tab) {
    // A raw pointer would dangle if the tab were deleted during the wait; QPointer becomes null
    // instead.
    QPointer<ATab> guard = tab;
    auto *pane = _pane(tab);
    if (!pane || !_kinds.goToLine) co_return;
    // The pane's line count goes to the dialog callback. An empty answer ends the command without
    // moving the caret.
    auto asked = _kinds.goToLine(pane->lineCount());
    const std::optional<int> line = co_await std::move(asked);
    // The tab may have closed while the dialog was open.
    if (!line || !guard) co_return;
    // The pane is looked up afresh, since the one found before the wait may be gone or no longer
    // the active one even though the tab survived.
    auto *again = _pane(guard.data());
    if (!again) co_return;
    again->moveToEndLine(*line, false, true);
    // The dialog had the keyboard: give it back, so that typing goes on at
    // the chosen line.
    auto focus = guard->requestFocus();
    co_await focus;
}

// An empty result covers both a tab that is not an editor tab and an editor tab for which the
// callback finds no program.
std::optional<LineRange> ActionManager::getCurrentProgram(ATab *tab) const {
    if (!tab || !_kinds.isEditorTab || !_kinds.isEditorTab(tab) || !_kinds.currentProgram) return std::nullopt;
    return _kinds.currentProgram(tab);
}

std::optional<LineRange> ActionManager::getNextProgram(ATab *tab) const {
    if (!tab || !_kinds.isEditorTab || !_kinds.isEditorTab(tab) || !_kinds.nextProgram) return std::nullopt;
    return _kinds.nextProgram(tab);
}

void ActionManager::goToStartProgram(ATab *tab) {
    const auto program = getCurrentProgram(tab);
    if (auto *pane = _pane(tab); program && pane) pane->moveTo(program->start, 0, false, true);
}

void ActionManager::goToNextProgram(ATab *tab) {
    const auto program = getNextProgram(tab);
    if (auto *pane = _pane(tab); program && pane) pane->moveTo(program->start, 0, false, true);
}

bool ActionManager::canGoToStartTool(ATab *tab) const {
    return tab && _kinds.isEditorTab && _kinds.isEditorTab(tab) && _kinds.currentToolLine &&
           _kinds.currentToolLine(tab).has_value();
}

bool ActionManager::canGoToNextTool(ATab *tab) const {
    return tab && _kinds.isEditorTab && _kinds.isEditorTab(tab) && _kinds.nextToolLine &&
           _kinds.nextToolLine(tab).has_value();
}

// The callback is asked twice, once for the check and once for the value that is dereferenced, so
// it must give the same answer both times. `goToNextTool` works the same way.
void ActionManager::goToStartTool(ATab *tab) {
    if (!canGoToStartTool(tab)) return;
    if (auto *pane = _pane(tab)) pane->moveTo(*_kinds.currentToolLine(tab), 0, false, true);
}

void ActionManager::goToNextTool(ATab *tab) {
    if (!canGoToNextTool(tab)) return;
    if (auto *pane = _pane(tab)) pane->moveTo(*_kinds.nextToolLine(tab), 0, false, true);
}

// Asks the callback directly instead of going through `getCurrentProgram`, so the tab needs an
// active pane but is not tested for being an editor tab.
void ActionManager::selectProgram(ATab *tab) {
    auto *pane = _pane(tab);
    if (!pane || !_kinds.currentProgram) return;
    const auto program = _kinds.currentProgram(tab);
    if (program) pane->selectLines(program->start, program->end);
}

bool ActionManager::canShowInExplorer(ATab *tab) const {
    auto *pane = _pane(tab);
    return pane && pane->path().has_value();
}

// The check must come first: it guarantees both the pane and the path that the next step
// dereferences.
QCoro::Task<void> ActionManager::showInExplorer(ATab *tab) {
    if (!canShowInExplorer(tab)) co_return;
    auto opened = openPathInExplorer(*_pane(tab)->path());
    co_await std::move(opened);
}

// The path is taken by value so that the coroutine keeps its own copy across a suspension.
QCoro::Task<void> ActionManager::openPathInExplorer(QString path) {
    // A relative path is resolved against the process's current directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    if (_kinds.startProcess) {
        auto started = _kinds.startProcess(QStringLiteral("explorer.exe"),
                                           {QStringLiteral("/select,"), QDir::toNativeSeparators(absolute)});
        co_await std::move(started);
    }
#else
    // No explorer here: the folder opens in the desktop's file manager.
    if (_kinds.openWithSystem) _kinds.openWithSystem(QFileInfo(absolute).absolutePath());
    // With the Windows branch compiled out, this is the one statement that makes the function a
    // coroutine. Without it, the body would have to return a task object itself.
    co_return;
#endif
}

// Selects the first settings tab already open and creates one if there is none. Without the
// `isSettingsTab` callback the search is skipped, so each call opens another tab.
QCoro::Task<void> ActionManager::openSettings() {
    if (_kinds.isSettingsTab) {
        const auto found = _tabs.findTabFirstWhere([this](ATab *t) { return _kinds.isSettingsTab(t); });
        if (found) {
            auto selected = _tabs.select(*found);
            co_await std::move(selected);
            co_return;
        }
    }
    if (!_kinds.makeSettingsTab) co_return;
    auto opened = _files.openTab(_kinds.makeSettingsTab());
    co_await std::move(opened);
}

// Tries two places below the application's directory in order and opens the first file that
// exists. If neither does, nothing happens.
void ActionManager::openDocumentation() {
    const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    for (const QString &candidate : {base + QStringLiteral("/flutter_assets/assets/documentation/veltraedit_fr.pdf"),
                                     base + QStringLiteral("/assets/documentation/veltraedit_fr.pdf")}) {
        if (QFileInfo::exists(candidate)) {
            if (_kinds.openWithSystem) _kinds.openWithSystem(candidate);
            return;
        }
    }
}

QCoro::Task<void> ActionManager::exportToPdf(ATab *tab) {
    if (!isSingleEditor(tab) || !_kinds.exportToPdf) co_return;
    auto exported = _kinds.exportToPdf(tab);
    co_await std::move(exported);
}

void ActionManager::quit() {
    if (_kinds.quit) _kinds.quit();
}

QCoro::Task<void> ActionManager::doAction(AppActions action) {
    // Read once, before anything suspends, so the action stays with the tab that was active when
    // it began. It may be null, which the tab commands below accept.
    ATab *tab = activeTab();
    switch (action.code) {
    case AppActions::openFiles: {
        auto t = openFiles();
        co_await std::move(t);
        break;
    }
    case AppActions::newFile: {
        auto t = newFile();
        co_await std::move(t);
        break;
    }
    case AppActions::duplicateTab: {
        auto t = duplicateTab(tab);
        co_await std::move(t);
        break;
    }
    case AppActions::save: {
        auto t = saveTab(tab);
        co_await std::move(t);
        break;
    }
    case AppActions::saveAs: {
        auto t = saveAsTab(tab);
        co_await std::move(t);
        break;
    }
    case AppActions::undo: undo(tab); break;
    case AppActions::redo: redo(tab); break;
    case AppActions::goToLine: {
        auto t = goToLine(tab);
        co_await std::move(t);
        break;
    }
    default: break;  // 100, 101 and unknown codes: nothing
    }
}

void ActionManager::shortcutEvent(int key, bool down, Qt::KeyboardModifiers modifiers) {
    // Lives on the stack and is passed by address, so `routeShortcut` must be done with it when it
    // returns.
    const ModifierState keys(modifiers);
    const auto features = FeatureManager::instance().actions();
    routeShortcut({key, down, &keys}, features, [this](AppActions a) { _detached(doAction(a), "shortcut"); });
}

// A snapshot of the active tab: it does not follow later changes, so a new undo step, for
// instance, shows up only in the next call.
MenuState ActionManager::menuState() const {
    ATab *tab = activeTab();
    MenuState s;
    s.editorLike = isEditorLike(tab);
    s.editorTab = tab && _kinds.isEditorTab && _kinds.isEditorTab(tab);
    s.singleEditor = isSingleEditor(tab);
    s.canUndo = canUndo(tab);
    s.canRedo = canRedo(tab);
    s.canGoToStartProgram = canGoToStartProgram(tab);
    s.canGoToNextProgram = canGoToNextProgram(tab);
    // With no active tab the cast of null gives null, and the file type keeps its default.
    if (auto *editor = dynamic_cast<EditorTab *>(tab)) s.fileType = editor->fileType();
    return s;
}

// The entries capture this manager by pointer, so it must outlive the returned actions.
MenuActions ActionManager::menuActions() {
    // Each entry acts on the tab active when it is chosen.
    MenuActions a;
    a.newFile = [this] { _detached(newFile(), "new file"); };
    a.openFiles = [this] { _detached(openFiles(), "open files"); };
    a.duplicateTab = [this] { _detached(duplicateTab(activeTab()), "duplicate"); };
    a.saveTab = [this] { _detached(saveTab(activeTab()), "save"); };
    a.saveAsTab = [this] { _detached(saveAsTab(activeTab()), "save as"); };
    a.exportToPdf = [this] { _detached(exportToPdf(activeTab()), "export to PDF"); };
    a.openDocumentation = [this] { openDocumentation(); };
    a.quit = [this] { quit(); };
    a.undo = [this] { undo(activeTab()); };
    a.redo = [this] { redo(activeTab()); };
    a.find = [this] { find(activeTab()); };
    a.replace = [this] { replace(activeTab()); };
    a.selectAll = [this] { selectAll(activeTab()); };
    a.selectProgram = [this] { selectProgram(activeTab()); };
    a.goToLine = [this] { _detached(goToLine(activeTab()), "go to line"); };
    a.goToStartProgram = [this] { goToStartProgram(activeTab()); };
    a.goToNextProgram = [this] { goToNextProgram(activeTab()); };
    a.openSettings = [this] { _detached(openSettings(), "open settings"); };
    return a;
}

}  // namespace veltra_edit
