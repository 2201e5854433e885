#pragma once

// The compare tab: two documents side by side in one two-pane editor,
// aligned by the whole-file comparison and kept aligned while either side is
// edited (one-line re-comparison, filler lines for added or removed lines).
// It owns the sections of differences and moves between them, can reduce the
// display to them, exchanges the sides, saves each side, reloads a side that
// changed on disk and asks about unsaved changes when closed.
//
// The documents may be shared with editor tabs: the filler lines and marks
// exist in them only while this tab is active (deactivation and disposal
// clean them, activation compares again). Comparing never writes a file;
// only saving a side does, and only that side.
//
// Ownership: the tab owns its EditorController and focus node; the
// documents belong to whoever shares them. Every change of the tab's state
// emits ATab::changed. UI thread only; coroutines check `_alive` after every
// wait.

#include "compare/compare/whole_text_diff.h"
#include "compare/dialogs/editor_dialogs.h"
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/controllers/focus_node.h"
#include "code_editor/theme/editor_theme.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace compare {

enum class DisplayType { all, differencesOnly };
enum class CompareActions { save };

// What the tab needs from the application; defaults are the compare
// library's own dialogs and no save picker (a side without path then stays
// unsaved).
struct CompareTabEnvironment {
    // The save-location picker with the suggested file name; none when the
    // user chose nothing.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName)> saveRequest;
    std::function<QCoro::Task<EditorReloadAction>(QString file)> reloadDialog = showEditorReloadDialog;
    std::function<QCoro::Task<void>(QString file)> notExistDialog = showEditorReloadNotExistDialog;
    std::function<QCoro::Task<std::optional<EditorSaveActions>>(QStringList labels, bool several)> saveDialog =
        showEditorSaveDialog;
    // Shows an internal error to the user (the kit's error dialog).
    std::function<void(QString message)> errorDialog;
    // Saves a side as the application's editor tab saves its document: to
    // its path, or with `pickPath` to a path the user picks (`suggested` as
    // the name); a character its encoding cannot hold asks whether to save
    // as UTF-8, a failure is shown with its reason. True when written.
    // `present` tells whether the pane is still there after a dialog.
    // Unset: the plain save through `saveRequest`, whose failures reach the
    // caller.
    std::function<QCoro::Task<bool>(code_editor::Controller *pane, bool pickPath, QString suggested,
                                    std::function<bool()> present)>
        savePane;
};

using ThemeBuilder = std::function<std::shared_ptr<const code_editor::EditorTheme>()>;

class CompareTab : public veltraui::ATab {
    Q_OBJECT
public:
    CompareTab(std::unique_ptr<code_editor::EditorController> editor, QString id, ThemeBuilder themeBuilder,
               QString title, std::shared_ptr<const CompareTabEnvironment> environment =
                                  std::make_shared<CompareTabEnvironment>());
    ~CompareTab() override;

    code_editor::EditorController &editorController() const { return *_editor; }
    code_editor::Controller *leftController() const;
    code_editor::Controller *rightController() const;
    code_editor::Controller *currentController() const { return _current; }
    code_editor::FocusNode &focusNode() { return _focus; }
    const ThemeBuilder &themeBuilder() const { return _themeBuilder; }

    DisplayType displayType() const { return _displayType; }
    const QList<code_editor::Section> &sections() const { return _sections; }
    bool outdated() const { return _outdated; }
    bool initialising() const { return _initialising; }
    bool swapping() const { return _swapping; }
    // While a comparison runs on the worker pool (the first one, an update,
    // a swap): the view shows its progress and offers to cancel it.
    bool comparing() const { return _control != nullptr; }
    // How far the running comparison got, 0 to 1000.
    int comparisonProgress() const { return _control ? _control->permille.load() : 0; }
    // Stops the running comparison at its next check; the documents stay as
    // they were and the tab offers an update.
    void cancelComparison();
    const std::optional<QString> &error() const { return _error; }
    // A failure found before the tab could compare (a side that could not be
    // read): the tab shows it for the rest of its life and never compares.
    void setError(QString error);
    bool leftHasChange() const;
    bool rightHasChange() const;

    // The first comparison and every re-activation; does nothing while an
    // earlier one still runs.
    QCoro::Task<void> init();
    QCoro::Task<void> updateComparison();
    QCoro::Task<void> swap();
    void nextBlock();
    void previousBlock();
    void showOnlyDifferences();
    void showAll();
    // Saves the pane when its document has unsaved changes; true when it has
    // none left.
    QCoro::Task<bool> save(code_editor::Controller *pane);
    // Saves the pane unconditionally, asking for a path when it has none or
    // its file is not writable; true when written.
    QCoro::Task<bool> saveController(code_editor::Controller *pane);

    // ATab
    QWidget *build() override;
    std::optional<QIcon> icon() const override;
    char16_t closeIcon() const override;
    std::optional<QString> status() const override;
    std::optional<QColor> backgroundColor() const override;
    QCoro::Task<void> requestFocus() override;
    QCoro::Task<void> activate() override;
    QCoro::Task<void> deactivate() override;
    QCoro::Task<void> gotFocus() override;
    QCoro::Task<veltraui::CloseActions> onClose(bool several, veltraui::CloseActions action) override;
    QCoro::Task<void> closing() override;
    void dispose() override;
    bool needSave() const;

    // Exposed for tests: the handler of the current pane's text changes.
    void _textChanged(code_editor::TextOp op, const code_editor::Position &from, const code_editor::Position &to);

private:
    QCoro::Task<void> _internalUpdateComparison();
    QCoro::Task<void> _checkFileChange();
    void _controllerChanged(bool notify = true);
    void _detach();
    // _detach with the cleaning of the documents done on workers first.
    QCoro::Task<void> _leaveDocuments();
    code_editor::Controller *_other(code_editor::Controller *pane) const;
    void _setVisibleSections(const QList<code_editor::Section> &sections);

    std::shared_ptr<const CompareTabEnvironment> _env;
    std::unique_ptr<code_editor::EditorController> _editor;
    ThemeBuilder _themeBuilder;
    code_editor::Controller *_current = nullptr;
    code_editor::ListenerHandle _textHook = 0;
    code_editor::ListenerHandle _paneHook = 0;
    bool _paneHooked = false;
    // Every notification of a pane (its caret, its text) is a change of the
    // tab: the status bar follows the focused side's caret.
    code_editor::ListenerHandle _editorHook = 0;
    DisplayType _displayType = DisplayType::all;
    QList<code_editor::Section> _sections;
    bool _outdated = false;
    // The last comparison was cancelled: there are no sections to report.
    bool _cancelled = false;
    // The user (or leaving the tab) stopped the running comparison.
    bool _stopRequested = false;
    // A document was edited while the last comparison ran.
    bool _editedWhileComparing = false;
    bool _initialising = false;
    bool _swapping = false;
    std::shared_ptr<CompareControl> _control;
    std::optional<QString> _error;
    code_editor::FocusNode _focus;
    QPointer<QWidget> _body;
    bool _disposed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace compare
