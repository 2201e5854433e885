#pragma once

// Lookups of the shell's services that the workbench views read. The views
// also run without them (tests, the demo): the settings then take their
// defaults and nothing is saved.

namespace veltra_edit::settings {
class SettingsService;
}

namespace veltra_edit {

settings::SettingsService *settingsServiceOrNull();

}  // namespace veltra_edit
