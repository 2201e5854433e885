#pragma once

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_line.h"
#include "gtools/line_range.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace gtools {

// The numbering formats; a closed set with one member today.
enum class RenumberFormatType { anc };

struct RenumberFormatTypes {
    static const std::vector<RenumberFormatType>& values();
};
// "ANC (Ex. N10)", or "UNKNOWN" for a value outside the set.
QString toString(RenumberFormatType type);

struct RenumberCfg {
    RenumberFormatType formatType;
    std::int64_t startNumber;
    std::int64_t increment;
    bool numberCommentLine;
    bool individualPrgNumbers;
};

struct RemoveNumberCfg {
    RenumberFormatType formatType;
};

struct ProgramRefs {
    std::int64_t prgStart = 0;
    std::map<std::int64_t, std::int64_t> refs;  // never filled, never read
    QString toString() const;
    friend bool operator==(const ProgramRefs&, const ProgramRefs&) = default;
};

struct ProgramRefsResult {
    int startIndex = 0;  // last line that is exactly "START", or 0
    std::vector<ProgramRefs> programs;
};

// Lines after a rewrite, or the message of the refusal (then no lines).
struct RenumberResult {
    // Empty when the lines were asked for in blocks (Slicing::inBlocks).
    std::optional<std::vector<code_editor::FileLine>> lines;
    LineBlocks blocks;
    QString error;
    bool ok() const { return lines.has_value(); }
};

// Block-number rewrites. The *Lines functions are the pure cores (the line
// count never changes; rebuilt lines keep error, highlight and decorations).
// The Controller overloads replace the document in one undo step when the
// core succeeds and leave it untouched otherwise; they return the message of
// a refusal instead of throwing, so nothing crosses the event loop. The
// cursor is not moved. UI thread only.
//
// The lines are read in place and, in a long document, in slices on a few
// threads (`how`): a first pass finds the START line, the program headers
// and how many blocks each slice numbers, so that every slice knows the
// number it starts from, and the result is that of one pass.
//
// A block-skip line ("/", or "/1" to "/9" with a level) is numbered after
// its mark, where its number stands, and a line that holds only a number
// gets a new one.
//
// The numbers given are not bounded: they are counted in decimal digits, so
// a start and increment near the 64-bit limits number on past it. Lines
// copied unchanged keep their filler flag.
class GCodeRenumber {
public:
    static std::optional<ProgramRefsResult> _refs(LineRange lines, RenumberFormatType type, QString* error = nullptr,
                                                  const Slicing& how = {});
    static RenumberResult renumberLines(LineRange lines, const RenumberCfg& cfg, const Slicing& how = {});
    static RenumberResult removeLines(LineRange lines, const RemoveNumberCfg& cfg, const Slicing& how = {});

    static std::optional<QString> renumber(code_editor::Controller& pane, const RenumberCfg& cfg);
    static std::optional<QString> remove(code_editor::Controller& pane, const RemoveNumberCfg& cfg);
};

}  // namespace gtools
