/*
 * Converts variables and templates between memory and JSON, and turns the text a variable holds
 * into the typed value the template engine works with. Reading and writing share one table of
 * names per enumeration, so a name written out is one that can be read back. A variable's value
 * stays text throughout: computedValue parses it when asked, and withValue turns an engine value
 * into text again.
 */
#include "templating/template.h"

#include "veltra_edit/i18n/strings.g.h"

#include <cmath>
#include <limits>

namespace templating {

using namespace json_readers;

namespace {

// Row order must follow the enumerators' numbers, because templateTypeName indexes this table with
// the enum itself.
const std::vector<std::pair<TemplateType, QString>> &templateTypes() {
    static const std::vector<std::pair<TemplateType, QString>> v{{TemplateType::program, QStringLiteral("program")},
                                                                 {TemplateType::component, QStringLiteral("component")}};
    return v;
}

// A new type needs its row at the position equal to its enumerator's number, or variableTypeName
// returns a neighbour's name.
const std::vector<std::pair<VariableType, QString>> &variableTypes() {
    static const std::vector<std::pair<VariableType, QString>> v{{VariableType::text, QStringLiteral("text")},
                                                                 {VariableType::int_, QStringLiteral("int")},
                                                                 {VariableType::double_, QStringLiteral("double")},
                                                                 {VariableType::bool_, QStringLiteral("bool")}};
    return v;
}

Json jsonText(const QString &s) { return Json(s.toStdString()); }

Json jsonOptionalText(const std::optional<QString> &s) { return s ? jsonText(*s) : Json(nullptr); }

Json jsonOptionalDouble(const std::optional<double> &d) {
    if (!d) return Json(nullptr);
    return Json(*d);  // a JSON float: written with a fractional part (5.0)
}

}  // namespace

QString templateTypeName(TemplateType type) { return templateTypes()[size_t(type)].second; }
QString variableTypeName(VariableType type) { return variableTypes()[size_t(type)].second; }

QString variableTypeLabel(VariableType type) {
    const auto &labels = veltra_edit::i18n::t().features.template_.labels;
    switch (type) {
    case VariableType::text: return labels.textType;
    case VariableType::int_: return labels.integerType;
    case VariableType::double_: return labels.realNumberType;
    case VariableType::bool_: return labels.booleanType;
    }
    return {};
}

// Gives no result for blank, malformed or infinite input; surrounding blanks are allowed, so " 1e3
// " gives 1000.
std::optional<double> parseDecimal(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Only the plain decimal notation: no hexadecimal, no "inf" or "nan".
    for (QChar c : t) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('+') && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return std::nullopt;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Empty text yields the zero of a numeric or boolean type, while text that does not fit the type
// yields an undefined value carrying the variable's name instead of an exception.
jinja::Value Variable::computedValue() const {
    switch (type) {
    case VariableType::text: return jinja::Value(value);
    case VariableType::int_: {
        if (value.isEmpty()) return jinja::Value(0);
        bool ok = false;
        // Whole numbers are read directly because a double cannot hold every 64-bit integer:
        // 9007199254740993 would come back ending in 992.
        const qlonglong exact = value.trimmed().toLongLong(&ok);
        if (ok) return jinja::Value(std::int64_t(exact));
        const auto d = parseDecimal(value);
        // The bound lies just under 2^63 (about 9.22e18), so the cast below cannot overflow. "7.9"
        // passes and becomes 7.
        if (!d || std::fabs(*d) >= 9.2e18) return jinja::Value::undefined(name);
        return jinja::Value(std::int64_t(std::trunc(*d)));
    }
    case VariableType::double_: {
        if (value.isEmpty()) return jinja::Value(0.0);
        const auto d = parseDecimal(value);
        if (!d) return jinja::Value::undefined(name);
        return jinja::Value(*d);
    }
    case VariableType::bool_:
        if (value.isEmpty()) return jinja::Value(false);
        // Only these exact lower-case words count; "True" or "1" ends up undefined.
        if (value == QLatin1String("true")) return jinja::Value(true);
        if (value == QLatin1String("false")) return jinja::Value(false);
        return jinja::Value::undefined(name);
    }
    return jinja::Value::undefined(name);
}

Variable Variable::withValue(const jinja::Value &v) const {
    Variable copy = *this;
    // Booleans are written in the very words computedValue accepts, so they survive the round
    // trip.
    if (v.isBool()) copy.value = v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    else copy.value = v.toOutput();
    if (copy.description.isEmpty()) copy.description = copy.name;
    return copy;
}

Variable Variable::fromJson(const Json &json) {
    auto at = [&](const char *key) -> const Json & {
        // Static, because a reference to it leaves the lambda. A missing key thus looks the same
        // to the readers as an explicit null.
        static const Json null;
        auto it = json.find(key);
        return it == json.end() ? null : *it;
    };
    Variable v;
    v.name = settingsToString(at("name"));
    v.description = settingsToString(at("description"));
    v.type = settingsToEnum(variableTypes(), at("type"), std::optional<VariableType>(VariableType::text));
    v.defaultValue = settingsToStringN(at("defaultValue"));
    v.required = settingsToBool(at("required"));
    v.value = settingsToString(at("value"));
    v.enumValues = settingsToListString(at("enumValues"));
    v.min = settingsToDoubleN(at("min"));
    v.max = settingsToDoubleN(at("max"));
    return v;
}

Json Variable::toJson() const {
    Json j = Json::object();
    j["name"] = jsonText(name);
    j["description"] = jsonText(description);
    j["type"] = jsonText(variableTypeName(type));
    j["defaultValue"] = jsonOptionalText(defaultValue);
    j["required"] = required;
    j["value"] = jsonText(value);
    // An absent list becomes null and an empty one an empty array, so the two stay distinct in the
    // file.
    if (enumValues) {
        Json arr = Json::array();
        for (const auto &e : *enumValues) arr.push_back(jsonText(e));
        j["enumValues"] = std::move(arr);
    } else {
        j["enumValues"] = nullptr;
    }
    j["min"] = jsonOptionalDouble(min);
    j["max"] = jsonOptionalDouble(max);
    return j;
}

// Fields left unset in the changes keep their present value; the type is carried over as it is.
Template Template::copyWith(const TemplateChanges &c) const {
    return Template(_type, c.id.value_or(_id), c.name.value_or(_name), c.variables.value_or(_variables),
                    c.code.value_or(_code), c.file.value_or(_file));
}

// The file name comes from the caller, since toJson does not store it.
Template Template::fromJson(const QString &file, const Json &json) {
    auto at = [&](const char *key) -> const Json & {
        static const Json null;
        auto it = json.find(key);
        return it == json.end() ? null : *it;
    };
    const TemplateType type = settingsToEnum(templateTypes(), at("type"), std::optional<TemplateType>(TemplateType::component));
    std::vector<Variable> variables =
        settingsToList<Variable>(at("variables"), [](const Json &j) { return Variable::fromJson(j); });
    return Template(type, settingsToString(at("id")), settingsToString(at("name")), std::move(variables),
                    settingsToString(at("code")), file);
}

Json Template::toJson() const {
    Json j = Json::object();
    j["type"] = jsonText(templateTypeName(_type));
    j["id"] = jsonText(_id);
    j["name"] = jsonText(_name);
    Json vars = Json::array();
    for (const auto &v : _variables) vars.push_back(v.toJson());
    j["variables"] = std::move(vars);
    j["code"] = jsonText(_code);
    return j;
}

QByteArray templateFileText(const Template &t) {
    // Written on a single line, with non-ASCII text left as UTF-8. The replace handler substitutes
    // bytes that are not valid UTF-8, where the default handler would throw.
    const std::string s = t.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace templating
