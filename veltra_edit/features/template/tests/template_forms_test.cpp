/*
 * Pins down the rules behind the template dialogs using plain values and no widgets. Identifier
 * and name checks come first, then how an edited template is put together from a stored one.
 * VariableForm is followed from loading a Variable with from(), through valid(), to confirm(),
 * which builds the Variable to keep. The last test covers filling in values for insertion, where
 * each input returns a changed copy of the variable. Text that is not a number counts as 0 when
 * validated or shown, but confirm() turns it into no default.
 */
#include "veltra_edit/features/template/template_forms.h"

#include <gtest/gtest.h>

namespace veltra_edit::templates {

using namespace templating;
using namespace veltra_edit::templates;
namespace {

// Shared by the four rejected identifiers below, which differ in cause: a capital, a space, a
// digit and a non-ASCII letter.
const QString lowercaseMessage = QStringLiteral("Use lowercase only and underscores, no spaces");

// Empty input is reported as missing rather than as badly formed, so the two messages never
// compete. A lone underscore passes, which shows that no letter is required.
TEST(TemplateForms, IdentifierAndNameChecks) {
    struct Case {
        QString identifier;
        std::optional<QString> error;
    } cases[] = {
        {QString(), QStringLiteral("This field is required")},
        {QStringLiteral("Drill"), lowercaseMessage},
        {QStringLiteral("deep drill"), lowercaseMessage},
        {QStringLiteral("drill2"), lowercaseMessage},
        {QStringLiteral("perçage"), lowercaseMessage},
        {QStringLiteral("deep_drill"), std::nullopt},
        {QStringLiteral("_"), std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(identifierError(c.identifier), c.error) << c.identifier.toStdString();
    EXPECT_EQ(templateNameError(QString()), QStringLiteral("This field is required"));
    // A template's name is not trimmed before the check, so one space is enough.
    // VariableForm::nameError() differs: it rejects a name made of spaces.
    EXPECT_EQ(templateNameError(QStringLiteral(" ")), std::nullopt);
}

// Editing replaces the id and name and carries over type, code, file and variables from the stored
// template. The file must survive, as it ties the edited template to what is already on disk.
TEST(TemplateForms, EditDialogTitleAndResult) {
    EXPECT_EQ(editTemplateDialogTitle(std::nullopt, TemplateType::program), QStringLiteral("New template (programme)"));
    const Template stored(TemplateType::component, QStringLiteral("drill"), QStringLiteral("Drill"),
                          {Variable{QStringLiteral("depth")}}, QStringLiteral("G81"), QStringLiteral("a.json"));
    // The kind is the template's, whatever kind is passed.
    EXPECT_EQ(editTemplateDialogTitle(stored, TemplateType::program), QStringLiteral("Edit template (composant)"));

    // Passes program for a stored component on purpose: the result must stay a component, as in
    // the title check above.
    const Template edited = editedTemplate(stored, TemplateType::program, QStringLiteral("peck"), QStringLiteral("Peck"));
    EXPECT_EQ(edited.id(), QStringLiteral("peck"));
    EXPECT_EQ(edited.name(), QStringLiteral("Peck"));
    EXPECT_EQ(edited.type(), TemplateType::component);
    EXPECT_EQ(edited.code(), stored.code());
    EXPECT_EQ(edited.file(), stored.file());
    EXPECT_EQ(edited.variables(), stored.variables());

    // Without a stored template the passed kind does count, and the new template starts with no
    // variables and empty code.
    const Template made = editedTemplate(std::nullopt, TemplateType::program, QStringLiteral("p"), QStringLiteral("P"));
    EXPECT_EQ(made, Template(TemplateType::program, QStringLiteral("p"), QStringLiteral("P"), {}, QString()));
}

// Gives the form a valid name, so that the outcome of a case depends on its type, default and
// bounds alone.
VariableForm form(VariableType type, std::optional<QString> defaultValue, std::optional<double> min = std::nullopt,
                  std::optional<double> max = std::nullopt) {
    VariableForm f;
    f.name = QStringLiteral("depth");
    f.type = type;
    f.defaultValue = std::move(defaultValue);
    f.min = min;
    f.max = max;
    return f;
}

// Bounds are inclusive and apply to the number read from the default: "abc" reads as 0 and fails a
// minimum of 1, and a cleared double reads as 0 and fails a maximum of -1. An absent default is
// not checked at all, so it passes even with minimum 3 above maximum 1. A NaN bound makes the form
// invalid; since comparisons with NaN are false, a check written as "value > max" would let it
// through.
TEST(TemplateForms, VariableValidationPerType) {
    struct Case {
        const char *what;
        VariableForm form;
        bool valid;
    } cases[] = {
        {"int above max", form(VariableType::int_, QStringLiteral("12"), std::nullopt, 10.0), false},
        {"int within bounds", form(VariableType::int_, QStringLiteral("5"), 0.0, 10.0), true},
        {"int below min", form(VariableType::int_, QStringLiteral("-1"), 0.0, 10.0), false},
        {"int default never touched", form(VariableType::int_, std::nullopt, 3.0, 1.0), true},
        {"int not a number counts as 0", form(VariableType::int_, QStringLiteral("abc"), 1.0), false},
        {"double cleared counts as 0", form(VariableType::double_, QString(), std::nullopt, -1.0), false},
        {"double at max", form(VariableType::double_, QStringLiteral("2.5"), std::nullopt, 2.5), true},
        {"double nan bound", form(VariableType::double_, QStringLiteral("1"), std::nullopt, std::nan("")), false},
        // Bounds are not looked at for text and bool.
        {"text ignores bounds", form(VariableType::text, QStringLiteral("12"), std::nullopt, 10.0), true},
        {"bool ignores bounds", form(VariableType::bool_, QStringLiteral("true"), 5.0, 1.0), true},
    };
    for (const auto &c : cases) EXPECT_EQ(c.form.valid(), c.valid) << c.what;

    // Spaces around a name are ignored and spaces inside it are errors, so "  tool  " passes while
    // "tool number" does not. The form has no default, so valid() here follows the name alone.
    VariableForm named = form(VariableType::text, std::nullopt);
    const struct {
        QString name;
        std::optional<QString> error;
    } names[] = {{QString(), QStringLiteral("Name cannot be empty")},
                 {QStringLiteral("   "), QStringLiteral("Name cannot be empty")},
                 {QStringLiteral("tool number"), QStringLiteral("The name cannot contain spaces")},
                 {QStringLiteral("  tool  "), std::nullopt}};
    for (const auto &n : names) {
        named.name = n.name;
        EXPECT_EQ(named.nameError(), n.error) << n.name.toStdString();
        EXPECT_EQ(named.valid(), !n.error);
    }
}

// confirm() writes the same normalised text to defaultValue and value: an int "5.7" becomes "5", a
// double "5" becomes "5.0", and a bool other than "true" becomes "false". Where no default
// results, defaultValue is nullopt while value is the empty string. Bounds survive for int and
// double and are dropped for text and bool, even if the form still holds them from an earlier
// type.
TEST(TemplateForms, VariableConfirmedPerType) {
    struct Case {
        const char *what;
        VariableForm form;
        std::optional<QString> defaultValue;
        QString value;
        bool bounds;
    } cases[] = {
        {"int kept", form(VariableType::int_, QStringLiteral("5"), 0.0, 10.0), QStringLiteral("5"), QStringLiteral("5"), true},
        {"int truncated", form(VariableType::int_, QStringLiteral("5.7")), QStringLiteral("5"), QStringLiteral("5"), true},
        {"int not a number", form(VariableType::int_, QStringLiteral("x")), std::nullopt, QString(), true},
        {"double gets its fraction", form(VariableType::double_, QStringLiteral("5")), QStringLiteral("5.0"),
         QStringLiteral("5.0"), true},
        {"bool", form(VariableType::bool_, QStringLiteral("true")), QStringLiteral("true"), QStringLiteral("true"), false},
        {"bool other text", form(VariableType::bool_, QStringLiteral("yes")), QStringLiteral("false"),
         QStringLiteral("false"), false},
        {"text from double keeps text, drops bounds", form(VariableType::text, QStringLiteral("5.50"), 1.0, 9.0),
         QStringLiteral("5.50"), QStringLiteral("5.50"), false},
        {"empty default is none", form(VariableType::text, QString()), std::nullopt, QString(), false},
    };
    for (const auto &c : cases) {
        const Variable v = c.form.confirm();
        EXPECT_EQ(v.defaultValue, c.defaultValue) << c.what;
        EXPECT_EQ(v.value, c.value) << c.what;
        EXPECT_EQ(v.min, c.bounds ? c.form.min : std::nullopt) << c.what;
        EXPECT_EQ(v.max, c.bounds ? c.form.max : std::nullopt) << c.what;
        EXPECT_FALSE(v.enumValues) << c.what;
    }

    // The trimmed name also fills in a description that was left empty, so both come out as
    // "depth" without the spaces.
    VariableForm spaced = form(VariableType::text, std::nullopt);
    spaced.name = QStringLiteral("  depth ");
    const Variable v = spaced.confirm();
    EXPECT_EQ(v.name, QStringLiteral("depth"));
    EXPECT_EQ(v.description, QStringLiteral("depth"));
    EXPECT_FALSE(v.required);
}

TEST(TemplateForms, EditedVariableKeepsItsFieldsAndEmptyDefaultCountsAsZero) {
    Variable stored;
    stored.name = QStringLiteral("feed");
    stored.description = QStringLiteral("Feed rate");
    stored.type = VariableType::double_;
    stored.required = true;
    stored.min = 1.0;
    stored.max = 500.0;
    VariableForm f = VariableForm::from(stored);
    // from() turns a missing default into empty text, not nullopt. That is why this form is
    // checked against its bounds, unlike the "never touched" case above.
    EXPECT_EQ(f.defaultValue, QString());
    // No default, as the empty text, reads as 0, below the minimum.
    EXPECT_FALSE(f.valid());
    f.defaultValue = QStringLiteral("100");
    ASSERT_TRUE(f.valid());
    const Variable saved = f.confirm();
    EXPECT_TRUE(saved.required);
    EXPECT_EQ(saved.min, 1.0);
    EXPECT_EQ(saved.max, 500.0);
    EXPECT_EQ(saved.description, QStringLiteral("Feed rate"));
    // With nothing to edit, from() yields the same form as default construction.
    EXPECT_EQ(VariableForm::from(std::nullopt), VariableForm{});
}

// Integer bounds of -2.7 and 9.9 are cut toward zero to -2 and 9, so both limits still lie inside
// the stored range; rounding down would give -3, which is outside it. Doubles keep their bounds as
// they are.
TEST(TemplateForms, InsertInputsPerType) {
    auto variable = [](VariableType type, QString value) {
        Variable v;
        v.name = QStringLiteral("n");
        v.type = type;
        v.value = std::move(value);
        v.min = -2.7;
        v.max = 9.9;
        return v;
    };
    // Shown numbers follow the type: "7.9" is cut to 7 for an int and stays 7.9 for a double. Text
    // that cannot be read, or is empty, shows as 0.
    struct Shown {
        Variable v;
        double number;
    } shown[] = {{variable(VariableType::int_, QStringLiteral("7.9")), 7.0},
                 {variable(VariableType::int_, QStringLiteral("abc")), 0.0},
                 {variable(VariableType::double_, QStringLiteral("7.9")), 7.9},
                 {variable(VariableType::double_, QString()), 0.0}};
    for (const auto &s : shown) EXPECT_DOUBLE_EQ(shownNumber(s.v), s.number) << s.v.value.toStdString();

    const Variable i = variable(VariableType::int_, QStringLiteral("1"));
    EXPECT_EQ(inputMinimum(i), -2.0);
    EXPECT_EQ(inputMaximum(i), 9.0);
    // Input is cut, not rounded: 4.6 is stored as "4".
    EXPECT_EQ(withNumberInput(i, 4.6).value, QStringLiteral("4"));
    // A cleared integer input stores 0, shown as 0.
    EXPECT_EQ(withNumberInput(i, std::nullopt).value, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(shownNumber(withNumberInput(i, std::nullopt)), 0.0);
    // The description, empty, takes the name after the first change.
    EXPECT_EQ(withNumberInput(i, 1.0).description, QStringLiteral("n"));

    const Variable d = variable(VariableType::double_, QStringLiteral("1"));
    EXPECT_EQ(inputMinimum(d), -2.7);
    EXPECT_EQ(withNumberInput(d, 2.5).value, QStringLiteral("2.5"));
    // A cleared double stores "0", without the ".0" that confirm() adds to a whole default.
    EXPECT_EQ(withNumberInput(d, std::nullopt).value, QStringLiteral("0"));

    // The comparison is case-sensitive: "True" shows as off, and the input writes lowercase "true"
    // or "false".
    const Variable b = variable(VariableType::bool_, QStringLiteral("True"));
    EXPECT_FALSE(shownBool(b));
    EXPECT_EQ(withBoolInput(b, true).value, QStringLiteral("true"));
    EXPECT_TRUE(shownBool(withBoolInput(b, true)));
    EXPECT_EQ(withBoolInput(b, false).value, QStringLiteral("false"));

    EXPECT_EQ(withTextInput(variable(VariableType::text, QString()), QStringLiteral("T1")).value, QStringLiteral("T1"));
}

}  // namespace
}  // namespace veltra_edit::templates
