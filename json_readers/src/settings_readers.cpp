/*
 * Turns raw JSON values into texts, flags, numbers and text lists without touching any shared
 * state. The text and flag readers build on one text form, so a quoted "true" and a bare true read
 * alike. The plain variants call the ones ending in N and put a default in place of none. The
 * number reader is the strict one and throws on kinds it does not take.
 */
#include "json_readers/settings_readers.h"

namespace json_readers {

QString jsonTextForm(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // Invalid UTF-8 inside the value is replaced; the default handler of dump would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString jsonTypeName(const Json &value) { return QString::fromLatin1(value.type_name()); }

std::optional<QString> settingsToStringN(const Json &value) {
    if (value.is_null()) return std::nullopt;
    return jsonTextForm(value);
}

QString settingsToString(const Json &value) { return settingsToStringN(value).value_or(QString()); }

std::optional<bool> settingsToBoolN(const Json &value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_boolean()) return value.get<bool>();
    const QString text = jsonTextForm(value);
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

bool settingsToBool(const Json &value, bool defaultValue) { return settingsToBoolN(value).value_or(defaultValue); }

std::optional<double> settingsToDoubleN(const Json &value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number_float()) return value.get<double>();
    if (value.is_string()) {
        // A text that does not parse gives none. The template files rely on
        // this ("min": "abc" reads as no bound); refusing it would make one
        // hand-edited bound fail the whole folder.
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
        return d;
    }
    // Integers end up here too: 2 is refused while 2.0 is read.
    throw SettingsTypeError("expected a floating-point number or a text, got " +
                            std::string(value.is_number() ? "an integer number" : value.type_name()));
}

QStringList settingsToListString(const Json &value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto &element : value) {
        // One element of another kind drops the texts gathered so far: ["a", 1] gives an empty
        // list, not "a".
        if (!element.is_string()) return {};
        out.append(QString::fromStdString(element.get<std::string>()));
    }
    return out;
}

}  // namespace json_readers
