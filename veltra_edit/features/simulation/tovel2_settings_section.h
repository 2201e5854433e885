#pragma once

// The simulation's section "tovel2" of the settings file: the wheel-zoom
// direction of the view and the three flags that relax the interpreter.
// Every run reads it anew from the settings service, so a change applies to
// the next run.

#include "veltra_edit/service/settings/preferences.h"
#include "veltra_edit/service/settings/tovel2.h"

namespace veltra_edit::settings {

// The section of the running settings service; defaults without one, and
// for a section that cannot be read (logged).
Tovel2 currentTovel2();

// Stores the section into the running settings service and saves the file
// (a failed write is only logged by the service).
void storeTovel2(const Tovel2 &section);

}  // namespace veltra_edit::settings
