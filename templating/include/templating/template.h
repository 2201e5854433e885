#pragma once

// The template records: `Template` (one stored template) and `Variable`
// (one typed input of a template), with their JSON form. Values, copyable,
// compared field by field.

#include "templating/jinja/value.h"
#include "json_readers/settings_readers.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace templating {

using Json = nlohmann::ordered_json;

enum class TemplateType { program, component };
enum class VariableType { text, int_, double_, bool_ };

QString templateTypeName(TemplateType type);
QString variableTypeName(VariableType type);  // "text", "int", "double", "bool"
// The label of a variable type in the current language ("Text", "Integer",
// "Real number", "Boolean").
QString variableTypeLabel(VariableType type);

struct Variable {
    QString name;
    QString description{};
    VariableType type = VariableType::text;
    std::optional<QString> defaultValue{};
    bool required = false;
    QString value{};
    std::optional<QStringList> enumValues{};
    std::optional<double> min{};
    std::optional<double> max{};

    // What the template language sees: an undefined value when the text
    // does not read as the variable's type.
    jinja::Value computedValue() const;
    // A copy whose value is the text form of `v` and whose empty
    // description is replaced by the name.
    Variable withValue(const jinja::Value &v) const;

    // Throws json_readers::SettingsTypeError for a "min" or "max" of a wrong kind.
    static Variable fromJson(const Json &json);
    Json toJson() const;

    friend bool operator==(const Variable &, const Variable &) = default;
};

// Reads a decimal number as the variables and the int/float filters do:
// white space around it allowed, sign, fraction and exponent.
std::optional<double> parseDecimal(const QString &text);

struct TemplateChanges {
    // Each change is absent unless named.
    std::optional<QString> code{};
    std::optional<std::optional<QString>> file{};
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<std::vector<Variable>> variables{};
};

class Template {
public:
    // An empty component template (needed where a value must exist before
    // it is assigned, such as awaiting a task).
    Template() : _type(TemplateType::component) {}
    Template(TemplateType type, QString id, QString name, std::vector<Variable> variables, QString code,
             std::optional<QString> file = std::nullopt)
        : _type(type), _id(std::move(id)), _name(std::move(name)), _variables(std::move(variables)),
          _code(std::move(code)), _file(std::move(file)) {}

    TemplateType type() const { return _type; }
    const QString &id() const { return _id; }
    const QString &name() const { return _name; }
    const std::vector<Variable> &variables() const { return _variables; }
    const QString &code() const { return _code; }
    // The file name (not path) in the templates folder; none until saved.
    const std::optional<QString> &file() const { return _file; }

    // `type` cannot change.
    Template copyWith(const TemplateChanges &changes) const;

    // Throws on an element of "variables" that is not an object and on a
    // wrong "min"/"max"; every other oddity reads leniently.
    static Template fromJson(const QString &file, const Json &json);
    // The five keys in file order; `file` is never written.
    Json toJson() const;

    friend bool operator==(const Template &, const Template &) = default;

private:
    TemplateType _type;
    QString _id;
    QString _name;
    std::vector<Variable> _variables;
    QString _code;
    std::optional<QString> _file;
};

// The compact UTF-8 file text of a template (non-ASCII kept as is).
QByteArray templateFileText(const Template &t);

}  // namespace templating
