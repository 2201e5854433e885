/*
 * Converts the two switches of the section to and from JSON; both reads go through one helper that
 * decides what an absent or mistyped value means.
 */
#include "veltra_edit/service/settings/ravik.h"

namespace veltra_edit::settings {

namespace {
bool _flag(const json_readers::Json &object, const char *key) {
    // A section that is not an object reads as all false too; only a present, non-null value of
    // the wrong type throws.
    if (!object.is_object() || !object.contains(key)) return false;
    const json_readers::Json &value = object.at(key);
    if (value.is_null()) return false;
    if (!value.is_boolean()) throw json_readers::SettingsTypeError(std::string("ravik.") + key + " is not a boolean");
    return value.get<bool>();
}
}  // namespace

Ravik Ravik::fromJson(const json_readers::Json &object) {
    Ravik r;
    r.enabled = _flag(object, "enabled");
    r.autoStart = _flag(object, "autoStart");
    return r;
}

json_readers::Json Ravik::toJson() const {
    json_readers::Json j = json_readers::Json::object();
    j["enabled"] = enabled;
    j["autoStart"] = autoStart;
    return j;
}

}  // namespace veltra_edit::settings
