#pragma once

// Lenient readers for values of decoded JSON settings and data files (the
// template files and their variables, the serial-link settings). Each takes
// the raw value found under a key — a null json for a missing key — and gives
// a value of the wanted kind; readers ending in N keep null as "none".
// They are pure: no state, the argument is never changed.
//
// The shell's settings module has readers with the same names but other
// rules (logging, colours); that family is a separate set of functions and
// must not be mixed with this one.

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace json_readers {

using Json = nlohmann::ordered_json;

// A value of a kind the reader refuses (an integer where a real is required,
// an array element that is not an object).
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// settingsToEnum with no values and no default.
class SettingsStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text form of a value that is not a text: numbers as JSON writes them
// (5, 2.5, 5.0), true/false, objects and arrays as compact JSON.
QString jsonTextForm(const Json &value);
// A JSON type's name for messages ("null", "number", "string" ...).
QString jsonTypeName(const Json &value);

std::optional<QString> settingsToStringN(const Json &value);
QString settingsToString(const Json &value);
std::optional<bool> settingsToBoolN(const Json &value);
bool settingsToBool(const Json &value, bool defaultValue = false);
// A text that is not a number gives none (see the .cpp for why).
std::optional<double> settingsToDoubleN(const Json &value);
QStringList settingsToListString(const Json &value);

template <typename T>
std::vector<T> settingsToList(const Json &value, const std::function<T(const Json &)> &convert) {
    std::vector<T> out;
    if (!value.is_array()) return out;
    out.reserve(value.size());
    for (const auto &element : value) {
        if (!element.is_object())
            throw SettingsTypeError("expected a JSON object in the list, got " + jsonTypeName(element).toStdString());
        out.push_back(convert(element));
    }
    return out;
}

// `values` pairs each enumeration value with its name, in declaration order.
template <typename E>
E settingsToEnum(const std::vector<std::pair<E, QString>> &values, const Json &name,
                 std::optional<E> defaultValue = std::nullopt) {
    if (name.is_string()) {
        const QString text = QString::fromStdString(name.get<std::string>());
        for (const auto &[v, n] : values)
            if (n == text) return v;
    }
    if (defaultValue) return *defaultValue;
    if (values.empty()) throw SettingsStateError("No element");
    return values.front().first;
}

}  // namespace json_readers
