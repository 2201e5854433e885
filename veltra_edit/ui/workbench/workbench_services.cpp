/*
 * Looks up the settings service in the service locator and returns null when none is registered,
 * so callers must check the result.
 */
#include "veltra_edit/ui/workbench/workbench_services.h"

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"

namespace veltra_edit {

settings::SettingsService *settingsServiceOrNull() {
    if (!locator().isRegistered<settings::SettingsService>()) return nullptr;
    return &locator().get<settings::SettingsService>();
}

}  // namespace veltra_edit
