#pragma once

// The settings screen: the kit's settings frame with the shell's General,
// Editor and Syntax highlighting pages, the Features page in development
// builds, the enabled features' pages and the About page. Every control
// writes its value into the shared preferences at once and saves; the pages
// show the stored values again after each save.

#include "veltra_edit/core/files/file_type.h"
#include "veltraui/settings/settings.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>

#include <optional>

namespace veltra_edit {

// The settings tab ("tab-settings"): its title follows the language.
class SettingsTab : public veltraui::WidgetTab<> {
public:
    SettingsTab();
    ~SettingsTab() override;

private:
    quint64 _listener = 0;
};

bool isSettingsTab(veltraui::ATab *tab);

// Opens the change log in its own tab ("tab-changelog", "Changelog"), or
// selects it when it is open already.
QCoro::Task<void> openChangelog();

// The association dialog over a working copy; none when cancelled or
// dismissed.
QCoro::Task<std::optional<ExtensionAssociation>> showEditHighlightAssociation(ExtensionAssociation current);

}  // namespace veltra_edit
