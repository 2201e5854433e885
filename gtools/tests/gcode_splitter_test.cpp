/*
 * Checks how a program is cut into channel documents, how the channels are joined again, how file
 * names are built from program numbers, and how a regular expression with a limited match budget
 * behaves. Split tests pass lines with a SplitMode and read every channel back through its text
 * manager. splitWithLayout also returns a layout, which records what the channels alone cannot
 * tell: which ranges were empty and which trailing lines went to no channel. join needs that
 * layout together with the channel documents in their original order.
 */
#include "gtools/bounded_regex.h"
#include "gtools/gcode_splitter.h"
#include "gtools/program_file_name.h"

#include <gtest/gtest.h>

#include <random>

using namespace gtools;
using code_editor::FileLine;
using code_editor::FileService;
using code_editor::TextManager;

namespace {

std::vector<FileLine> linesOf(const QStringList& texts)
{
    std::vector<FileLine> out;
    for (const QString& t : texts)
        out.emplace_back(t);
    return out;
}

// Walks the stored lines rather than the document text, so fillers show up here as "" and are not
// skipped.
QStringList textsOf(const TextManager& doc)
{
    QStringList out;
    doc.getAllLines().forEach([&](int, const FileLine& l) { out << l.content(); });
    return out;
}

QStringList textsOf(const std::vector<FileLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << l.content();
    return out;
}

// Returns one list of texts per channel. The empty braces stand for default file settings, which
// these cases do not look at.
std::vector<QStringList> channelsOf(const SplitMode& mode, const QStringList& texts)
{
    std::vector<QStringList> out;
    for (const auto& doc : GCodeSplitter::split({mode, linesOf(texts), {}}))
        out.push_back(textsOf(doc->textManager()));
    return out;
}

// Fanuc cuts between two neighbouring percent lines, so each channel keeps one: "M30", "%", "%",
// "O2" is cut after the first "%". A "%%" line is cut after its first stored character, blanks
// included, so " %%" leaves " " and "%%". In the other modes the separating line opens the next
// channel.
TEST(GCodeSplitter, CutsByMode)
{
    const SplitMode value = SplitMode::value(QStringLiteral("NEXT"));
    // In the Mitsubishi rows "$2", "$ 10" and "$27" open a channel, but "$1" and "$02" do not. A
    // value or pattern that hits the first line leaves an empty first range, shown as a channel
    // with one "" line. A separator on the last line would start a channel with nothing else in
    // it, and its line then appears in no channel.
    const struct {
        const char* what;
        SplitMode mode;
        QStringList in;
        std::vector<QStringList> out;
    } cases[] = {
        {"fanuc pairs", SplitMode::fanuc(),
         {"%", "O1", "M30", "%", "%", "O2", "M30", "%", ""},
         {{"%", "O1", "M30", "%"}, {"%", "O2", "M30", "%", ""}}},
        {"fanuc double percent", SplitMode::fanuc(),
         {"O1", "M30", "%%", "O2", "M30", ""},
         {{"O1", "M30", "%"}, {"%", "O2", "M30", ""}}},
        {"fanuc cut keeps stored text", SplitMode::fanuc(), {"A", " %%", "B"}, {{"A", " "}, {"%%", "B"}}},
        {"fanuc lone last percent dropped", SplitMode::fanuc(), {"A", "%", "%"}, {{"A", "%"}}},
        {"fanuc three percents", SplitMode::fanuc(), {"A", "%", "%", "%", "B"}, {{"A", "%"}, {"%", "%", "B"}}},
        {"fanuc spaced pair", SplitMode::fanuc(), {"A", " % ", "%\t", "B"}, {{"A", " % "}, {"%\t", "B"}}},
        {"mitsubishi", SplitMode::mitsubishi(), {"$1", "G0", "$2", "G1", ""}, {{"$1", "G0"}, {"$2", "G1", ""}}},
        {"mitsubishi marks", SplitMode::mitsubishi(),
         {"A", "$ 10", "B", "$02", "$1", "$27", "C"},
         {{"A"}, {"$ 10", "B", "$02", "$1"}, {"$27", "C"}}},
        {"mitsubishi last line never separates", SplitMode::mitsubishi(), {"A", "B", "$2"}, {{"A", "B", "$2"}}},
        {"value", value, {"A", "NEXT", "B", ""}, {{"A"}, {"NEXT", "B", ""}}},
        {"value ignores spaces", SplitMode::value(QStringLiteral("$ 2")), {"A", "$2", "B", " $ 2 ", "C"},
         {{"A"}, {"$2", "B"}, {" $ 2 ", "C"}}},
        {"value on last line", value, {"A", "B", "NEXT"}, {{"A", "B"}}},
        {"value on first line", value, {"NEXT", "A"}, {{""}, {"NEXT", "A"}}},
        {"regex comment lines", SplitMode::regex(QStringLiteral("^\\(")), {"(A)", "G1", "(B)", "G2"},
         {{""}, {"(A)", "G1"}, {"(B)", "G2"}}},
        {"regex may split on last line", SplitMode::regex(QStringLiteral("X")), {"A", "B", "X1"}, {{"A", "B"}}},
        {"nothing separates", SplitMode::fanuc(), {"A", "B"}, {{"A", "B"}}},
        {"single line", SplitMode::fanuc(), {"A"}, {}},
        {"swissnano", SplitMode::swissnano(), {"A", "%", "%", "B"}, {}},
        {"sigma", SplitMode::sigma(), {"A", "%", "%", "B"}, {}},
        {"none", SplitMode::none(), {"A", "%", "%", "B"}, {}},
        {"unknown code", SplitMode::valueOf(QStringLiteral("\\@other"), QStringLiteral("A")), {"A", "B"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty expected list means no channel at all, as for a single line or a mode that is
        // not split here. That differs from a program without separators, which gives one channel
        // with all its lines.
        EXPECT_EQ(channelsOf(c.mode, c.in), c.out);
    }
}

TEST(GCodeSplitter, FillerLinesReadAsEmptyAndLineDetailsAreKept)
{
    // With an empty separation value every filler line and every line of
    // blanks separates.
    std::vector<FileLine> lines{FileLine(QStringLiteral("A")), FileLine::nullLine(), FileLine(QStringLiteral("B")),
                                FileLine(QStringLiteral("  ")), FileLine(QStringLiteral("C"))};
    // The cuts fall before index 1, the filler, and before index 3, the two blanks. This gives
    // three channels.
    auto channels = GCodeSplitter::split({SplitMode::value(QString()), lines, {}});
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(textsOf(channels[0]->textManager()), (QStringList{"A"}));
    EXPECT_EQ(textsOf(channels[1]->textManager()), (QStringList{"", "B"}));
    EXPECT_EQ(textsOf(channels[2]->textManager()), (QStringList{"  ", "C"}));
    // The filler that caused the cut opens the second channel and is still a filler there, not a
    // plain empty line.
    EXPECT_TRUE(channels[1]->textManager().line(0).isNullLine());

    // A line with an error text and a highlight, to see that cutting it in two gives both halves
    // the same details.
    FileLine cut(QStringLiteral("%%"), QStringLiteral("bad"), 0xFF112233u);
    code_editor::FileIO io;
    io.eol = code_editor::EOL::lf;
    io.encoding = code_editor::FileEncoding::utf8;
    channels = GCodeSplitter::split({SplitMode::fanuc(), {FileLine(QStringLiteral("A")), cut, FileLine()}, io});
    ASSERT_EQ(channels.size(), 2u);
    for (const auto& ch : channels) {
        // Every channel takes over the file settings of the source but is linked to no path, and
        // filling it counts neither as a change nor as an undo step.
        EXPECT_EQ(ch->fileIO(), io);
        EXPECT_FALSE(ch->linkedPath());
        EXPECT_FALSE(ch->textManager().canUndo());
        EXPECT_FALSE(ch->textManager().changed());
    }
    // The two halves of the cut line: the end of the first channel and the start of the second.
    const FileLine& first = channels[0]->textManager().line(1);
    const FileLine& second = channels[1]->textManager().line(0);
    EXPECT_EQ(first.content(), QStringLiteral("%"));
    EXPECT_EQ(second.content(), QStringLiteral("%"));
    for (const FileLine* part : {&first, &second}) {
        EXPECT_EQ(part->error(), QStringLiteral("bad"));
        EXPECT_EQ(part->highlight(), 0xFF112233u);
    }
}

TEST(GCodeSplitter, InvalidOrRunawayPatternIsAnError)
{
    EXPECT_THROW(GCodeSplitter::split({SplitMode::regex(QStringLiteral("(")), linesOf({"A", "B"}), {}}), RegexError);
    // Forty letters can be divided into runs in 2^39 ways, and the final "!" makes each of them
    // fail. Without a budget, backtracking through "^(a+)+$" would practically never end.
    const QString longLine = QString(40, u'a') + u'!';
    EXPECT_THROW(GCodeSplitter::split({SplitMode::regex(QStringLiteral("^(a+)+$")), linesOf({"A", longLine}), {}}),
                 RegexError);
}

// The pointers are borrowed from r.channels, so r must outlive the returned list. The order
// matters: join pairs each document with the entry of the same index in the layout.
std::vector<const TextManager*> docsOf(const GCodeSplitResult& r)
{
    std::vector<const TextManager*> out;
    for (const auto& c : r.channels)
        out.push_back(&c->textManager());
    return out;
}

// Random programs over an alphabet rich in separators: whatever the mode,
// joining the channels back gives the source lines, except that the Fanuc
// mode cuts each "%%" line in two.
TEST(GCodeSplitter, SplitThenJoinKeepsEveryLine)
{
    const QStringList alphabet{"%", "%%", " %% ", "$2", "$1", "$ 3", "NEXT", " NEXT", "(C)", "", " ", "G1 X1", "M30",
                               "O100"};
    // The empty value separates at every blank line. The none mode gives no channels, so there
    // join has to rebuild the whole program from the layout alone.
    const SplitMode modes[] = {SplitMode::fanuc(), SplitMode::mitsubishi(), SplitMode::value(QStringLiteral("NEXT")),
                               SplitMode::regex(QStringLiteral("^\\(")), SplitMode::value(QString()),
                               SplitMode::none()};
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library; the trace below names its mode and lines.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 400; ++round) {
        QStringList texts;
        const int n = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int k = 0; k < n; ++k)
            texts << alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(rng)];
        for (const SplitMode& mode : modes) {
            SCOPED_TRACE((mode.code() + u' ' + texts.join(u'|')).toStdString());
            const GCodeSplitResult r = GCodeSplitter::splitWithLayout({mode, linesOf(texts), {}});
            QStringList expected;
            for (const QString& t : texts) {
                // The expected cut follows the stored text, not the trimmed one: " %% " gives " "
                // and "%% ".
                if (mode == SplitMode::fanuc() && noSpaceTrim(t) == u"%%") {
                    expected << t.left(1) << t.mid(1);
                } else {
                    expected << t;
                }
            }
            EXPECT_EQ(textsOf(GCodeSplitter::join(docsOf(r), r.layout)), expected);
        }
    }
}

TEST(GCodeSplitter, JoinKeepsEditsAndDropsFillers)
{
    // The first "$2" leaves an empty range before it, the second range is "$2" with "A", and the
    // last "$2" lands in layout.rest.
    GCodeSplitResult r =
        GCodeSplitter::splitWithLayout({SplitMode::value(QStringLiteral("$2")), linesOf({"$2", "A", "$2"}), {}});
    ASSERT_EQ(r.channels.size(), 2u);  // the empty first range, then "$2" "A"
    // Channel 0 still holds one empty line, as a document cannot show "no lines". The flag tells
    // join to leave that line out; otherwise the joined program would begin with an empty line
    // nobody wrote.
    EXPECT_EQ(r.layout.emptyRange, (std::vector<bool>{true, false}));
    EXPECT_EQ(textsOf(r.layout.rest), (QStringList{"$2"}));
    EXPECT_EQ(textsOf(GCodeSplitter::join(docsOf(r), r.layout)), (QStringList{"$2", "A", "$2"}));

    TextManager& second = r.channels[1]->textManager();
    // Adds a filler to the second channel. The line count is asserted because the join below would
    // give the same result if nothing had been inserted.
    second._insert(code_editor::Position(1, 0), QString(), false, false, false, true);
    ASSERT_EQ(second.lineCount(), 3);
    EXPECT_EQ(textsOf(GCodeSplitter::join(docsOf(r), r.layout)), (QStringList{"$2", "A", "$2"}));

    // The range is still flagged as empty, but its document now has text, so join must write it
    // out.
    r.channels[0]->textManager().insert(code_editor::Position(0, 0), QStringLiteral("X"));
    EXPECT_EQ(textsOf(GCodeSplitter::join(docsOf(r), r.layout)), (QStringList{"X", "$2", "A", "$2"}));
}

// Each forbidden character becomes one underscore, so ":12" gives "_12". Spaces at the ends are
// trimmed, while a tab or line break is replaced instead. The extension starts at the last dot of
// the file name only: a dot in a folder name or at the very start of the name gives none.
TEST(ProgramFileName, ReplacesForbiddenCharactersAndTakesTheExtension)
{
    const struct {
        const char* number;
        std::optional<QString> path;
        const char* expected;
    } cases[] = {
        {":12", QStringLiteral("C:/nc/PART.anc"), "_12.anc"},
        {"O1000", QStringLiteral("C:\\nc\\PART.NC"), "O1000.NC"},
        {"O1000", std::nullopt, "O1000"},
        {"O1000", QStringLiteral("/nc/PART"), "O1000"},
        {"O1000", QStringLiteral("/nc.d/.hidden"), "O1000"},
        {"O1000", QStringLiteral("/nc/a.tar.gz"), "O1000.gz"},
        {"<a>:\"/\\|?*", QStringLiteral("x.nc"), "_a________.nc"},
        {"  O1 ", QStringLiteral("x.nc"), "O1.nc"},
        {"\tO1\n", QStringLiteral("x.nc"), "_O1_.nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programFileName(QString::fromUtf8(c.number), c.path), QString::fromUtf8(c.expected)) << c.number;
    EXPECT_EQ(programFilePath(QStringLiteral("/tmp/out"), QStringLiteral(":12"), QStringLiteral("a.anc")),
              QStringLiteral("/tmp/out/_12.anc"));
}

// Positions are offsets into the text with an exclusive end. In "G0 T12 M6" the T stands at 3 and
// the match ends at 6. Groups are counted without the whole match, so groups[0] is the first
// bracket and starts at 4.
TEST(BoundedRegex, MatchesGroupsAndReportsErrors)
{
    const BoundedRegex tool(QStringLiteral("T(\\d+)"));
    const auto m = tool.match(u"G0 T12 M6");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->whole.start, 3);
    EXPECT_EQ(m->whole.end, 6);
    ASSERT_EQ(m->groups.size(), 1u);
    EXPECT_EQ(m->groups[0].start, 4);
    EXPECT_FALSE(tool.match(u"t12"));
    // The second argument turns off case sensitivity; without it "t12" was not matched above.
    EXPECT_TRUE(BoundedRegex(QStringLiteral("t\\d"), true).hasMatch(u"T1"));

    // \d is ASCII only; a group that took no part is unset.
    EXPECT_FALSE(BoundedRegex(QStringLiteral("\\d")).hasMatch(u"\u0663"));
    const auto alt = BoundedRegex(QStringLiteral("(A)|(B)")).match(u"B");
    ASSERT_TRUE(alt);
    EXPECT_FALSE(alt->groups[0].matched());
    EXPECT_TRUE(alt->groups[1].matched());
    EXPECT_TRUE(BoundedRegex(QString()).hasMatch(QStringView()));

    // validate gives nothing for a usable pattern, here one with a lookbehind, and otherwise a
    // message that names the offset.
    EXPECT_FALSE(BoundedRegex::validate(QStringLiteral("(?<=G)\\d+")));
    const auto error = BoundedRegex::validate(QStringLiteral("T(\\d+"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("offset"))) << error->toStdString();

    const BoundedRegex runaway(QStringLiteral("^(x+)+$"));
    const QString victim = QString(40, u'x') + u'!';
    EXPECT_THROW(runaway.match(victim), RegexError);
    const BoundedRegex copy = runaway;  // copies keep the budget
    EXPECT_THROW(copy.match(victim), RegexError);
    // The budget holds for each match, not for the object's lifetime: after a runaway attempt the
    // same copy still answers for a short text.
    EXPECT_TRUE(copy.hasMatch(u"xxx"));
}

}  // namespace
