// Whole-line replacement given as lines (replace all, reload, the tools'
// rewrites): it must leave exactly what the joined-text replacement leaves,
// and undo and redo must swap the lines back exactly.
#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_service.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace code_editor;
using code_editor::testing::contents;

namespace {

using OwnLineEnd = FileLine::OwnLineEnd;

// Everything a line carries, own line end included (FileLine's equality
// leaves out highlight and line end).
using LineState = std::tuple<QString, bool, std::optional<QString>, std::optional<Argb>, OwnLineEnd, qsizetype>;

std::vector<LineState> stateOf(const TextManager& tm)
{
    std::vector<LineState> out;
    tm.getAllLines().forEach([&](int, const LineReader& l) {
        out.emplace_back(l.content(), l.isNullLine(), l.error(), l.highlight(), l.ownLineEnd(),
                         l.decorations().size());
    });
    return out;
}

FileLine line(const char* text, OwnLineEnd end = OwnLineEnd::document, std::optional<QString> error = std::nullopt)
{
    FileLine l(QString::fromUtf8(text), std::move(error));
    l.setOwnLineEnd(end);
    return l;
}

// A document with what a replacement must treat with care: own line ends
// of a mixed file, an error, a highlight and a filler line.
void load(TextManager& tm)
{
    std::vector<FileLine> lines;
    lines.push_back(line("G0 X1", OwnLineEnd::lf));
    lines.push_back(line("G1 Y2", OwnLineEnd::document, QStringLiteral("bad feed")));
    lines.push_back(FileLine::nullLine());
    lines.push_back(line("G2 Z3", OwnLineEnd::cr));
    lines.push_back(line("M30", OwnLineEnd::crlf));
    tm.loadLines(std::move(lines));
    tm.setLineHighlight(0, Argb(0xff00ff00));
    tm.setLineHighlight(4, Argb(0xffff0000));
    tm.resetHistory();
    tm.resetTextChange();
}

struct Told {
    TextOp kind;
    Position from;
    Position to;
    std::optional<QString> text;
    bool operator==(const Told&) const = default;
};

std::vector<Told>& listen(TextManager& tm, std::vector<Told>& told)
{
    tm.addTextChangeListener([&told](TextOp k, const Position& f, const Position& t, const std::optional<QString>& s) {
        told.push_back({k, f, t, s});
    });
    return told;
}

} // namespace

// The joined-text replacement (_set, then the details copied over as
// setAllFileLines always did) is the reference the direct path must match
// in lines, returned end, notifications, undo and redo.
TEST(ReplaceLines, LeavesWhatTheJoinedReplacementLeaves)
{
    const auto annotated = [] {
        FileLine l = line("N20 G1", OwnLineEnd::cr, QStringLiteral("new error"));
        l.setHighlight(Argb(0xff0000ff));
        return l;
    };
    struct Case {
        const char* name;
        int first;
        int last;
        std::vector<FileLine> lines;
        bool keepDetail;
    };
    const Case cases[] = {
        {"whole document, plain", 0, 4, {line("N10"), line("N20", OwnLineEnd::lf), line("")}, false},
        {"whole document, details kept", 0, 4, {annotated(), FileLine::nullLine(), line("N30", OwnLineEnd::crlf)},
         true},
        {"details dropped", 0, 4, {line("N10"), annotated(), FileLine::nullLine()}, false},
        {"one line for many", 0, 4, {annotated()}, false},
        {"one line for many, details kept", 0, 4, {annotated()}, true},
        {"middle range", 1, 3, {line("a"), line("b"), line("c"), line("d")}, false},
        {"last line", 4, 4, {line("M2"), line("M30")}, false},
        {"from a filler", 2, 3, {line(""), line("x")}, false},
        {"no lines", 0, 4, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextManager direct;
        TextManager joined;
        load(direct);
        load(joined);
        const auto original = stateOf(direct);
        std::vector<Told> toldDirect;
        std::vector<Told> toldJoined;
        listen(direct, toldDirect);
        listen(joined, toldJoined);
        int countChanges = 0;
        direct.addControllerChangeListener([&] { ++countChanges; });

        TextManager::ReplaceLinesOptions options;
        options.keepDetail = c.keepDetail;
        const Position e = direct.replaceLines(c.first, c.last, c.lines, options);

        const Position e2 =
            joined._set(Position(c.first, 0), Position(c.last, joined.lineLength(c.last)), joinContents(c.lines));
        if (c.keepDetail) {
            for (int i = 0; i < static_cast<int>(c.lines.size()); ++i)
                joined.updateLine(c.first + i, c.lines[i]);
        }
        EXPECT_EQ(e, e2);
        EXPECT_EQ(stateOf(direct), stateOf(joined));
        EXPECT_EQ(toldDirect, toldJoined);
        EXPECT_EQ(countChanges, direct.lineCount() != 5 ? 1 : 0);
        EXPECT_TRUE(direct.changed());
        EXPECT_EQ(direct.maxLineLength(), joined.maxLineLength());
        EXPECT_EQ(direct.hasError(), joined.hasError());

        // Undo gives back every old line as it was; redo the new lines as
        // they were set, details and line ends included.
        const auto replaced = stateOf(direct);
        EXPECT_EQ(direct.undo(), Position(c.last, static_cast<int>(std::get<0>(original[c.last]).size())));
        EXPECT_EQ(stateOf(direct), original);
        EXPECT_EQ(direct.redo(), e);
        EXPECT_EQ(stateOf(direct), replaced);
        EXPECT_TRUE(direct.undo().has_value());
        EXPECT_EQ(stateOf(direct), original);
        EXPECT_FALSE(direct.canUndo());
    }
}

TEST(ReplaceLines, LineBreaksInContents)
{
    TextManager tm;
    load(tm);
    const auto original = stateOf(tm);
    // A CR is refused before anything changes.
    EXPECT_THROW(tm.replaceLines(0, 4, {line("a"), FileLine(QStringLiteral("b\rc"))}), EditorError);
    EXPECT_EQ(stateOf(tm), original);
    EXPECT_FALSE(tm.canUndo());
    // A LF stands for several lines, as in the joined text.
    EXPECT_EQ(tm.replaceLines(1, 3, {FileLine(QStringLiteral("b\nc"))}), Position(2, 1));
    EXPECT_EQ(contents(tm), QStringList({"G0 X1", "b", "c", "M30"}));
    tm.undo();
    EXPECT_EQ(contents(tm), QStringList({"G0 X1", "G1 Y2", "", "G2 Z3", "M30"}));
    EXPECT_THROW(tm.replaceLines(3, 5, {line("x")}), std::out_of_range);
}

TEST(ReplaceLines, UndoAfterFillersWereAddedPutsBackWhatItReplaced)
{
    // Filler lines added without history (a comparison aligning) move the
    // recorded rows with them: undo and redo of either form of the record
    // give the same lines, those it replaced.
    TextManager direct;
    TextManager joined;
    for (TextManager* tm : {&direct, &joined}) {
        load(*tm);
        if (tm == &direct)
            tm->setAllLines({"N1", "N2", "N3"});
        else
            tm->setAll(QStringLiteral("N1\nN2\nN3"));
        tm->_insert(Position(1, 0), QString(), false, false, false, true);
        tm->_insert(Position(1, 0), QString(), false, false, false, true);
        ASSERT_EQ(tm->lineCount(), 5);
    }
    direct.undo();
    joined.undo();
    EXPECT_EQ(stateOf(direct), stateOf(joined));
    EXPECT_EQ(contents(direct), QStringList({"G0 X1", "G1 Y2", "", "G2 Z3", "M30"}));
    direct.redo();
    joined.redo();
    EXPECT_EQ(stateOf(direct), stateOf(joined));
}

TEST(ReplaceLines, KeptCopiesAndHistoryOutliveEachOther)
{
    std::vector<FileLine> kept;
    std::vector<FileLine> given{line("N1"), line("N2", OwnLineEnd::lf), line("N3")};
    {
        TextManager tm;
        load(tm);
        tm.getAllLines().forEach([&](int, const LineReader& l) { kept.push_back(l); });
        tm.setAllFileLines(given, true);
        // The caller's lines and the document's are separate values.
        given[1].setContent(QStringLiteral("changed by the caller"));
        tm.setLineError(1, QStringLiteral("set later"));
        EXPECT_EQ(tm.line(1).content(), QStringLiteral("N2"));
        tm.insert(Position(0, 2), QStringLiteral("0"));
        tm.undo();
        tm.undo();
        EXPECT_EQ(stateOf(tm)[1], std::make_tuple(QStringLiteral("G1 Y2"), false, std::optional<QString>("bad feed"),
                                                  std::optional<Argb>(), OwnLineEnd::document, qsizetype(0)));
        kept[0].setContent(QStringLiteral("edited copy"));
        EXPECT_EQ(tm.line(0).content(), QStringLiteral("G0 X1"));
        tm.redo();
        EXPECT_EQ(contents(tm), QStringList({"N1", "N2", "N3"}));
        EXPECT_FALSE(tm.line(1).hasError());
    }
    // ASan catches a copy left pointing into freed storage.
    EXPECT_EQ(kept[0].content(), QStringLiteral("edited copy"));
    EXPECT_EQ(kept[3].content(), QStringLiteral("G2 Z3"));
    EXPECT_EQ(given[2].content(), QStringLiteral("N3"));
}

TEST(ReplaceLines, ReloadKeepsTheFileLineEndsThroughUndoAndRedo)
{
    MemoryFileSystem fs;
    fs.put("/m.nc", "G0 X0\r\nM30\r\n");
    auto doc = FileService::openContentSync(fs.file("/m.nc")->bytes, std::nullopt, FileIOState::writable, false,
                                            QStringLiteral("/m.nc"), &fs);
    const QByteArray mixed("N1\r\nN2\nN3\rN4\r\n");
    fs.put("/m.nc", mixed);
    doc->reloadContent();
    EXPECT_EQ(contents(doc->textManager()), QStringList({"N1", "N2", "N3", "N4", ""}));
    EXPECT_FALSE(doc->hasChange());
    doc->save();
    EXPECT_EQ(fs.file("/m.nc")->bytes, mixed);

    // The same replacement as an edit (what a reload does, before it drops
    // the history): undo and redo keep the replaced lines' own line ends.
    const auto linesOf = [](const TextManager& t) {
        std::vector<FileLine> out;
        t.getLines(0, t.lineCount()).forEach([&](int, const FileLine& l) { out.push_back(l); });
        return out;
    };
    fs.put("/m.nc", "G0 X0\r\nM30\r\n");
    auto other = FileService::openContentSync(fs.file("/m.nc")->bytes, std::nullopt, FileIOState::writable, false,
                                              QStringLiteral("/m2.nc"), &fs);
    TextManager::ReplaceLinesOptions options;
    options.keepLineEnds = true;
    options.directNotify = true;
    TextManager& tm = doc->textManager();
    tm.replaceLines(0, tm.lineCount() - 1, linesOf(other->textManager()), options);
    EXPECT_EQ(tm.text(), QStringLiteral("G0 X0\nM30\n"));
    tm.undo();
    EXPECT_EQ(contents(tm), QStringList({"N1", "N2", "N3", "N4", ""}));
    tm.redo();
    tm.undo();
    doc->save();
    EXPECT_EQ(fs.file("/m.nc")->bytes, mixed);
}
