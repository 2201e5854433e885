#pragma once

// The "ravik" section of the settings file. `enabled` is only kept and
// written back; `autoStart` starts the local DNC server after the program
// has started (read by the shell at start-up).
//
// fromJson: a missing key or null reads as false, any other value that is
// not a boolean throws SettingsTypeError. toJson writes both keys, in the
// order "enabled", "autoStart".

#include "json_readers/settings_readers.h"

namespace veltra_edit::settings {

struct Ravik {
    bool enabled = false;
    bool autoStart = false;

    static Ravik fromJson(const json_readers::Json &object);
    json_readers::Json toJson() const;
    bool operator==(const Ravik &) const = default;
};

}  // namespace veltra_edit::settings
