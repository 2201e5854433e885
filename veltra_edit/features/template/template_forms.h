#pragma once

// The rules of the template dialogs' forms, kept apart from the widgets so
// that every check and conversion runs headless: the identifier and name of
// the create/edit dialog, the variable dialog's state with its validation
// and the variable it gives, and what the insert dialog shows and stores for
// each variable type. Values only; UI thread or any other.

#include "templating/template.h"

#include <QString>

#include <optional>

namespace veltra_edit::templates {

// The feature is built on the template language; their names read unqualified here.
using namespace templating;

// Create/edit dialog. None when the text passes.
std::optional<QString> identifierError(const QString &identifier);
std::optional<QString> templateNameError(const QString &name);
// "New template (programme)" / "Edit template (composant)" in the current
// language; the kind is the template's when one is given.
QString editTemplateDialogTitle(const std::optional<Template> &edited, std::optional<TemplateType> kind);
// The template the dialog gives on save: a copy of `edited` with the new
// identifier and name, or a new, empty template of `kind`.
Template editedTemplate(const std::optional<Template> &edited, TemplateType kind, const QString &identifier,
                        const QString &name);

// The variable dialog's state. `defaultValue` is none while the default of
// a new variable was never touched; an edited variable without default
// starts from the empty text.
struct VariableForm {
    QString name;
    QString description;
    VariableType type = VariableType::text;
    std::optional<QString> defaultValue;
    bool required = false;
    std::optional<double> min;
    std::optional<double> max;

    static VariableForm from(const std::optional<Variable> &given);

    std::optional<QString> nameError() const;
    bool valid() const;
    // Only meaningful while valid.
    Variable confirm() const;
    friend bool operator==(const VariableForm &, const VariableForm &) = default;
};

// Insert dialog: the number shown for an int or double variable (the value
// read as a decimal, truncated for int; 0 when it is not a number) and the
// variable after a change of its input. A cleared number input is none.
double shownNumber(const Variable &variable);
bool shownBool(const Variable &variable);
Variable withNumberInput(const Variable &variable, std::optional<double> number);
Variable withBoolInput(const Variable &variable, bool on);
Variable withTextInput(const Variable &variable, const QString &text);
// The bounds of an int or double input (integers truncated for int).
std::optional<double> inputMinimum(const Variable &variable);
std::optional<double> inputMaximum(const Variable &variable);

}  // namespace veltra_edit::templates
