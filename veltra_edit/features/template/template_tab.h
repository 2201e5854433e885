#pragma once

// The tab in which a template is written: its code in an editor with the
// template highlighting, a live preview that evaluates the code in edit mode
// after every change of the code, the header with name and identifier, and
// the template's variables. It answers the shell's editor-tab interface, so
// save, undo, find and the like work in it.
//
// Evaluation: at most one of the tab's own evaluations runs at a time
// (`compiling`); changes that arrive meanwhile collapse into a single re-run
// (`recompile`) on the text of the moment it starts. Evaluations run on the
// evaluator's worker with its time-out, so the tab never waits for them.
//
// Threading: UI thread. Callbacks after an evaluation are guarded by
// `_alive`: a tab disposed meanwhile ignores the answer.

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/controllers/focus_node.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "templating/template_evaluator.h"
#include "templating/template_manager.h"

#include <memory>
#include <optional>

namespace veltra_edit::templates {

// The feature is built on the template language; their names read unqualified here.
using namespace templating;

class TemplateTab : public veltraui::ATab, public veltra_edit::IEditorTab {
    Q_OBJECT
public:
    // What the tab needs from the shell; tests give their own.
    struct Hooks {
        // The save-before-close question; none when dismissed.
        std::function<QCoro::Task<std::optional<veltra_edit::EditorSaveAction>>(QString title)> saveDialog;
        // The create/edit and variable dialogs.
        std::function<QCoro::Task<std::optional<Template>>(Template)> editDialog;
        std::function<QCoro::Task<std::optional<Variable>>(std::optional<Variable>)> variableDialog;
        code_editor::ControllerParamsProvider params;
    };
    static Hooks defaultHooks();

    TemplateTab(TemplateManager *manager, Template tpl, Hooks hooks = defaultHooks());
    ~TemplateTab() override;

    // ATab
    QWidget *build() override;
    std::optional<QIcon> icon() const override;
    char16_t closeIcon() const override;
    QCoro::Task<void> requestFocus() override;
    QCoro::Task<veltraui::CloseActions> onClose(bool several, veltraui::CloseActions action) override;
    void dispose() override;

    // IEditorTab
    code_editor::EditorController &controller() const override { return *_controller; }
    bool needSave() const override;
    QCoro::Task<bool> save() override;

    // The after-change callback; starts (or queues) an evaluation.
    QCoro::Task<void> editorChange();

    const Template &templ() const { return _template; }
    const std::vector<Variable> &variables() const { return _variables; }
    bool modified() const { return _modified; }
    bool compiling() const { return _compiling; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<TemplateResult> &result() const { return _result; }
    TemplateManager *manager() const { return _manager; }
    code_editor::FocusNode &focusNode() { return _focus; }
    const Hooks &hooks() const { return _hooks; }

    // The code as shown, lines joined by "\n".
    QString code() const;
    // Variable list edits: each marks the tab unsaved and notifies.
    void addVariable(Variable v);
    void replaceVariable(size_t index, Variable v);
    void removeVariable(size_t index);
    void replaceTemplate(Template t);

    // The status line texts: title and the two time lines (empty without result).
    QString statusTitle() const;
    QStringList statusDetails() const;

    static QString tabId(const Template &t);

private:
    void _notify() { emit changed(); }

    TemplateManager *_manager;
    Template _template;
    std::vector<Variable> _variables;
    Hooks _hooks;
    std::unique_ptr<code_editor::EditorController> _controller;
    code_editor::FocusNode _focus;
    code_editor::ListenerHandle _afterChange = 0;
    bool _modified;
    bool _compiling = false;
    bool _recompile = false;
    bool _disposed = false;
    std::optional<QString> _error;
    std::optional<TemplateResult> _result;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QPointer<QWidget> _view;
};

}  // namespace veltra_edit::templates
