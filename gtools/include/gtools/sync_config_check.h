#pragma once

// Checks of the user-typed patterns of a synchronisation configuration, for
// the dialogs and the import to run when a pattern is set, before a
// synchronisation or a split ever meets it.

#include "gtools/sync_config.h"

#include <QString>

#include <optional>

namespace gtools {

// The engine's message for an invalid split pattern ("\@regex" split mode)
// or "\@regex" point rule; none when every pattern compiles. Patterns of
// other modes are not patterns and are not checked.
std::optional<QString> syncConfigPatternError(const gtools::SyncConfig& config);
std::optional<QString> syncPointPatternError(const gtools::SyncConfigPoint& point);

}  // namespace gtools
