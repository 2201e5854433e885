#pragma once

// Whole-file comparison: aligns two documents line by line with filler
// lines, marks the lines and characters that differ, and finds the sections
// around the differences. The pure steps (_syncCompare, _addEmptyLines,
// _calculateSections) work on plain line lists so they can run on a worker
// thread; the steps that touch documents run on the UI thread.

#include "compare/compare/whole_text_diff.h"
#include "compare/diff/diff_match_patch.h"
#include "code_editor/controllers/row_line_numbers.h"
#include "code_editor/controllers/section.h"
#include "code_editor/file/file_line.h"

#include <QCoroTask>
#include <QList>

#include <memory>

#include <utility>
#include <vector>

namespace code_editor {
class TextManager;
}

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

// Bounds the character refinement of a whole-file comparison; which lines
// differ does not depend on it.
inline constexpr double kWholeFileTimeoutSeconds = 2.0;

using LineList = std::vector<FileLine>;
using AlignedLines = std::pair<LineList, LineList>;

// From the differences of the left text against the right text to the two
// aligned line lists (left, right), always of equal length.
AlignedLines _syncCompare(const DiffList &diffs);

// Appends `count` filler lines; with keepOpenLineLast the list's last line
// (its open line) stays last.
void _addEmptyLines(LineList &lines, int count, bool keepOpenLineLast);

// The line ranges around the difference lines (a line of either side with a
// highlight), with two lines of context on each side; differences at most
// five lines apart share one section.
QList<Section> _calculateSections(const LineList &left, const LineList &right);

// The character-level marks of one aligned line pair after an edit: the
// built replacements for the left and the right line.
std::pair<FileLine, FileLine> _oneLinePair(const FileLine &left, const FileLine &right);

// The aligned lines of two documents, as _syncCompare of diffWholeTexts of
// their texts gives them, computed from the lines themselves: equal lines
// share their contents with the given ones (no text is copied but that of
// the replaced blocks), and every line keeps its own line end. Filler lines
// and marks in the input are ignored. `refineSeconds` bounds the character
// refinement, counted from the end of the line pass. Any thread; throws
// CompareCancelled when `control` is cancelled.
AlignedLines alignLines(const LineList &left, const LineList &right, double refineSeconds,
                        CompareControl *control = nullptr);

// Receives the rows of a whole-file comparison in order (see alignTexts).
class RowSink {
public:
    virtual ~RowSink() = default;
    // `count` rows whose two sides are the same unmarked lines: those from
    // line `leftLine` of the left text and from `rightLine` of the right one.
    virtual void equalRows(size_t leftLine, size_t rightLine, size_t count) = 0;
    // One row of lines built by the alignment.
    virtual void row(const FileLine &left, const FileLine &right) = 0;
};

struct TextAlignment {
    QList<Section> sections;
    // Rows of each side; always equal for a well-formed alignment, and only
    // as many rows as the shorter side has reach the sink.
    size_t leftRows = 0;
    size_t rightRows = 0;
};

// The rows of _syncCompare(diffWholeTexts(left, right, refineSeconds)) of
// the two texts the lines stand for (every line end a line feed) and their
// sections, handed to `sink` one after the other instead of held: runs of
// equal lines reach it as line numbers, and only the replaced blocks are
// decoded, refined and built into lines. So the memory of comparing two
// files is about that of their bytes. Any thread; throws CompareCancelled
// when `control` is cancelled.
TextAlignment alignTexts(const ByteLines &left, const ByteLines &right, double refineSeconds, RowSink &sink,
                         CompareControl *control = nullptr);

// Aligns two whole documents in place: afterwards both hold the same
// number of lines with fillers, highlights and character decorations.
// Completes with the sections around the differences. The documents' lines
// are read on the UI thread (their contents shared, not copied); the diff
// (its character refinement bounded by two seconds), the alignment, the
// sections and the caches of the aligned lines run on the worker pool, and
// each document then takes its aligned lines in one swap, so the event loop
// never waits for a pass over the line objects. With `numbers`, it receives
// the file line numbers of the aligned rows, counted on the worker too. Both documents must outlive the
// await (the caller keeps them and switches their notifications off around
// the call). The fillers and marks are no edit: like cleanLines they bypass
// the history and leave the change flag alone. Throws CompareCancelled when
// `control` is cancelled (the documents as they were) and
// std::runtime_error when the aligned sides differ in length (the documents
// only cleaned).
// The file line of each row of the two aligned documents
// (Controller::setFileLineNumbers).
struct FileLineNumbers {
    code_editor::RowLineNumbers left;
    code_editor::RowLineNumbers right;
};

QCoro::Task<QList<Section>> compareDocuments(code_editor::TextManager &left,
                                             code_editor::TextManager &right,
                                             std::shared_ptr<CompareControl> control = nullptr,
                                             FileLineNumbers *numbers = nullptr);

// Recomputes line `index` of two aligned documents after an edit; notifies
// nobody (the caller does).
void oneLineCompare(code_editor::TextManager &left, code_editor::TextManager &right, int index);

} // namespace compare
