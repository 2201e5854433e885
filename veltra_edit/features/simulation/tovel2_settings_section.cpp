#include "veltra_edit/features/simulation/tovel2_settings_section.h"

#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_services.h"

#include "veltraui/dialogs/dialogs.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::settings {

namespace {

bool _flag(const Json &object, const char *key) {
    if (!object.is_object() || !object.contains(key)) return false;
    const Json &value = object.at(key);
    if (!value.is_boolean()) throw SettingsFormatError(std::string("tovel2.") + key + " is not a boolean");
    return value.get<bool>();
}

}  // namespace

Tovel2 Tovel2::fromJson(const Json &object) {
    Tovel2 s;
    s.invertZoom = _flag(object, "invertZoom");
    s.ignoreParamNotConsumed = _flag(object, "ignoreParamNotConsumed");
    s.ignoreUnknownGCode = _flag(object, "ignoreUnknownGCode");
    s.ignoreUnknownMCode = _flag(object, "ignoreUnknownMCode");
    return s;
}

Json Tovel2::toJson() const {
    Json j = Json::object();
    j["invertZoom"] = invertZoom;
    j["ignoreParamNotConsumed"] = ignoreParamNotConsumed;
    j["ignoreUnknownGCode"] = ignoreUnknownGCode;
    j["ignoreUnknownMCode"] = ignoreUnknownMCode;
    return j;
}

Tovel2 currentTovel2() {
    SettingsService *service = settingsServiceOrNull();
    if (!service) return {};
    try {
        return Tovel2::fromJson(service->preferences().tovel2);
    } catch (const std::exception &e) {
        spdlog::warn("Simulation settings unreadable, defaults used: {}", e.what());
        return {};
    }
}

void storeTovel2(const Tovel2 &section) {
    SettingsService *service = settingsServiceOrNull();
    if (!service) return;
    service->preferences().tovel2 = section.toJson();
    veltraui::runDetached(service->savePreferences(), "saving the simulation settings");
}

}  // namespace veltra_edit::settings
