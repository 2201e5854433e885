#pragma once

#include "veltra_edit/service/settings/preferences.h"

namespace veltra_edit {

// Applies a settings language to the text tables (one process-wide language
// for every package): auto follows the system, the others pick their table.
void updateLocale(settings::Language language);

}  // namespace veltra_edit
