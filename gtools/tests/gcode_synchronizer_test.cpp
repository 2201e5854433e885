/*
 * Checks how channel documents are lined up at common codes. The rules of a SyncConfig turn a line
 * into a code; sync then inserts filler lines until equal codes stand on the same row, colours the
 * paired lines and puts an error on those it cannot pair. It writes straight into the documents,
 * so the tests read the result back through Channels::picture, and a second call must cope with
 * the marks and fillers of the first. Further tests cover M-code rules, pattern checks, and the
 * cursors of controllers passed to sync.
 */
#include "gtools/bounded_regex.h"
#include "gtools/gcode_synchronizer.h"
#include "gtools/sync_config_check.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

using namespace gtools;
using namespace gtools;
using namespace code_editor;

namespace {

// With additional set, a code may occur several times in one channel; without it, a repeat is
// marked as an error.
SyncConfigPoint rule(const QString& mode, const QString& value, bool additional = false,
                     const SyncConfigPointColor& color = SyncConfigPointColor::green)
{
    SyncConfigPoint p;
    p.syncMode = mode;
    p.syncValue = value;
    p.additional = additional;
    p.color = color;
    return p;
}

// The order of the points is kept and matters, since the last rule that matches a line decides its
// code and colour.
SyncConfig configOf(std::vector<SyncConfigPoint> points)
{
    SyncConfig c = SyncConfig::empty();
    c.points = std::move(points);
    return c;
}

// A few channel documents and a readable picture of their state: "~" for a
// filler line, "*" after a line coloured by a point (alpha 100), "+" after a
// shaded line (alpha 60), "!" and the text after an error.
struct Channels {
    std::vector<std::shared_ptr<FileService>> docs;

    explicit Channels(const std::vector<QStringList>& texts)
    {
        for (const QStringList& t : texts) {
            std::vector<FileLine> lines;
            for (const QString& s : t)
                lines.emplace_back(s);
            docs.push_back(FileService::fromLines(lines, FileIO{}));
        }
    }

    // The pointers are borrowed, so the Channels object must stay alive while they are in use.
    std::vector<TextManager*> managers() const
    {
        std::vector<TextManager*> out;
        for (const auto& d : docs)
            out.push_back(&d->textManager());
        return out;
    }

    QStringList picture(std::size_t c) const
    {
        QStringList out;
        docs[c]->textManager().getAllLines().forEach([&](int, const FileLine& l) {
            QString s = l.isNullLine() ? QStringLiteral("~") : l.content();
            // The top byte of a highlight is its alpha, so 0x64 in front reads as 100 and gives
            // "*". Any other alpha becomes "?", which makes an unexpected shade fail the
            // comparison instead of passing unseen.
            if (const auto h = l.highlight())
                s += (*h >> 24) == 100 ? u'*' : (*h >> 24) == 60 ? u'+' : u'?';
            if (const auto e = l.error())
                s += u'!' + *e;
            out << s;
        });
        return out;
    }

    std::vector<QStringList> pictures() const
    {
        std::vector<QStringList> out;
        for (std::size_t c = 0; c < docs.size(); ++c)
            out.push_back(picture(c));
        return out;
    }
};

const SyncConfig kMCodes = configOf({SyncConfigPoint{}});  // "\@mcode" 900-999

// M950 stands on row 1 in the first channel and on row 0 in the second, so the second gets one
// filler in front and both meet on row 1.
TEST(GCodeSynchronizer, AlignsPairedPointsAndPads)
{
    Channels ch({{"G0", "M950", "G1"}, {"M950", "G1"}});
    GCodeSynchronizer::sync(kMCodes, ch.managers());
    EXPECT_EQ(ch.picture(0), (QStringList{"G0", "M950*", "G1"}));
    EXPECT_EQ(ch.picture(1), (QStringList{"~", "M950*", "G1"}));
    EXPECT_EQ(ch.docs[1]->textManager().line(1).highlight(), SyncConfigPointColor::green.withAlpha());
    // Fillers and colours are put in without an undo step, so undo cannot take the alignment
    // apart.
    EXPECT_FALSE(ch.docs[1]->textManager().canUndo());

    // Padding goes after the last line, which keeps its place.
    Channels pad({{"M901", "A", "B", "C"}, {"M901", "X"}});
    // Channel two has two lines against four and is padded with two fillers at its end, so all
    // channels get equal length.
    GCodeSynchronizer::sync(kMCodes, pad.managers());
    EXPECT_EQ(pad.picture(1), (QStringList{"M901*", "X", "~", "~"}));
}

// A code found in one channel only gets AloneException, and a repeated regular code
// AlreadyExistException. Additional codes pair by occurrence: W on rows 0 and 2 against rows 2 and
// 3 takes two fillers before the first W on one side and one filler before the second W on the
// other.
TEST(GCodeSynchronizer, Scenarios)
{
    // Only a line that is exactly one capital from A to F is a code; "x", "y" and "z" are plain
    // lines between the points.
    const SyncConfig letters = configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("^([A-F])$"))});
    const SyncConfig extra = configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("^([A-F])$")),
                                       rule(SyncConfigPoint::regexMode, QStringLiteral("^(W)$"), true)});
    // In the crossed case B is paired and the A left behind in the second channel gets neither
    // colour nor error. In the shading case the middle channel has no A, but lies between two that
    // do, so its line on that row is shaded. The config member is a reference, so the configs
    // above must outlive the table.
    const struct {
        const char* what;
        const SyncConfig& config;
        std::vector<QStringList> in;
        std::vector<QStringList> out;
    } cases[] = {
        {"code in one channel only", kMCodes, {{"M950", "M960"}, {"M950"}},
         {{"M950*", "M960!AloneException"}, {"M950*", "~"}}},
        {"regular code twice", kMCodes, {{"M950", "G1", "M950"}, {"M950"}},
         {{"M950*", "G1", "M950!AlreadyExistException"}, {"M950*", "~", "~"}}},
        {"additional code twice in both", extra, {{"W", "x", "W"}, {"y", "y", "W", "W"}},
         {{"~", "~", "W*", "x", "W*"}, {"y", "y", "W*", "~", "W*"}}},
        {"crossed order", letters, {{"A", "B"}, {"B", "A"}}, {{"A*", "B*", "~"}, {"~", "B*", "A"}}},
        {"codes merged from later channels", letters, {{"A", "B", "D"}, {"A", "C", "D"}, {"C", "B"}},
         {{"A*", "B*", "D*"}, {"A*", "C*", "D*"}, {"~", "C*", "B"}}},
        {"shading between paired channels", letters, {{"x", "A"}, {"y", "z"}, {"A"}},
         {{"x", "A*"}, {"y", "z+"}, {"~", "A*"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Channels ch(c.in);
        GCodeSynchronizer::sync(c.config, ch.managers());
        EXPECT_EQ(ch.pictures(), c.out);
    }
}

TEST(GCodeSynchronizer, ErrorFlagFollowsRejectedPoints)
{
    Channels ch({{"M950", "M960"}, {"M950"}});
    GCodeSynchronizer::sync(kMCodes, ch.managers());
    EXPECT_TRUE(ch.docs[0]->textManager().hasError());
    EXPECT_FALSE(ch.docs[1]->textManager().hasError());
    // Position (0, 4) is the end of "M950", so M960 becomes a line of its own and gives the first
    // channel its missing partner. The next sync must then clear the old error.
    ch.docs[1]->textManager().insert(Position(0, 4), QStringLiteral("\nM960"));
    GCodeSynchronizer::sync(kMCodes, ch.managers());
    EXPECT_FALSE(ch.docs[0]->textManager().hasError());
}

// The first channel has A before B, the other two have B before A, and C follows the crossed pair
// in both. The call then throws and names the code, instead of leaving a wrong alignment without
// notice.
TEST(GCodeSynchronizer, CodeAtNoHeadFails)
{
    const SyncConfig letters = configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("^([A-F])$"))});
    Channels ch({{"A", "B"}, {"B", "A", "C"}, {"B", "A", "C"}});
    try {
        GCodeSynchronizer::sync(letters, ch.managers());
        FAIL() << "no failure";
    } catch (const SyncError& e) {
        EXPECT_STREQ(e.what(), "Code not found: should find C");
    }
    // The next call starts again from clean documents.
    Channels ok({{"A", "C"}, {"x", "A", "C"}});
    // Run twice to show that a second call does not add another filler in front of A.
    for (int run = 0; run < 2; ++run)
        GCodeSynchronizer::sync(letters, ok.managers());
    EXPECT_EQ(ok.pictures(), (std::vector<QStringList>{{"~", "A*", "C*"}, {"x", "A*", "C*"}}));
}

TEST(GCodeSynchronizer, SyncTwiceGivesTheSameDocuments)
{
    // In the result, G0 and G1 of the first channel push M901 to row 1 and M902 to row 3; X and Y
    // of the second push M950 to row 6. The third channel, with nothing but M950, needs six
    // fillers before it and one after it for the M999 row.
    Channels ch({{"G0", "M901", "G1", "M902", "M950"}, {"M901", "M902", "X", "Y", "M950", "M999"}, {"M950"}});
    GCodeSynchronizer::sync(kMCodes, ch.managers());
    const auto once = ch.pictures();
    GCodeSynchronizer::sync(kMCodes, ch.managers());
    EXPECT_EQ(ch.pictures(), once);
    EXPECT_EQ(once[1], (QStringList{"~", "M901*", "~", "M902*", "X", "Y", "M950*", "M999!AloneException"}));
    EXPECT_EQ(once[2], (QStringList{"~", "~", "~", "~", "~", "~", "M950*", "~"}));
}

// Both lines give the code "12", because group one is taken when the pattern has a group, so the
// rest of the line does not matter. Without a group the whole match is the code.
TEST(GCodeSynchronizer, RegexRulesGiveGroupOneOrTheWholeMatch)
{
    Channels group({{"G0", "T12"}, {"T12 M6"}});
    GCodeSynchronizer::sync(configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("T(\\d+)"))}), group.managers());
    EXPECT_EQ(group.picture(1), (QStringList{"~", "T12 M6*"}));

    // "T\d+" codes are "T12" and "T13": no partners.
    Channels whole({{"T12"}, {"T13"}});
    GCodeSynchronizer::sync(configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("T\\d+"))}), whole.managers());
    EXPECT_EQ(whole.picture(0), (QStringList{"T12!AloneException"}));

    // The last matching rule of the list wins, with its colour.
    Channels last({{"M950 T1"}, {"M950 T1"}});
    GCodeSynchronizer::sync(configOf({SyncConfigPoint{}, rule(SyncConfigPoint::regexMode, QStringLiteral("T1"), false,
                                                               SyncConfigPointColor::blue)}),
                            last.managers());
    EXPECT_EQ(last.docs[0]->textManager().line(0).highlight(), SyncConfigPointColor::blue.withAlpha());
}

// A pattern that does not compile and one that runs out of its match budget both end in
// RegexError. For the second, the forty x and the final "!" force endless regrouping.
TEST(GCodeSynchronizer, BadPatternsAreErrorsNotFreezes)
{
    Channels ch({{"A"}, {QString(40, u'x') + u'!'}});
    EXPECT_THROW(GCodeSynchronizer::sync(configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("T(\\d+"))}),
                                         ch.managers()),
                 RegexError);
    EXPECT_THROW(GCodeSynchronizer::sync(configOf({rule(SyncConfigPoint::regexMode, QStringLiteral("^(x+)+$"))}),
                                         ch.managers()),
                 RegexError);

    SyncConfig config = configOf({SyncConfigPoint{}, rule(SyncConfigPoint::regexMode, QStringLiteral("T(\\d+"))});
    // A value comes back only if a pattern is broken; the M-code rule in front must not be taken
    // for one.
    EXPECT_TRUE(syncConfigPatternError(config));
    config.points[1].syncValue = QStringLiteral("T(\\d+)");
    EXPECT_FALSE(syncConfigPatternError(config));
    // The split value is checked as well, but only while the split mode is the regex one.
    config.splitMode = SplitMode::regexCode;
    config.splitValue = QStringLiteral("[");
    EXPECT_TRUE(syncConfigPatternError(config));
    config.splitMode = SplitMode::valueCode;  // a separation line is no pattern
    EXPECT_FALSE(syncConfigPatternError(config));
}

TEST(MCodeRule, ItemsAndCodes)
{
    QStringList diagnostics;
    // A single number becomes a range with equal ends, so 950 is stored as {950, 950}. Entries
    // that are no number or range are dropped with a message and the rest is still used. The
    // reversed 999-990 is kept without a message but matches nothing, which is why M995 has no
    // code below.
    const auto items = parseMCodeRule(QStringLiteral("900-910;950;abc;x-9;999-990"), &diagnostics);
    EXPECT_EQ(items, (std::vector<MCodeItem>{{900, 910}, {950, 950}, {999, 990}}));
    EXPECT_EQ(diagnostics,
              (QStringList{"Invalid config sync value: abc", "Invalid config sync range: x-9"}));

    // The first M number of the line decides: "M3 M950" has no code, because 3 is in no range and
    // the search does not go on. Leading zeros are dropped, so "M0950" gives "950" and pairs with
    // "M950". Letters around the code and lower case do not matter.
    const struct {
        const char* text;
        std::optional<QString> code;
    } cases[] = {
        {"M950", QStringLiteral("950")},     {"M905", QStringLiteral("905")}, {"M920", std::nullopt},
        {"(WAIT M950)", QStringLiteral("950")}, {"m950", QStringLiteral("950")}, {"M0950", QStringLiteral("950")},
        {"M3 M950", std::nullopt},           {"XM950Y", QStringLiteral("950")}, {"MM950", QStringLiteral("950")},
        {"M995", std::nullopt},  // reversed range
        {"G1 X5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mCodeOf(items, QString::fromLatin1(c.text)), c.code) << c.text;
    // At most six digits are read, so the seventh digit of M1234567 is left out and the code is
    // "123456".
    EXPECT_EQ(mCodeOf(parseMCodeRule(QStringLiteral("0-999999")), u"M1234567"), QStringLiteral("123456"));
}

TEST(GCodeSynchronizer, KeepsCursorsOnExistingPositions)
{
    // Declared before the controllers because the environment passes on their addresses.
    FakeKeyboardState keys;
    FakeClipboard clipboard;

    // A column beyond the line that became a filler goes to its end.
    Channels ch({{"M950", "ABC"}, {"M950"}});
    const EditorEnvironment env{&keys, &clipboard};
    Controller first(ch.docs[0], &ControllerParams::def, {}, env);
    GCodeSynchronizer::sync(kMCodes, ch.managers(), {&first});
    // The cursor is put behind "M950". The line inserted in the other channel then moves that code
    // to row 1 and leaves a filler on row 0. The cursor keeps its row, not its text, and a filler
    // has no column 4, so it ends at (0, 0).
    first.moveTo(0, 4);
    ch.docs[1]->textManager().insert(Position(0, 0), QStringLiteral("P\n"));
    GCodeSynchronizer::sync(kMCodes, ch.managers(), {&first});
    ASSERT_EQ(ch.picture(0), (QStringList{"~", "M950*", "ABC"}));
    EXPECT_EQ(first.cursor().position(), Position(0, 0));

    // A cursor beyond the last line goes to the end of the last line.
    Channels shorter({{"M950", "A", "B"}, {"M950"}});
    Controller second(shorter.docs[1], &ControllerParams::def, {}, env);
    GCodeSynchronizer::sync(kMCodes, shorter.managers(), {&second});
    // Row 2 of this document exists only as padding. The assertion below makes sure the cursor
    // really got there before the rows are taken away.
    second.moveTo(2, 0);
    ASSERT_EQ(second.cursor().position(), Position(2, 0));
    // After the removal the channels are only two rows long, so row 2 is gone and the cursor falls
    // back to row 1, whose filler ends at column 0.
    shorter.docs[0]->textManager().removeLines(1, 3);
    GCodeSynchronizer::sync(kMCodes, shorter.managers(), {&second});
    ASSERT_EQ(shorter.picture(1), (QStringList{"M950*", "~"}));
    EXPECT_EQ(second.cursor().position(), Position(1, 0));
}

}  // namespace
