#pragma once

// App: static application information, set once by `App::init` during the
// start-up and only read afterwards.

#include "veltraui/frame/app_params.h"

#include <QString>

namespace veltra_edit {

class App {
public:
    // Reads the version (the build's VERSION define, else the application
    // version) and the build channel (the build's VELTRA_BUILD_CHANNEL,
    // "stable" by default; an unknown name keeps stable).
    static void init();

    // The display form: "2.4.0" shows as "2.4", "0.9.0" stays.
    static QString version() { return displayVersion(_versionText); }
    static QString versionText() { return _versionText; }
    static veltraui::VersionTag versionTag() { return _tag; }
    static bool isDev() { return _tag == veltraui::VersionTag::dev; }
    static bool kDebugMode() { return _tag != veltraui::VersionTag::stable; }

    static QString displayVersion(const QString &text);
    static veltraui::VersionTag tagFromName(const QString &name, veltraui::VersionTag fallback);
    // Tests and the developer tools.
    static void setForTesting(QString versionText, veltraui::VersionTag tag);

private:
    static inline QString _versionText;
    static inline veltraui::VersionTag _tag = veltraui::VersionTag::dev;
};

}  // namespace veltra_edit
