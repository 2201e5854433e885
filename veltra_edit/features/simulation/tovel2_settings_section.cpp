/*
 * Reads and replaces the simulation's section of the running service's preferences.
 */
#include "veltra_edit/features/simulation/tovel2_settings_section.h"

#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_services.h"

#include "veltraui/dialogs/dialogs.h"

namespace veltra_edit::settings {

Tovel2 currentTovel2() {
    SettingsService *service = settingsServiceOrNull();
    if (!service) return {};
    return service->preferences().tovel2;
}

void storeTovel2(const Tovel2 &section) {
    SettingsService *service = settingsServiceOrNull();
    if (!service) return;
    // The preferences in memory change first, so currentTovel2() returns the new section at once,
    // while the detached save may still be running.
    service->preferences().tovel2 = section;
    veltraui::runDetached(service->savePreferences(), "saving the simulation settings");
}

}  // namespace veltra_edit::settings
