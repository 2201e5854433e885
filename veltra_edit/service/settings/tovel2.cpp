/*
 * Converts the four switches of the section to and from JSON. Each read goes through one helper
 * that puts section and key into its error text, so that a value of the wrong type can be found in
 * the file from the message alone.
 */
#include "veltra_edit/service/settings/tovel2.h"

namespace veltra_edit::settings {

namespace {

bool _flag(const json_readers::Json &object, const char *key) {
    // A section that is not an object, null included, gives false for all four switches instead of
    // an error.
    if (!object.is_object() || !object.contains(key)) return false;
    const json_readers::Json &value = object.at(key);
    if (value.is_null()) return false;  // null counts as missing, as everywhere in the file
    if (!value.is_boolean()) throw json_readers::SettingsTypeError(std::string("tovel2.") + key + " is not a boolean");
    return value.get<bool>();
}

}  // namespace

Tovel2 Tovel2::fromJson(const json_readers::Json &object) {
    Tovel2 s;
    s.invertZoom = _flag(object, "invertZoom");
    s.ignoreParamNotConsumed = _flag(object, "ignoreParamNotConsumed");
    s.ignoreUnknownGCode = _flag(object, "ignoreUnknownGCode");
    s.ignoreUnknownMCode = _flag(object, "ignoreUnknownMCode");
    return s;
}

json_readers::Json Tovel2::toJson() const {
    json_readers::Json j = json_readers::Json::object();
    j["invertZoom"] = invertZoom;
    j["ignoreParamNotConsumed"] = ignoreParamNotConsumed;
    j["ignoreUnknownGCode"] = ignoreUnknownGCode;
    j["ignoreUnknownMCode"] = ignoreUnknownMCode;
    return j;
}

}  // namespace veltra_edit::settings
