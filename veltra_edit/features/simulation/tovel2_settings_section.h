#pragma once

// The simulation's section "tovel2" of the settings file: the wheel-zoom
// direction of the view and the three flags that relax the interpreter.
// The settings service keeps the section as JSON; every run reads it anew,
// so nothing is copied and a change applies to the next run.

#include "veltra_edit/service/settings/preferences.h"

namespace veltra_edit::settings {

struct Tovel2 {
    bool invertZoom = false;
    bool ignoreParamNotConsumed = false;
    bool ignoreUnknownGCode = false;
    bool ignoreUnknownMCode = false;

    friend bool operator==(const Tovel2 &, const Tovel2 &) = default;

    // A missing key gives false; a key of another type raises
    // SettingsFormatError.
    static Tovel2 fromJson(const Json &object);
    // The four keys in the order above.
    Json toJson() const;
};

// The section of the running settings service; defaults without one, and
// for a section that cannot be read (logged).
Tovel2 currentTovel2();

// Stores the section into the running settings service and saves the file
// (a failed write is only logged by the service).
void storeTovel2(const Tovel2 &section);

}  // namespace veltra_edit::settings
