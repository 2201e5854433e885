#pragma once

// The three dialogs of the templates: the insert dialog (choose a template,
// give the values of its variables, then the caller's action evaluates and
// places the result), the create/edit dialog of a template's identifier and
// name, and the variable dialog. All are kit dialogs shown with showDialog,
// dismissible, on the UI thread. Their rules live in template_forms.h.

#include "templating/template_evaluator.h"
#include "templating/template_manager.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit::templates {

// The feature is built on the template language; their names read unqualified here.
using namespace templating;

struct TemplateParam {
    std::optional<QString> filePath;  // the file the result is meant for
};

// Evaluates with the dialog's evaluator and places the result; reports its
// own failures. The dialog closes when it ends, however it ends. While it
// runs the user may cancel: the dialog closes at once and `cancelled` turns
// true, so the action must not place a result that arrives afterwards (the
// worker itself ends at the latest at its time-out).
using InsertAction = std::function<QCoro::Task<void>(TemplateEvaluator, std::shared_ptr<const bool> cancelled)>;

// Whether the dialog closed confirmed.
QCoro::Task<bool> showInsertTemplateDialog(TemplateType kind, TemplateManager *manager, TemplateParam param,
                                           InsertAction action);
// With no template and a kind: create. With a template and no kind: edit.
QCoro::Task<std::optional<Template>> showEditTemplateDialog(std::optional<Template> edited,
                                                            std::optional<TemplateType> kind);
QCoro::Task<std::optional<Variable>> showCreateVariableDialog(std::optional<Variable> given);

}  // namespace veltra_edit::templates
