/*
 * Reads and writes the export envelope and turns single JSON values into text, flags, numbers and
 * colours. The envelope is checked for shape and types before anything is taken from it. Each
 * conversion has an answer for null, but they differ on other mismatches: numbers and colours
 * throw, flags fall back to false.
 */
#include "veltra_edit/service/settings/settings_export.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::settings {

SettingsExport SettingsExport::fromJson(const Json &o) {
    if (!o.is_object()) throw SettingsFormatError("the envelope is not an object");
    const auto key = o.find("key");
    const auto version = o.find("version");
    const auto data = o.find("data");
    if (key == o.end() || !key->is_string()) throw SettingsFormatError("the envelope has no text key");
    if (version == o.end() || !version->is_number_integer())
        throw SettingsFormatError("the envelope has no integer version");
    if (data == o.end() || !data->is_object()) throw SettingsFormatError("the envelope has no data object");
    return {QString::fromStdString(key->get<std::string>()), version->get<long long>(), *data};
}

Json SettingsExport::toJson() const {
    Json j = Json::object();
    j["key"] = key.toStdString();
    j["version"] = version;
    j["data"] = data;
    return j;
}

QString settingsToString(const Json &value) {
    return value.is_null() ? QString() : json_readers::jsonTextForm(value);
}

// A value that is neither null nor boolean is judged by its text form, which must equal "true"
// exactly; any other text is false, not an error.
bool settingsToBool(const Json &value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    return json_readers::jsonTextForm(value) == QLatin1String("true");
}

double settingsToDouble(const Json &value) {
    if (value.is_null()) return 0;
    // A JSON 5.0 passes here and the text "5" is parsed below, but a JSON 5 is an integer and ends
    // in the exception.
    if (value.is_number_float()) return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) throw SettingsFormatError("not a number: " + value.get<std::string>());
        return d;
    }
    throw SettingsFormatError(std::string("not a real number but ") +
                              (value.is_number() ? "an integer" : value.type_name()));
}

QColor colorFromHex(const QString &text) {
    QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    // "FF8000" has no alpha and becomes the opaque "ffFF8000". Seven digits become nine and so
    // fail the length check below.
    if (hex.size() == 6 || hex.size() == 7) hex = QStringLiteral("ff") + hex;
    bool ok = false;
    const quint64 v = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty() || hex.size() > 8) throw SettingsFormatError("not a hexadecimal colour: " + text.toStdString());
    return QColor::fromRgba(QRgb(v & 0xFFFFFFFFu));
}

QColor settingsToColor(const Json &value) {
    if (value.is_null()) return QColor(Qt::transparent);
    return colorFromHex(json_readers::jsonTextForm(value));
}

// Defined here so that the list template in the header needs no spdlog; it logs the type name, not
// the content.
void logInvalidList(const Json &value) {
    spdlog::warn("settingsToList received an invalid object: {}", value.type_name());
}

}  // namespace veltra_edit::settings
