#pragma once

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_line.h"
#include "gtools/line_range.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace gtools {

struct MachineFormatCfg {
    bool preserveSpaceInComment;
    bool preserveSpaceBeforeComment;
    bool removeTrailingDot;
    bool removeLeadingZero;
    bool removeEmptyLine;
};

struct HumanFormatCfg {
    bool removeTrailingDot;
    bool addLeadingZero;
};

struct RemoveCommentFormatCfg {
    bool keepDescription;
};

// Lines after a rewrite, and the source indexes of the lines it left out
// (ascending), from which the appliers place the cursor.
struct FormattedLines {
    std::vector<code_editor::FileLine> lines;
    std::vector<int> removed;
    // The lines instead of `lines`, when asked for in blocks (Slicing::inBlocks).
    LineBlocks blocks;
};

// Rewrites of whole G-code documents. The *Lines functions are the pure
// cores: lines in (read in place), lines out; a rebuilt line keeps the error
// text, highlight and decorations of its source line, and a filler line
// reads as empty. Each rule looks at one line at a time, so a long document
// is rewritten in slices on a few threads (`how`), with the same result.
// The Controller overloads replace the pane's document in one undo step
// (setAllFileLines with the line details kept) and adjust the cursor; they
// notify nobody. UI thread only.
//
// Lines are walked by UTF-16 code unit; every rule tests ASCII characters
// only, so this gives the same result as a walk by code point.
class GCodeFormatter {
public:
    static FormattedLines machineLines(LineRange lines, const MachineFormatCfg& cfg, const Slicing& how = {});
    // Only the second step of readable formatting (the caller runs machine first).
    // `original`, when given, holds the lines the machine formatting started
    // from, as many: a line whose spacing gives its original text back is
    // the original line, its storage shared, rather than a new copy of it.
    static std::vector<code_editor::FileLine> humanLines(LineRange lines, const HumanFormatCfg& cfg,
                                                         std::optional<LineRange> original = std::nullopt,
                                                         const Slicing& how = {});
    static std::vector<code_editor::FileLine> humanLines(LineRange lines, const HumanFormatCfg& cfg,
                                                         const std::vector<code_editor::FileLine>* original);
    // humanLines' lines in blocks.
    static LineBlocks humanBlocks(LineRange lines, const HumanFormatCfg& cfg, std::optional<LineRange> original,
                                  const Slicing& how = {});
    static FormattedLines removeCommentLines(LineRange lines, const RemoveCommentFormatCfg& cfg,
                                             const Slicing& how = {});
    static FormattedLines removeEditorCommentLines(LineRange lines, const Slicing& how = {});
    // Index of the last line that reads "START" once trimmed, or -1.
    static int lastStartLine(LineRange lines);

    static void machine(code_editor::Controller& pane, const MachineFormatCfg& cfg);
    // Two undo steps: the machine formatting, then the spacing.
    static void human(code_editor::Controller& pane, const HumanFormatCfg& cfg);
    static void removeComment(code_editor::Controller& pane, const RemoveCommentFormatCfg& cfg);
    static void removeEditorComment(code_editor::Controller& pane);
    // One deletion, no undo step when there is no START line.
    static void removeStart(code_editor::Controller& pane);
    static std::vector<code_editor::FileLine> removeStartOnLines(LineRange lines);
};

// The rules of the rewrites above for one line's text, for callers that
// want the text only (an export writes some 2 M lines into one buffer).
// The writers append the rewritten line at `out` and return its new end;
// no rule lengthens a line, so room for t.size() characters is enough. No
// allocation, no QString: the callers decide where the text goes.
namespace lineRules {
// Machine formatting of one line (removeEmptyLine is the caller's).
QChar* machine(QStringView t, const MachineFormatCfg& cfg, QChar* out);
// The line without its comments ("'", "(", "<", ";" up to ")" or ">").
QChar* removeComment(QStringView t, QChar* out);
// Where the editor comment ("'" outside a comment) starts, or -1.
qsizetype editorCommentStart(QStringView t);
// "^ *[:O]\d+": a program's description line, which keepDescription keeps.
bool isProgramHeader(QStringView t);
// Nothing but white space, by QStringView::trimmed's measure.
bool isBlank(QStringView t);
}  // namespace lineRules

// Whether index i of text lies between an opener ("(", "{", "[", "<") at or
// before it and a matching closer at or after it; no nesting, no pairing.
bool inComment(QStringView text, qsizetype i);

// All lines of the pane's document, filler lines included.
std::vector<code_editor::FileLine> allLines(const code_editor::Controller& pane);

}  // namespace gtools
