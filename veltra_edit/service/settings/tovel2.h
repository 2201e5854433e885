#pragma once

// The simulation's section "tovel2" of the settings file: the wheel-zoom
// direction of the view and the three flags that relax the interpreter.
// Read with the rest of the file, so that a wrong type makes the whole file
// unreadable like any other section; written back with its four keys.

#include "json_readers/settings_readers.h"

namespace veltra_edit::settings {

struct Tovel2 {
    bool invertZoom = false;
    bool ignoreParamNotConsumed = false;
    bool ignoreUnknownGCode = false;
    bool ignoreUnknownMCode = false;

    friend bool operator==(const Tovel2 &, const Tovel2 &) = default;

    // A missing or null key gives false; a key of another type raises
    // SettingsTypeError.
    static Tovel2 fromJson(const json_readers::Json &object);
    // The four keys in the order above.
    json_readers::Json toJson() const;
};

}  // namespace veltra_edit::settings
