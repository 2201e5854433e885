// A long document is rewritten in slices on a few threads; whatever the
// slices, the result must be that of one pass. The program below puts the
// things a slice border can cut through at every position (each count of
// slices from one to one line per slice is tried): a numbering that runs on
// from slice to slice, a START line that leaves the lines above it alone,
// program headers that start the count again, numbers past the 64-bit range
// and lines that rewrites drop.
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"

#include "code_editor/file/line_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <limits>

using namespace gtools;
using namespace code_editor;

namespace {

const char* const kProgram[] = {
    "O0001 (BEFORE START)",
    "N1 G90",
    "START",
    "%",
    "O1000 (PART A)",
    "N5 G0 X0.500 Y-.25",
    "",
    "G1 X10. Y20.0 F100",
    "(COMMENT ONLY)",
    "N30",
    "   ",
    "G2 X1 Y2 (ARC  (R)) ; note",
    "N40 M3 S1000 'editor",
    "'whole editor comment",
    "O2000",
    "G1 X.5",
    "N7 G1 Y5.",
    "<TAG> G4 P1",
    "%",
    "N9 O3000 (C)",
    "G0    Z5",
    "G1 Z-1 (  )",
    "{X} [Y] G1",
    "M30",
};

std::vector<FileLine> program()
{
    std::vector<FileLine> out;
    for (const char* t : kProgram)
        out.emplace_back(QString::fromLatin1(t));
    // A filler line (compare panes align with them), an annotated line and
    // lines with a line end of their own, which a copied line keeps.
    out.insert(out.begin() + 7, FileLine::nullLine());
    out[16].setError(QStringLiteral("bad block"));
    out[16].setHighlight(Argb(0xff00ff00));
    out[1].setOwnLineEnd(FileLine::OwnLineEnd::cr);
    out[19].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    return out;
}

// What one line comes out as, beyond its text: what the document keeps.
struct Line {
    QString text;
    bool filler;
    FileLine::OwnLineEnd end;
    std::optional<QString> error;
    std::optional<Argb> highlight;
    friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> linesOf(const std::vector<FileLine>& lines)
{
    std::vector<Line> out;
    for (const FileLine& l : lines) {
        QString scratch;
        out.push_back({l.text(scratch), l.isNullLine(), l.ownLineEnd(), l.error(), l.highlight()});
    }
    return out;
}

std::vector<FileLine> flat(const LineBlocks& blocks)
{
    std::vector<FileLine> out;
    for (const auto& b : blocks) {
        EXPECT_GE(b.size(), 1u);
        EXPECT_LE(b.size(), std::size_t(LineStore::blockSize));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

struct Outcome {
    std::vector<Line> lines;
    std::vector<int> removed;
    QString error;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome of(const FormattedLines& r, const Slicing& how)
{
    return {linesOf(how.inBlocks ? flat(r.blocks) : r.lines), r.removed, {}};
}

Outcome of(const RenumberResult& r, const Slicing& how)
{
    if (!r.ok())
        return {{}, {}, r.error};
    return {linesOf(how.inBlocks ? flat(r.blocks) : *r.lines), {}, {}};
}

void PrintTo(const Outcome& o, std::ostream* os)
{
    for (const Line& l : o.lines)
        *os << "\n  " << l.text.toStdString() << (l.filler ? " [filler]" : "") << " end " << int(l.end)
            << (l.error ? " error " + l.error->toStdString() : "");
    for (int r : o.removed)
        *os << "\n  removed " << r;
    if (!o.error.isEmpty())
        *os << "\n  refused: " << o.error.toStdString();
}

using Rewrite = std::function<Outcome(LineRange, const Slicing&)>;

std::vector<std::pair<const char*, Rewrite>> rewrites()
{
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    auto renumber = [](RenumberCfg cfg) {
        return [cfg](LineRange l, const Slicing& how) { return of(GCodeRenumber::renumberLines(l, cfg, how), how); };
    };
    return {
        {"machine", [](LineRange l, const Slicing& how) {
             return of(GCodeFormatter::machineLines(l, {true, true, true, true, true}, how), how);
         }},
        {"machine, spaces kept nowhere", [](LineRange l, const Slicing& how) {
             return of(GCodeFormatter::machineLines(l, {false, false, false, false, false}, how), how);
         }},
        {"readable from machine", [](LineRange l, const Slicing& how) {
             const auto machine = GCodeFormatter::machineLines(l, {true, true, false, false, false});
             if (how.inBlocks)
                 return Outcome{linesOf(flat(GCodeFormatter::humanBlocks(machine.lines, {true, true}, l, how))), {}, {}};
             return Outcome{linesOf(GCodeFormatter::humanLines(machine.lines, {true, true}, l, how)), {}, {}};
         }},
        {"comments", [](LineRange l, const Slicing& how) {
             return of(GCodeFormatter::removeCommentLines(l, {true}, how), how);
         }},
        {"editor comments", [](LineRange l, const Slicing& how) {
             return of(GCodeFormatter::removeEditorCommentLines(l, how), how);
         }},
        {"renumbering", renumber({RenumberFormatType::anc, 10, 10, true, false})},
        {"renumbering per program, comments not numbered", renumber({RenumberFormatType::anc, 5, 5, false, true})},
        {"renumbering past the 64-bit top", renumber({RenumberFormatType::anc, top - 40, 7, true, false})},
        {"renumbering down past the 64-bit bottom", renumber({RenumberFormatType::anc, bottom + 12, -5, true, true})},
        {"renumbering by the largest step", renumber({RenumberFormatType::anc, top, top, true, false})},
        {"number removal", [](LineRange l, const Slicing& how) {
             return of(GCodeRenumber::removeLines(l, {RenumberFormatType::anc}, how), how);
         }},
    };
}

} // namespace

TEST(SlicedRewrite, EverySlicingGivesTheOnePassResult)
{
    const std::vector<FileLine> lines = program();
    LineStore store;
    store.assign(std::vector<FileLine>(lines));
    const int n = int(lines.size());
    for (const auto& [name, rewrite] : rewrites()) {
        SCOPED_TRACE(name);
        const Outcome once = rewrite(lines, Slicing{.slices = 1});
        ASSERT_EQ(once.error, QString());
        for (int slices = 2; slices <= n; ++slices) {
            SCOPED_TRACE(slices);
            EXPECT_EQ(rewrite(lines, Slicing{.slices = slices}), once);
            // A document's store is read in place by every thread, and the
            // result handed over in blocks.
            EXPECT_EQ(rewrite(store, Slicing{.slices = slices, .inBlocks = true}), once);
        }
    }
}

// The first pass of renumbering sees the whole document before any line is
// written: a refusing line in the last slice refuses all of it, and the
// programs found are those of one pass.
TEST(SlicedRewrite, RenumberingRefusesAndFindsProgramsAsOnePass)
{
    std::vector<FileLine> lines = program();
    for (int slices : {1, 3, 11}) {
        SCOPED_TRACE(slices);
        const auto refs = GCodeRenumber::_refs(lines, RenumberFormatType::anc, nullptr, {.slices = slices});
        ASSERT_TRUE(refs.has_value());
        EXPECT_EQ(refs->startIndex, 2);
        std::vector<std::int64_t> starts;
        for (const ProgramRefs& p : refs->programs)
            starts.push_back(p.prgStart);
        // The program open at START, then those after it.
        EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 4, 15, 20}));
    }
    lines.back() = FileLine(QStringLiteral("M99 P10"));
    for (int slices : {1, 4, int(lines.size())}) {
        const RenumberResult r =
            GCodeRenumber::renumberLines(lines, {RenumberFormatType::anc, 10, 10, true, false}, {.slices = slices});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, QStringLiteral("Dynamic references are not supported yet"));
    }
}

// A cancel set before the rewrite runs no slice: the incomplete result is
// the caller's to drop, and nothing of the document is read meanwhile.
TEST(SlicedRewrite, ACancelledRewriteStopsBeforeItsSlices)
{
    const std::vector<FileLine> lines = program();
    const std::atomic<bool> cancelled = true;
    const Slicing how{.slices = 4, .cancelled = &cancelled};
    EXPECT_TRUE(GCodeFormatter::machineLines(lines, {true, true, false, false, false}, how).lines.empty());
    EXPECT_FALSE(GCodeRenumber::renumberLines(lines, {RenumberFormatType::anc, 10, 10, true, false}, how).ok());
    EXPECT_FALSE(GCodeRenumber::removeLines(lines, {RenumberFormatType::anc}, how).ok());
}
