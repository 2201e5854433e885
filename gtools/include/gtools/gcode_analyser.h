#pragma once

#include "gtools/gcode_analyse.h"

#include "code_editor/file/file_line.h"
#include "code_editor/file/text_manager.h"

#include <QStringView>

#include <cstdint>
#include <vector>

namespace gtools {

// Finds the NC programs of a document and what each one contains. Pure and
// synchronous: it reads the lines and keeps nothing between calls.
//
// The six patterns of the analysis are matched by hand-written scanners that
// give the same leftmost, greedy, non-overlapping matches as the regular
// expressions would; that keeps a 2 M-line document well inside a second.
class GCodeAnalyser {
public:
    // startLine: index of the first line read (negative means 0); lines
    // before it are never read. Filler lines read as empty texts.
    static GCodeAnalyse analysis(std::int64_t startLine, const std::vector<code_editor::FileLine>& lines);
    static GCodeAnalyse analysis(std::int64_t startLine, const code_editor::LinesView& lines);
};

// Whether the match [start, end) of line text t lies inside the line's
// parenthesised comment span (first "(" with a ")" after it, to the last ")").
bool isInComment(QStringView t, qsizetype start, qsizetype end);

}  // namespace gtools
