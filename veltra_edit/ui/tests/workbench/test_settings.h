#pragma once

// The settings service of the UI tests: registered once for the test
// program, on a folder of its own.

#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"

#include <QCoroTask>
#include <QTemporaryDir>

namespace veltra_edit::testing {

inline settings::SettingsService &testSettings() {
    static QTemporaryDir dir;
    if (!locator().isRegistered<settings::SettingsService>()) {
        locator().registerSingleton(std::make_unique<settings::SettingsService>(dir.path()));
        QCoro::waitFor(settings::SettingsService::instance().load());
    }
    return settings::SettingsService::instance();
}

}  // namespace veltra_edit::testing
