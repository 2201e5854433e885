#pragma once

// Whole-file comparison: aligns two documents line by line with filler
// lines, marks the lines and characters that differ, and finds the sections
// around the differences. The pure steps (_syncCompare, _addEmptyLines,
// _calculateSections) work on plain line lists so they can run on a worker
// thread; the steps that touch documents run on the UI thread.

#include "compare/src/diff/diff_match_patch.h"
#include "code_editor/src/controllers/section.h"
#include "code_editor/src/file/file_line.h"

#include <QList>

#include <utility>

namespace compare {

using code_editor::Argb;
using code_editor::FileLine;
using code_editor::Section;

// ARGB marks. "Deleted" means present only in the left document, "inserted"
// only in the right one.
inline constexpr Argb kDeletedLineColor = 0x26E81123;
inline constexpr Argb kInsertedLineColor = 0x26107C10;
inline constexpr Argb kDeletedCharColor = 0x66E81123;
inline constexpr Argb kInsertedCharColor = 0x66107C10;

using AlignedLines = std::pair<QList<FileLine>, QList<FileLine>>;

// From the differences of the left text against the right text to the two
// aligned line lists (left, right), always of equal length.
AlignedLines _syncCompare(const DiffList &diffs);

// Appends `count` filler lines; with keepOpenLineLast the list's last line
// (its open line) stays last.
void _addEmptyLines(QList<FileLine> &lines, int count, bool keepOpenLineLast);

// The line ranges around the difference lines (a line of either side with a
// highlight), with two lines of context on each side; differences at most
// five lines apart share one section.
QList<Section> _calculateSections(const QList<FileLine> &left, const QList<FileLine> &right);

// The character-level marks of one aligned line pair after an edit: the
// built replacements for the left and the right line.
std::pair<FileLine, FileLine> _oneLinePair(const FileLine &left, const FileLine &right);

} // namespace compare
