#pragma once

// The tab that shows text: one EditorController with one pane or several
// side by side, the syntax kind of its content, a G-code analysis of the
// active pane kept current while the text changes, saving with the recent
// files, the save-before-close and reload prompts, and duplication.
//
// Ownership: the tab owns its controller (and through it the panes); the
// documents are shared with any duplicate (`std::shared_ptr<FileService>`
// held by the panes), so closing one of two tabs over the same document
// never disposes the document the other still shows.
//
// Threading: UI thread only. Hooks that wait for dialogs guard every step
// after a wait against the tab having been disposed meanwhile.

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/controllers/focus_node.h"
#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/core/tabs/pane_saving.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "gtools/gcode_analyse.h"
#include "veltra_edit/ui/workbench/dialogs/editor_dialogs.h"

#include <QCoroTask>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace code_editor {
class LinesView;
}

namespace veltra_edit {

using gtools::GCodeAnalyse;
using gtools::GCodeProgram;
using gtools::GCodeTool;

class EditorTab;

// Tabs that hold an editor controller (the editor tab, the template tab):
// what the application's save, undo, find and go-to actions address.
class IEditorTab {
public:
    virtual ~IEditorTab() = default;
    virtual code_editor::EditorController &controller() const = 0;
    virtual bool needSave() const = 0;
    virtual QCoro::Task<bool> save() = 0;
};

class SavableAsTab {
public:
    virtual ~SavableAsTab() = default;
    virtual QCoro::Task<bool> saveAs() = 0;
};

// A feature's side view around the editor (the simulation, the hex view).
class EditorTabExtraController {
public:
    virtual ~EditorTabExtraController() = default;
    // The view shown in the tab body instead of the plain editor; null keeps
    // the plain editor. The returned widget takes `editor` as a child.
    virtual QWidget *build(QWidget *editor, EditorTab &tab) = 0;
    // Called when the tab is disposed (the simulation stops its controller).
    virtual void tabDisposed() {}
};

// What an editor tab needs from the rest of the application. The shared
// environment is bound to the real services; tests give their own.
struct EditorTabEnvironment {
    std::function<QCoro::Task<std::optional<EditorSaveAction>>(QString title, std::optional<QString> path,
                                                              bool several)>
        saveDialog;
    std::function<QCoro::Task<EditorReloadAction>(QString path)> reloadDialog;
    std::function<QCoro::Task<void>(QString path)> reloadNotExistDialog;
    std::function<QCoro::Task<void>(std::exception_ptr failure)> errorDialog;
    // Line `line` (1-based) holds a character that `encoding` (its label)
    // cannot hold: true when the user chooses to save as UTF-8, false to
    // cancel and keep editing. Nothing has been written when it is asked.
    std::function<QCoro::Task<bool>(int line, QString encoding)> encodingDialog;
    // The save picker: the suggested file name and the starting folder; none
    // when the user chose nothing. The shell binds the file manager's.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName, std::optional<QString> initialDirectory)>
        saveRequest;
    // Records a saved path among the recent files.
    std::function<QCoro::Task<void>(QString path)> recentSave;
    // The syntax kind for a tab title (the extension association of the
    // highlight settings, else their default type).
    std::function<FileType(const QString &title)> fileTypeForTitle;
    // The id of a tab opened from a path; must agree with the file manager.
    std::function<QString(const QString &path)> normalizePath;
    // The G-code analysis; unset, tabs keep an empty analysis. The shell
    // binds GCodeAnalyser::analysis (the analysis lives in a feature library).
    std::function<GCodeAnalyse(std::int64_t startLine, const code_editor::LinesView &lines)> analyser;
    TabManager *tabManager = nullptr;  // null: the process-wide one

    // The process-wide environment, bound to the real dialogs and services.
    static std::shared_ptr<EditorTabEnvironment> &shared();
};

class EditorTab : public ATab, public IEditorTab, public SavableAsTab, public DuplicableTab {
    Q_OBJECT
public:
    EditorTab(std::unique_ptr<code_editor::EditorController> controller, QString id, QString title,
              bool reorderable = true, double width = 150,
              std::shared_ptr<const EditorTabEnvironment> environment = EditorTabEnvironment::shared());
    ~EditorTab() override;

    // ATab
    QWidget *build() override;
    std::optional<QIcon> icon() const override;
    char16_t closeIcon() const override;
    std::optional<QString> path() const override;
    QCoro::Task<void> requestFocus() override;
    QCoro::Task<void> activate() override;
    QCoro::Task<void> deactivate() override;
    QCoro::Task<void> gotFocus() override;
    QCoro::Task<CloseActions> onClose(bool several, CloseActions action) override;
    void dispose() override;

    // IEditorTab / SavableAsTab
    code_editor::EditorController &controller() const override { return *_controller; }
    bool needSave() const override;
    QCoro::Task<bool> save() override;
    QCoro::Task<bool> saveAs() override;
    // Opens the PDF export of the active pane.
    QCoro::Task<void> exportToPdf();

    // DuplicableTab: only this kind itself, not kinds derived from it.
    bool isDuplicable() const override;
    ATab *duplicate() override;

    int controllerLength() const;
    code_editor::Controller *activePane() const;
    code_editor::FocusNode &editorFocusNode() { return _editorFocus; }

    FileType fileType() const { return _fileType; }
    void changeFileType(FileType type);

    const std::shared_ptr<EditorTabExtraController> &extra() const { return _extra; }
    void setExtra(std::shared_ptr<EditorTabExtraController> extra);

    const std::optional<GCodeAnalyse> &analyse() const { return _analyse; }
    // Refreshes `analyse`. A document of 10,000 lines or more is analysed
    // on a worker over a copy of its lines (the result is applied when it
    // arrives, or dropped and the work restarted when the text changed
    // meanwhile); after its first analysis, a change only marks it outdated
    // unless `force`. Shorter documents are analysed at once.
    void doAnalysis(bool force = false);
    // Whether an analysis is running on a worker.
    bool analysisPending() const { return _pendingDocument != nullptr; }
    const GCodeProgram *currentProgram() const;
    const GCodeProgram *nextProgram() const;
    const GCodeTool *currentTool() const;
    const GCodeTool *nextTool() const;

    const EditorTabEnvironment &environment() const { return *_env; }

private:
    QCoro::Task<void> _checkFileChange();
    // How this tab's saves of `pane` meet the user (see pane_saving.h).
    PaneSaving _saving(code_editor::Controller *pane);
    void _onControllerUpdate();
    void _attachAnalysis();
    void _detachAnalysis();
    void _startBackgroundAnalysis(code_editor::Controller &pane);
    void _copyStep();
    void _onBackgroundAnalysis(std::optional<GCodeAnalyse> result);
    void _stopWatchingPending();
    TabManager &_manager() const;
    int _cursorLine() const;

    std::shared_ptr<const EditorTabEnvironment> _env;
    std::unique_ptr<code_editor::EditorController> _controller;
    code_editor::FocusNode _editorFocus;
    FileType _fileType = FileType::none;
    std::shared_ptr<EditorTabExtraController> _extra;
    std::optional<GCodeAnalyse> _analyse;
    code_editor::ListenerHandle _controllerHook = 0;
    code_editor::ListenerHandle _analysisHook = 0;
    code_editor::Controller *_analysedPane = nullptr;
    // The document a worker analysis is running over, watched for changes
    // until the result arrives (held, so a pane closed meanwhile cannot
    // leave the watch dangling).
    std::shared_ptr<code_editor::FileService> _pendingDocument;
    code_editor::ListenerHandle _pendingWatch = 0;
    bool _pendingStale = false;
    // Set until the worker has its snapshot of the lines, taken after the
    // current event (the tab is usually being built).
    bool _copying = false;
    // The body; a strip or a detached window borrows it by reparenting, so
    // it is guarded rather than owned through a smart pointer.
    QPointer<QWidget> _body;
    bool _disposed = false;
    // Coroutines of this tab check it after every wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The save picker of the shared environment until the shell binds the file
// manager's: a non-modal file dialog, awaited without a nested event loop.
// Answers the chosen path when accepted, none when rejected or when the
// dialog is destroyed before it finished.
QCoro::Task<std::optional<QString>> defaultSaveRequest(QString fileName, std::optional<QString> initialDirectory);

// The active tab when it is exactly an EditorTab, otherwise null.
EditorTab *activeEditorTab(const TabManager &manager = TabManager::instance());
bool isExactlyEditorTab(const ATab *tab);

}  // namespace veltra_edit
