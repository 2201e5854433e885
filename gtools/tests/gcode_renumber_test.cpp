/*
 * Checks the renumbering and the number removal of G-code, first on bare line lists and then
 * through an editor pane. The table tests turn string lists into FileLine vectors, run
 * renumberLines or removeLines, and compare the texts of the RenumberResult, which carries either
 * lines or an error message. The RenumberPane tests build a document with a Controller over it,
 * because undo steps and filler lines show only there. The two levels report differently: a line
 * result is good when ok() is true, while the pane calls give something that is false on success
 * and holds the message on refusal.
 */
#include "gtools/gcode_renumber.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gtools;
using namespace code_editor;

namespace {

std::vector<FileLine> linesOf(const QStringList& texts)
{
    std::vector<FileLine> out;
    for (const auto& t : texts)
        out.emplace_back(t);
    return out;
}

// A result without lines gives an empty list, so a refusal never dereferences missing lines. Only
// the text is compared: a filler and an empty line both read as "", which is why the filler flag
// needs a test of its own.
QStringList textsOf(const RenumberResult& r)
{
    QStringList out;
    if (r.lines)
        for (const auto& l : *r.lines)
            out << l.content();
    return out;
}

// The two numbers are start and increment, in that order; the flags are numberCommentLine and
// individualPrgNumbers. The result is 10, 20, 30 and so on, with comments numbered and no restart
// at a new program.
const RenumberCfg kDefaults{RenumberFormatType::anc, 10, 10, true, false};

// Old numbers are taken off before new ones are put on. "%" at the top, program headers and empty
// lines get no number and use none up. Traced for the first row: G0 takes 10, G1 takes 20, the
// comment 30, the bare N30 becomes N40, the empty line is passed over, and M30 takes 50.
TEST(GCodeRenumber, RenumberTable)
{
    RenumberCfg noComments = kDefaults;
    noComments.numberCommentLine = false;
    RenumberCfg perProgram = kDefaults;
    perProgram.individualPrgNumbers = true;
    // Start 0 with increment 5 gives N0, N5, N10, so zero is an ordinary start and does not mean
    // "unset".
    const RenumberCfg fromZero{RenumberFormatType::anc, 0, 5, true, false};
    const RenumberCfg negative{RenumberFormatType::anc, -10, 10, true, false};

    // Numbering begins after the line START, or after the first line if there is no START. The
    // match is exact: "START " with a trailing blank counts as a block and becomes "N10 START ".
    // Only a capital N marks an old number, so "n10 G1" becomes "N30 n10 G1". Leading blanks of a
    // block are kept behind the new number, as in "N20   G1".
    const struct {
        const char* name;
        RenumberCfg cfg;
        QStringList in, out;
    } cases[] = {
        {"defaults", kDefaults,
         {"%", "O1000", "N5 G0 X0", "G1 X10", "(COMMENT)", "N30", "", "M30", "%"},
         {"%", "O1000", "N10 G0 X0", "N20 G1 X10", "N30 (COMMENT)", "N40", "", "N50 M30", "%"}},
        // The number of a block-skip line stands after its mark (and level):
        // put before it, the old number would stay and name a second block.
        {"block-skip lines", kDefaults,
         {"%", "/N40 G1 X1", "/G0 X2", "/2 N7 M1", "/ N8 (SKIPPED)", "/N9", "N40 G1"},
         {"%", "/N10 G1 X1", "/N20 G0 X2", "/2 N30 M1", "/ N40 (SKIPPED)", "/N50", "N60 G1"}},
        // A block that holds only its number keeps a place in the numbering.
        {"number-only lines", noComments, {"%", "N30", "N31   ", "/N32 (NOTE)", "G1"}, {"%", "N10", "N20", "/(NOTE)", "N30 G1"}},
        {"comment lines not numbered", noComments,
         {"%", "(COMMENT)", "N25 (NOTE)", "G1"}, {"%", "(COMMENT)", "(NOTE)", "N10 G1"}},
        {"header loses its number", kDefaults, {"%", "N5 O1000", "G1"}, {"%", "O1000", "N10 G1"}},
        {"restart per program", perProgram, {"%", "O1", "G1", "G2", "O2", "G1"},
         {"%", "O1", "N10 G1", "N20 G2", "O2", "N10 G1"}},
        {"numbers go on across programs", kDefaults, {"%", "O1", "G1", "G2", "O2", "G1"},
         {"%", "O1", "N10 G1", "N20 G2", "O2", "N30 G1"}},
        {"first line kept without START", kDefaults, {"N7 G90", "G1"}, {"N7 G90", "N10 G1"}},
        {"START with trailing blank is a block", kDefaults, {"%", "START "}, {"%", "N10 START "}},
        {"lines up to START untouched", kDefaults, {"N1 A", "N2 B", "O1", "C", "START", "D", "N99 O2", "E"},
         {"N1 A", "N2 B", "O1", "C", "START", "N10 D", "O2", "N20 E"}},
        {"spacing and case", kDefaults, {"%", "N10G1", "  G1", "n10 G1"}, {"%", "N10 G1", "N20   G1", "N30 n10 G1"}},
        {"zero start", fromZero, {"%", "A", "B", "C"}, {"%", "N0 A", "N5 B", "N10 C"}},
        {"negative start", negative, {"%", "G1"}, {"%", "N-10 G1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RenumberResult r = GCodeRenumber::renumberLines(linesOf(c.in), c.cfg);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(textsOf(r), c.out);
    }
}

// Removal differs from renumbering at the top: without START even the first line loses its number,
// so "N7 G90" becomes "G90". With START, the lines before it keep theirs. A line holding only a
// number stays as an empty line, so the line count does not change, and "/2 N7 M1" keeps its skip
// mark and level.
TEST(GCodeRenumber, RemoveTable)
{
    const RemoveNumberCfg cfg{RenumberFormatType::anc};
    const struct {
        QStringList in, out;
    } cases[] = {
        {{"N7 G90", "N5 O1000", "N30", "", "N10G1"}, {"G90", "O1000", "", "", "G1"}},
        {{"N1 A", "N2 B", "O1", "C", "START", "N3 D"}, {"N1 A", "N2 B", "O1", "C", "START", "D"}},
        {{"/N40 G1 X1", "/2 N7 M1", "/G1", "/ N8"}, {"/G1 X1", "/2 M1", "/G1", "/ "}},
    };
    for (const auto& c : cases) {
        const RenumberResult r = GCodeRenumber::removeLines(linesOf(c.in), cfg);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(textsOf(r), c.out);
    }
}

// One reference anywhere refuses the whole document. It counts inside a comment, in lower case,
// with several blanks before the P, and in a line before START that would not be renumbered
// anyway. A format value outside the enum is refused with its own message.
TEST(GCodeRenumber, RefusedDocuments)
{
    const struct {
        QStringList in;
        RenumberCfg cfg;
        QString message;
    } cases[] = {
        {{"%", "G71 P10 Q20"}, kDefaults, "Dynamic references are not supported yet"},
        {{"%", "(SEE G700)"}, kDefaults, "Dynamic references are not supported yet"},
        {{"goto 5", "START", "G1"}, kDefaults, "Dynamic references are not supported yet"},
        {{"%", "M99  P12"}, kDefaults, "Dynamic references are not supported yet"},
        {{"%", "G1"}, {RenumberFormatType(7), 10, 10, true, false}, "Unknown RenumberFormatType"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.join('|').toStdString());
        const RenumberResult r = GCodeRenumber::renumberLines(linesOf(c.in), c.cfg);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.message);
    }
    // A header line is never checked for references.
    const RenumberResult header =
        GCodeRenumber::renumberLines(linesOf({"%", "A", "O1000 (GOTO)"}), {RenumberFormatType::anc, 5, 1, true, false});
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(textsOf(header), (QStringList{"%", "N5 A", "O1000 (GOTO)"}));
    // Removal refuses references too, here a GOTO without any target.
    EXPECT_FALSE(GCodeRenumber::removeLines(linesOf({"%", "GOTO"}), {RenumberFormatType::anc}).ok());
}

// The numbers must not wrap. With start and increment both at the 64-bit maximum, the third number
// is three times that value, 27670116110564327421, which would not fit an unsigned 64-bit integer
// either. The old N1 in the input must vanish as usual.
TEST(GCodeRenumber, NumbersRunPastThe64BitRange)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t start;
        std::int64_t increment;
        QStringList expected;
    } cases[] = {
        {max, 1, {"%", "N9223372036854775807 A", "N9223372036854775808 B", "N9223372036854775809 C"}},
        {max, max, {"%", "N9223372036854775807 A", "N18446744073709551614 B", "N27670116110564327421 C"}},
        {min, -1, {"%", "N-9223372036854775808 A", "N-9223372036854775809 B", "N-9223372036854775810 C"}},
        {min, min, {"%", "N-9223372036854775808 A", "N-18446744073709551616 B", "N-27670116110564327424 C"}},
        // Across zero and back: the sign follows the count.
        {-10, 7, {"%", "N-10 A", "N-3 B", "N4 C"}},
        {5, -5, {"%", "N5 A", "N0 B", "N-5 C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.increment));
        const RenumberResult r =
            GCodeRenumber::renumberLines(linesOf({"%", "A", "N1 B", "C"}), {RenumberFormatType::anc, c.start, c.increment, true, false});
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(textsOf(r), c.expected);
    }
}

TEST(GCodeRenumber, UnchangedLinesKeepTheirFillerFlag)
{
    // A compare pane: fillers keep two documents aligned and must stay fillers.
    const std::vector<FileLine> in = {FileLine("%"), FileLine::nullLine(), FileLine("N5 G1"), FileLine::nullLine(),
                                      FileLine("G2"), FileLine::nullLine()};
    const RenumberResult renumbered = GCodeRenumber::renumberLines(in, kDefaults);
    const RenumberResult removed = GCodeRenumber::removeLines(in, {RenumberFormatType::anc});
    ASSERT_TRUE(renumbered.ok());
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(textsOf(renumbered), (QStringList{"%", "", "N10 G1", "", "N20 G2", ""}));
    EXPECT_EQ(textsOf(removed), (QStringList{"%", "", "G1", "", "G2", ""}));
    for (const RenumberResult* r : {&renumbered, &removed}) {
        // Fillers stand at indexes 1, 3 and 5 of the input and must be at the same places in both
        // results, since neither operation adds or drops lines.
        std::vector<bool> fillers;
        for (const FileLine& l : *r->lines)
            fillers.push_back(l.isNullLine());
        EXPECT_EQ(fillers, (std::vector<bool>{false, true, false, true, false, true}));
    }
}

TEST(GCodeRenumber, RefsFindsStartAndHeaders)
{
    // The last line shows two things at once: a colon opens a program header just as O does, and a
    // number before it does not hide it. The programs therefore start at 0, 2 and 4.
    const auto r = GCodeRenumber::_refs(linesOf({"O1", "START", "O2", "G1", "N5 :3"}), RenumberFormatType::anc);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->startIndex, 1);
    // O1 was still open at START and is closed after it; harmless, because
    // renumbering never reaches a line before START.
    ASSERT_EQ(r->programs.size(), 3u);
    EXPECT_EQ(r->programs[0].prgStart, 0);
    EXPECT_EQ(r->programs[1].prgStart, 2);
    EXPECT_EQ(r->programs[2].prgStart, 4);
    EXPECT_EQ(r->programs[2].toString(), "ProgramRefs(prgStart: 4, refs: {})");
    EXPECT_EQ(toString(RenumberFormatType::anc), "ANC (Ex. N10)");
    EXPECT_EQ(toString(RenumberFormatType(3)), "UNKNOWN");
}

// The environment given to the Controller holds pointers to keys and clipboard, so these are
// declared before the pane: members are destroyed in reverse order, and the pane goes first.
struct RenumberPane : ::testing::Test {
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;

    void open(const char* text)
    {
        doc = std::shared_ptr<FileService>(FileService::openContentSync(QByteArray(text)));
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
    }
    // Lines come joined with "\n" whatever line ending the content was opened with.
    QString text() { return doc->textManager().text(); }
};

TEST_F(RenumberPane, FillersOfTheDocumentStayFillers)
{
    // Built from lines rather than with open(), because plain text cannot express a filler.
    doc = std::shared_ptr<FileService>(FileService::fromLines(
        {FileLine("%"), FileLine("N3 G1"), FileLine::nullLine(), FileLine("G2")}, FileIO{}));
    pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard});
    EXPECT_FALSE(GCodeRenumber::renumber(*pane, kDefaults));
    EXPECT_EQ(text(), "%\nN10 G1\nN20 G2"); // fillers are no text
    // Index 2 is still the filler, so "G2" has kept index 3 and the alignment with another pane
    // would hold.
    EXPECT_TRUE(doc->textManager().line(2).isNullLine());
    EXPECT_FALSE(GCodeRenumber::remove(*pane, {RenumberFormatType::anc}));
    EXPECT_EQ(text(), "%\nG1\nG2");
    EXPECT_TRUE(doc->textManager().line(2).isNullLine());
}

TEST_F(RenumberPane, RenumberIsOneUndoStepAndRefusalChangesNothing)
{
    // The text ends with a line break, so there is an empty last line; it must stay without a
    // number.
    open("%\r\nG1\r\nG2\r\n");
    EXPECT_FALSE(GCodeRenumber::renumber(*pane, kDefaults));
    EXPECT_EQ(text(), "%\nN10 G1\nN20 G2\n");
    // A single undo has to bring back both changed lines.
    pane->undo();
    EXPECT_EQ(text(), "%\nG1\nG2\n");

    // Opening again gives a document without undo history, so canUndo() below could become true
    // only through the refused call.
    open("%\nG1\nM97 P5");
    EXPECT_EQ(GCodeRenumber::renumber(*pane, kDefaults), QString("Dynamic references are not supported yet"));
    EXPECT_EQ(text(), "%\nG1\nM97 P5");
    EXPECT_FALSE(pane->canUndo());
}

}  // namespace
