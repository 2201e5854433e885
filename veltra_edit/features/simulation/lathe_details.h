#pragma once

// The details pane's text of a lathe motion, from the text tables: X as
// the diameter it is programmed as, the feed per revolution or per minute
// as the program gives it, the spindle speed or the cutting speed under
// G96 with the G50 limit, and the time or why it cannot be known. A lathe
// has no cutter compensation, so none is shown.

#include "gcode/instruction.h"

#include <QStringList>

namespace veltra_edit::simulation {

// The lines of `instruction`'s details (plain text, one entry per line);
// a line without motion says so. May raise
// the geometry errors of the motion (InstructionException).
QStringList latheDetails(const ::gcode::Instruction &instruction);

}  // namespace veltra_edit::simulation
