// Whole-document replacement by a store built elsewhere (the tools'
// rewrites on a worker): the store goes in as it is, and undo and redo swap
// the old and new lines back exactly, with the document's caches.
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <tuple>

using namespace code_editor;
using code_editor::testing::contents;

namespace {

using OwnLineEnd = FileLine::OwnLineEnd;

using LineState = std::tuple<QString, bool, std::optional<QString>, std::optional<Argb>, OwnLineEnd>;

// Read without widening the lines (content() would), so that their storage
// can be checked after.
std::vector<LineState> stateOf(const TextManager& tm)
{
    std::vector<LineState> out;
    QString scratch;
    tm.getAllLines().forEach([&](int, const LineReader& l) {
        out.emplace_back(l.text(scratch), l.isNullLine(), l.error(), l.highlight(), l.ownLineEnd());
    });
    return out;
}

FileLine line(const char* text, OwnLineEnd end = OwnLineEnd::document, std::optional<QString> error = std::nullopt)
{
    FileLine l(QString::fromUtf8(text), std::move(error));
    l.setOwnLineEnd(end);
    return l;
}

// A mixed file's own line ends, an error, a highlight, a filler line and a
// START line: all of it must come back on undo.
void load(TextManager& tm)
{
    std::vector<FileLine> lines;
    lines.push_back(line("G0 X1", OwnLineEnd::lf));
    lines.push_back(line("START"));
    lines.push_back(line("G1 Y2 (A LONGER LINE)", OwnLineEnd::document, QStringLiteral("bad feed")));
    lines.push_back(FileLine::nullLine());
    lines.push_back(line("M30", OwnLineEnd::crlf));
    tm.loadLines(std::move(lines));
    tm.setLineHighlight(0, Argb(0xff00ff00));
    tm.resetHistory();
    tm.resetTextChange();
}

// New lines as a worker lays them down: narrow slices of one shared chunk.
std::vector<FileLine> narrowLines(const std::vector<const char*>& texts, ChunkWriter& writer)
{
    std::vector<FileLine> out;
    for (const char* t : texts)
        out.push_back(FileLine::fromLatin1(writer.addLatin1(QString::fromLatin1(t))));
    return out;
}

LineStore storeOf(std::vector<FileLine> lines)
{
    LineStore s;
    s.assign(std::move(lines));
    return s;
}

} // namespace

TEST(ReplaceAll, UndoAndRedoSwapTheWholeTextBackExactly)
{
    TextManager tm;
    load(tm);
    const auto before = stateOf(tm);
    const FileLine oldFirst = tm.line(0);
    ChunkWriter writer(64);
    std::vector<FileLine> fresh = narrowLines({"G0X1", "G1Y2", "N10 M30"}, writer);
    fresh[1].setError(QStringLiteral("kept"));
    fresh[2].setOwnLineEnd(OwnLineEnd::crlf);
    const std::vector<FileLine> given = fresh;
    LineStore store = storeOf(std::move(fresh));

    const Position e = tm.replaceAll(std::move(store));
    EXPECT_EQ(e, Position(2, 7));
    EXPECT_TRUE(store.empty()) << "the store is taken, not copied";
    const auto after = stateOf(tm);
    const std::vector<LineState> expected = {
        {"G0X1", false, std::nullopt, std::nullopt, OwnLineEnd::document},
        {"G1Y2", false, QStringLiteral("kept"), std::nullopt, OwnLineEnd::document},
        {"N10 M30", false, std::nullopt, std::nullopt, OwnLineEnd::crlf},
    };
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(tm.changed());

    // Each way round, the lines are the very ones that went out.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(tm.canUndo());
        tm.undo();
        EXPECT_EQ(stateOf(tm), before);
        EXPECT_TRUE(sharesStorage(tm.line(0), oldFirst));
        EXPECT_FALSE(tm.canUndo());
        ASSERT_TRUE(tm.canRedo());
        tm.redo();
        EXPECT_EQ(stateOf(tm), after);
        EXPECT_TRUE(sharesStorage(tm.line(2), given[2]));
        EXPECT_TRUE(tm.line(0).isNarrow());
    }
}

// The longest line, the last START line and the error flag are folded per
// store: after each swap they are those of the lines in place.
TEST(ReplaceAll, TheDocumentsCachesFollowTheLinesInPlace)
{
    TextManager tm;
    load(tm);
    ASSERT_EQ(tm.posSTART(), 1);
    ASSERT_TRUE(tm.hasError());
    ASSERT_EQ(tm.maxLineLength(), 21);
    ChunkWriter writer(64);
    tm.replaceAll(storeOf(narrowLines({"G0", "G1", "START", "G2 X100"}, writer)));
    EXPECT_EQ(tm.posSTART(), 2);
    EXPECT_FALSE(tm.hasError());
    EXPECT_EQ(tm.maxLineLength(), 7);
    tm.undo();
    EXPECT_EQ(tm.posSTART(), 1);
    EXPECT_TRUE(tm.hasError());
    EXPECT_EQ(tm.maxLineLength(), 21);
    tm.redo();
    EXPECT_EQ(tm.posSTART(), 2);
    EXPECT_EQ(tm.maxLineLength(), 7);
}

// One set over the whole old text, without the new text; the line count's
// listeners hear of it when the count changed.
TEST(ReplaceAll, TellsOneSetOverTheOldText)
{
    TextManager tm;
    load(tm);
    struct Told {
        TextOp kind;
        Position from, to;
        bool withText;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    tm.addTextChangeListener([&told](TextOp k, const Position& f, const Position& t, const std::optional<QString>& s) {
        told.push_back({k, f, t, s.has_value()});
    });
    int counts = 0;
    tm.addControllerChangeListener([&counts] { ++counts; });
    ChunkWriter writer(64);
    tm.replaceAll(storeOf(narrowLines({"G0", "M30"}, writer)));
    tm.undo();
    tm.redo();
    const std::vector<Told> expected = {
        {TextOp::set, Position(0, 0), Position(4, 3), false},
        {TextOp::set, Position(0, 0), Position(1, 3), false},
        {TextOp::set, Position(0, 0), Position(4, 3), false},
    };
    EXPECT_EQ(told, expected);
    EXPECT_EQ(counts, 3);
}

// Typing after a replacement is undone first; then the replacement.
// An empty store stands for one empty line.
TEST(ReplaceAll, LaterEditsUndoFirstAndNoLinesAreOneEmptyLine)
{
    TextManager tm;
    load(tm);
    const auto before = stateOf(tm);
    ChunkWriter writer(64);
    tm.replaceAll(storeOf(narrowLines({"G0", "M30"}, writer)));
    tm.insert(Position(1, 3), QStringLiteral(" (END)"));
    EXPECT_EQ(contents(tm), (QStringList{"G0", "M30 (END)"}));
    tm.undo();
    EXPECT_EQ(contents(tm), (QStringList{"G0", "M30"}));
    tm.undo();
    EXPECT_EQ(stateOf(tm), before);

    tm.replaceAll(LineStore());
    EXPECT_EQ(contents(tm), QStringList{QString()});
    EXPECT_EQ(tm.lineCount(), 1);
    tm.undo();
    EXPECT_EQ(stateOf(tm), before);
}

// An edit after undoing a rewrite of a large document drops the rewrite's
// millions of lines, which are freed on a worker: they are freed all the
// same, and the edit lands on the text that is there.
TEST(ReplaceAll, AnEditAfterUndoingALargeRewriteFreesItsLines)
{
    TextManager tm;
    load(tm);
    const auto before = stateOf(tm);
    const QByteArray probe("G1 X1");
    std::vector<FileLine> fresh(70000, FileLine::fromLatin1(probe));
    tm.replaceAll(storeOf(std::move(fresh)));
    tm.undo();
    EXPECT_FALSE(probe.isDetached()) << "the undone rewrite is kept for redo";
    tm.insert(Position(0, 0), QStringLiteral(";"));
    EXPECT_FALSE(tm.canRedo());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(probe.isDetached()) << "no line of the dropped rewrite is left";
    EXPECT_EQ(tm.line(0).content(), QStringLiteral(";G0 X1"));
    EXPECT_EQ(tm.lineCount(), int(before.size()));
}
