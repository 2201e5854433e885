#pragma once

#include "veltra_edit/features/iso_tolerance/data/iso286.h"

namespace veltra_edit::iso_tolerance {

// Shaft classes (lower-case codes, 204 of them): built on first use from the
// ISO 286-1 rules, then shared read-only for the rest of the run.
const ToleranceTable &tolerancesShaft();

} // namespace veltra_edit::iso_tolerance
