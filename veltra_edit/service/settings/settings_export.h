#pragma once

// The export envelope in which settings leave the application as a file of
// their own ({"key", "version", "data"}, e.g. the synchronisation
// configurations in .veltraes files), and the conversion functions that
// feature readers of such files use.
//
// These conversions are the feature-file family: settingsToDouble refuses a
// text that is not a number (a broken exchange file must not import as 0),
// settingsToList logs a warning for a value that is not a list. The lenient
// family of veltra_edit::settings (settings_readers.h) has other rules and is not
// to be mixed with this one.

#include "veltra_edit/service/settings/preferences.h"

#include <QColor>

#include <functional>
#include <vector>

namespace veltra_edit::settings {

struct SettingsExport {
    QString key;  // what the envelope holds ("settings:sync")
    long long version = 0;
    Json data = Json::object();

    // Requires all three keys with their types; SettingsFormatError otherwise.
    // Checking key and version against what is expected is the owner's task.
    static SettingsExport fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const SettingsExport &) const = default;
};

QString settingsToString(const Json &value);
bool settingsToBool(const Json &value);
// 0 for none, a real unchanged, a numeric text parsed; anything else
// (an integer included) throws SettingsFormatError.
double settingsToDouble(const Json &value);
// Transparent for none; otherwise the text form as #AARRGGBB or #RRGGBB
// (the "#" optional). Throws SettingsFormatError for a text that is not hex.
QColor settingsToColor(const Json &value);
QColor colorFromHex(const QString &text);

template <class T>
std::vector<T> settingsToList(const Json &value, const std::function<T(const Json &)> &read);
void logInvalidList(const Json &value);

template <class T>
std::vector<T> settingsToList(const Json &value, const std::function<T(const Json &)> &read) {
    std::vector<T> out;
    if (value.is_null()) return out;
    if (!value.is_array()) {
        logInvalidList(value);
        return out;
    }
    for (const auto &element : value) {
        if (!element.is_object())
            throw SettingsFormatError(std::string("a list element is not an object but ") + element.type_name());
        out.push_back(read(element));
    }
    return out;
}

}  // namespace veltra_edit::settings
