/*
 * Checks and converts what the template dialogs hold, with plain values in and out. A check
 * returns the message to show, or none when the text passes. For a variable, from fills the form,
 * nameError and valid judge it, and confirm builds the result, relying on valid having passed. The
 * functions after it translate between a variable's stored text and the number, switch or text
 * input of the insert dialog. Numbers are read with parseDecimal throughout, and for int variables
 * fractions are cut toward zero.
 */
#include "veltra_edit/features/template/template_forms.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QRegularExpression>

#include <cmath>

namespace veltra_edit::templates {

using namespace templating;

using veltra_edit::i18n::t;

std::optional<QString> identifierError(const QString &identifier) {
    const auto &v = t().features.template_.validation;
    // Empty text is tested first because the pattern would refuse it too, with a message about
    // letters instead of the missing entry.
    if (identifier.isEmpty()) return v.fieldRequired;
    // Built once and reused. "side_pocket" passes; "Pocket2" fails for its capital and its digit.
    static const QRegularExpression pattern(QStringLiteral("^[a-z_]+$"));
    if (!pattern.match(identifier).hasMatch()) return v.useLowercaseOnly + QLatin1Char(' ') + v.andUnderscoresNoSpace;
    return std::nullopt;
}

std::optional<QString> templateNameError(const QString &name) {
    if (name.isEmpty()) return t().features.template_.validation.fieldRequired;
    return std::nullopt;
}

QString editTemplateDialogTitle(const std::optional<Template> &edited, std::optional<TemplateType> kind) {
    const auto &labels = t().features.template_.labels;
    // An edited template decides the type even if a kind is given as well; with neither, the title
    // speaks of a program.
    const TemplateType type = edited ? edited->type() : kind.value_or(TemplateType::program);
    // The two words are the same in every language.
    const QString typeText = type == TemplateType::component ? QStringLiteral("composant") : QStringLiteral("programme");
    return (edited ? labels.edit : labels.kNew) + QLatin1Char(' ') + labels.templateWithType(typeText);
}

Template editedTemplate(const std::optional<Template> &edited, TemplateType kind, const QString &identifier,
                        const QString &name) {
    // The kind is ignored for an edited template: its type cannot be changed through this dialog.
    if (edited) {
        TemplateChanges changes;
        changes.id = identifier;
        changes.name = name;
        return edited->copyWith(changes);
    }
    return Template(kind, identifier, name, {}, QString());
}

VariableForm VariableForm::from(const std::optional<Variable> &given) {
    VariableForm f;
    if (!given) return f;
    f.name = given->name;
    f.description = given->description;
    f.type = given->type;
    f.defaultValue = given->defaultValue.value_or(QString());
    f.required = given->required;
    f.min = given->min;
    f.max = given->max;
    return f;
}

std::optional<QString> VariableForm::nameError() const {
    const auto &v = t().features.template_.validation;
    // Spaces at the ends are forgiven, since confirm trims the name the same way: " depth " passes
    // as "depth", while "my depth" is refused.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return v.nameCannotBeEmpty;
    if (trimmed.contains(QLatin1Char(' '))) return v.noSpacesAllowed;
    return std::nullopt;
}

bool VariableForm::valid() const {
    if (nameError()) return false;
    if (type != VariableType::int_ && type != VariableType::double_) return true;
    // Called only where a default is present, because it dereferences the optional. With a maximum
    // of 10 and a minimum of 1, "12" fails the first test, "0.5" the second and "7" passes both.
    // Without a default neither bound is tested.
    const auto asNumber = [&] { return parseDecimal(*defaultValue).value_or(0.0); };
    if (max && defaultValue) {
        const double d = asNumber();
        // NaN compares with nothing: such a bound refuses every default.
        if (!(d <= *max)) return false;
    }
    // Reached only when the maximum, if there is one, has passed.
    return !min || !defaultValue || *min <= asNumber();
}

Variable VariableForm::confirm() const {
    Variable v;
    v.name = name.trimmed();
    v.description = description.isEmpty() ? v.name : description;
    v.type = type;
    // An empty default is stored as none, so the variable starts with an empty value.
    if (defaultValue && !defaultValue->isEmpty()) {
        const QString &text = *defaultValue;
        switch (type) {
        case VariableType::bool_:
            // Any text other than exactly "true" becomes "false", so the stored default is one of
            // these two words.
            v.defaultValue = text == QLatin1String("true") ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case VariableType::double_:
            if (const auto d = parseDecimal(text)) v.defaultValue = jinja::Value(*d).toOutput();
            break;
        case VariableType::int_:
            // The limit lies just below the largest 64-bit integer, about 9.22e18, which keeps the
            // conversion defined; a larger number or NaN leaves the default none. "3.7" is stored
            // as "3" and "-3.7" as "-3".
            if (const auto d = parseDecimal(text); d && std::fabs(*d) < 9.2e18)
                v.defaultValue = QString::number(qlonglong(std::trunc(*d)));
            break;
        case VariableType::text: v.defaultValue = text; break;
        }
    }
    v.required = required;
    // The form can still hold bounds entered under a number type before the type was switched;
    // they are not passed on for bool or text.
    if (type == VariableType::int_ || type == VariableType::double_) {
        v.min = min;
        v.max = max;
    }
    v.value = v.defaultValue.value_or(QString());
    return v;
}

double shownNumber(const Variable &variable) {
    const double d = parseDecimal(variable.value).value_or(0.0);
    if (variable.type == VariableType::int_) return std::trunc(d);
    return d;
}

bool shownBool(const Variable &variable) { return variable.value == QLatin1String("true"); }

Variable withNumberInput(const Variable &variable, std::optional<double> number) {
    // A cleared input stores 0 for both number types, not an empty value.
    if (!number) return variable.withValue(jinja::Value(0));
    // 4.9 is stored as the integer 4 for an int variable, while a double keeps its fraction in the
    // line below.
    if (variable.type == VariableType::int_) return variable.withValue(jinja::Value(std::int64_t(std::trunc(*number))));
    return variable.withValue(jinja::Value(*number));
}

Variable withBoolInput(const Variable &variable, bool on) { return variable.withValue(jinja::Value(on)); }

Variable withTextInput(const Variable &variable, const QString &text) { return variable.withValue(jinja::Value(text)); }

std::optional<double> inputMinimum(const Variable &variable) {
    if (!variable.min) return std::nullopt;
    return variable.type == VariableType::int_ ? std::trunc(*variable.min) : *variable.min;
}

std::optional<double> inputMaximum(const Variable &variable) {
    if (!variable.max) return std::nullopt;
    // None means no upper bound. For an int variable a maximum of 7.9 becomes 7, the largest whole
    // number it admits.
    return variable.type == VariableType::int_ ? std::trunc(*variable.max) : *variable.max;
}

}  // namespace veltra_edit::templates
