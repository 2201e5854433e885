#pragma once

#include "code_editor/highlight/highlighter.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace code_editor {

// A text form of highlighting results, for review and for reference files:
// one block per document line, the line number and text, then one row per
// run with its column, length, colours ("#fg" or "#fg/#bg" when the
// background is not transparent), flags (b bold, i italic, u underline) and
// the run's text in quotes.

// The highlighter of a dialect named as on the command line ("gcode",
// "siemens", "heidenhain", "visualbasic", "template", "default"); null for
// an unknown name.
std::unique_ptr<Highlighter> makeHighlighter(QStringView dialect, bool dark);

// The default text style the line painter passes: black in the light theme,
// white at 90 % opacity in the dark one, on a transparent background.
HighlightData painterDefaultStyle(bool dark);

QString formatRuns(const QList<StyledRun>& runs);

// Splits `text` into lines at CRLF, LF or CR, marks the lines above the last
// line that is exactly "START" as header lines, and formats every line's runs.
QString dumpHighlighting(const Highlighter& highlighter, const QString& text, bool dark);

} // namespace code_editor
