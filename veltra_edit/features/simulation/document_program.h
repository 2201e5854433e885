#pragma once

// The program a run interprets, read from the editor's lines.
//
// A document holds its ASCII lines narrow (one byte a character) and widens
// a line in place when it is read as a QString; reading a whole program that
// way would double the document's memory on the UI thread for good. The
// texts are made here instead, as the run's own strings, from a frozen
// snapshot of the lines (which costs the UI thread a pointer per block) on
// whichever thread runs, and the document is left as it was.

#include "code_editor/file/file_line.h"
#include "code_editor/file/line_store.h"
#include "gcode/program.h"

#include <QString>

#include <stop_token>

namespace veltra_edit::simulation {

// The line's text as a string of its own (a wide line's string is shared),
// without widening the line. Safe beside other readers of the same line.
QString lineText(const code_editor::FileLine &line);

// Every line of `lines` in order; a long program is read on a few cores.
// Raises RunCancelled when `stop` is requested.
::gcode::Program programOf(const code_editor::LineStore &lines, std::stop_token stop = {});

}  // namespace veltra_edit::simulation
