// A document holding the aligned lines of a comparison knows what cleaning
// them gives (the lines the comparison read) and puts those back without a
// walk over the rows, as long as its lines are unchanged; any change makes
// cleaning walk the rows again, so that no edit is ever undone by it.
#include "code_editor/file/text_manager.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <functional>
#include <limits>
#include <optional>
#include <thread>

using namespace code_editor;
using code_editor::testing::contents;
using code_editor::testing::narrowLines;
using code_editor::testing::storeTexts;

namespace {

// What a comparison installs: the document's lines with fillers put in and
// some lines marked (copies), unchanged runs shared, knowing `cleaned`.
void installAligned(TextManager& tm, std::shared_ptr<const LineStore> cleaned)
{
    const std::shared_ptr<const LineStore> read = tm.snapshot();
    const int n = read->size();
    LineStore aligned;
    int from = 0;
    for (int at = 40; at < n; at += 90) {
        aligned.appendShared(*read, from, at);
        FileLine marked = read->at(at);
        marked.setHighlight(0xFF112233);
        marked.setDecorations({LineDecoration{LineDecorationType::background, 0, 0, 2}});
        aligned.appendBlock({FileLine::nullLine(), FileLine::nullLine(), std::move(marked)});
        from = at + 1;
    }
    aligned.appendShared(*read, from, n);
    aligned.appendBlock({FileLine::nullLine()});
    aligned.setCleaned(std::move(cleaned));
    tm.swapLines(aligned);
}

bool allPlain(const TextManager& tm)
{
    bool plain = true;
    tm.getAllLines().forEach([&](int, const LineReader& l) { plain = plain && l.isPlain() && !l.isNullLine(); });
    return plain;
}

} // namespace

// The lines come back as they were before the comparison: the very line
// objects (so one byte per character where they had it, even after reads
// of screens that widened the aligned lines), their own line ends and a
// U+0000 that is text, not a filler.
TEST(CleanedLines, CleaningUnchangedLinesPutsBackTheLinesRead)
{
    for (const int count : {300, 150'000}) {
        std::vector<FileLine> lines = narrowLines(count, "N");
        lines[7].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
        lines[130] = FileLine(QStringLiteral("G01 \u00e9\u4e2d"));
        lines[131] = FileLine(QString(QChar(u'\0')));
        lines[131].setOwnLineEnd(FileLine::OwnLineEnd::cr);
        TextManager tm;
        tm.loadLines(lines);
        const std::shared_ptr<const LineStore> before = tm.snapshot();
        const QString file = tm.fileText(EOL::crlf);
        installAligned(tm, before);
        ASSERT_GT(tm.lineCount(), count);
        ASSERT_EQ(tm.cleanedLines(), before);
        // Reads through the document widen the narrow lines it holds.
        for (int i = 0; i < std::min(tm.lineCount(), 2000); ++i)
            (void)tm.line(i).content();
        (void)tm.getLinesText(tm.lineCount() / 2, tm.lineCount() / 2 + 50);

        tm.cleanLines();
        EXPECT_FALSE(tm.cleanedLines());
        ASSERT_EQ(tm.lineCount(), count);
        const std::shared_ptr<const LineStore> after = tm.snapshot();
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(&after->at(i), &before->at(i)) << count << " " << i;
            ASSERT_EQ(after->at(i).isNarrow(), before->at(i).isNarrow()) << count << " " << i;
        }
        EXPECT_EQ(tm.fileText(EOL::crlf), file);
        EXPECT_FALSE(tm.line(131).isNullLine());
        EXPECT_EQ(tm.line(7).ownLineEnd(), FileLine::OwnLineEnd::crlf);
        EXPECT_TRUE(allPlain(tm));
        EXPECT_EQ(tm.maxLineLength(), lines.back().length());
        // The lines put back are the document's: edits and reads as ever.
        tm.insert(Position(5, 0), QStringLiteral("X"));
        EXPECT_EQ(tm.line(5).content(), QStringLiteral("XN5 G01"));
        EXPECT_EQ(storeTexts(*before).value(5), QStringLiteral("N5 G01"));
        QThreadPool::globalInstance()->waitForDone();
    }
}

// Every way the document's lines change forgets the cleaned lines: after
// it, cleaning gives the changed lines less fillers and marks. The cleaned
// lines told here differ from the aligned ones ("R" for "N"), so that a
// restore where the rows had to be walked shows in the text.
TEST(CleanedLines, AnyChangeMakesCleaningWalkTheRows)
{
    struct Case {
        const char* name;
        std::function<void(TextManager&)> change;
    };
    const Position inLine(10, 2);
    const Case cases[] = {
        {"insert", [&](TextManager& tm) { tm.insert(inLine, QStringLiteral("X")); }},
        {"insert lines", [&](TextManager& tm) { tm.insert(inLine, QStringLiteral("X\nY\nZ")); }},
        {"new line", [&](TextManager& tm) { tm.newLine(inLine); }},
        {"filler", [](TextManager& tm) { tm._insert(Position(3, 0), QString(), false, false, false, true); }},
        {"no history", [&](TextManager& tm) { tm._insert(inLine, QStringLiteral("X"), false, false, false); }},
        {"delete", [&](TextManager& tm) { tm.deleteRange(inLine, Position(10, 4)); }},
        {"delete lines", [&](TextManager& tm) { tm.deleteRange(inLine, Position(60, 1)); }},
        {"delete at left", [](TextManager& tm) { tm.deleteAtLeft(Position(10, 0)); }},
        {"delete at right", [&](TextManager& tm) { tm.deleteAtRight(inLine); }},
        {"remove line", [](TextManager& tm) { tm.removeLine(12); }},
        {"remove lines", [](TextManager& tm) { tm.removeLines(12, 20); }},
        {"set", [&](TextManager& tm) { tm.set(inLine, Position(30, 1), QStringLiteral("X")); }},
        {"set line", [](TextManager& tm) { tm.setLine(10, QStringLiteral("X")); }},
        {"set all", [](TextManager& tm) { tm.setAll(QStringLiteral("X\nY")); }},
        {"set all lines", [](TextManager& tm) { tm.setAllLines({QStringLiteral("X"), QStringLiteral("Y")}); }},
        {"set all file lines",
         [](TextManager& tm) { tm.setAllFileLines({FileLine(QStringLiteral("X")), FileLine(QStringLiteral("Y"))}); }},
        {"replace lines", [](TextManager& tm) { tm.replaceLines(10, 20, {FileLine(QStringLiteral("X"))}); }},
        {"replace all",
         [](TextManager& tm) {
             LineStore fresh;
             fresh.assign(narrowLines(5, "X"));
             tm.replaceAll(std::move(fresh));
         }},
        {"move", [](TextManager& tm) { tm.move(Position(10, 0), Position(11, 0), Position(50, 0)); }},
        {"undo", [](TextManager& tm) { ASSERT_TRUE(tm.undo()); }},
        {"redo", [](TextManager& tm) { ASSERT_TRUE(tm.redo()); }},
        {"load lines", [](TextManager& tm) { tm.loadLines(narrowLines(5, "X")); }},
        {"load chunks", [](TextManager& tm) { tm.loadLines(std::vector<std::vector<FileLine>>{narrowLines(5, "X")}); }},
        {"swap lines",
         [](TextManager& tm) {
             LineStore fresh;
             fresh.assign(narrowLines(5, "X"));
             tm.swapLines(fresh);
         }},
        {"highlight", [](TextManager& tm) { tm.setLineHighlight(10, 0xFF445566); }},
        {"decorations", [](TextManager& tm) { tm.setLineDecorations(10, {}); }},
        {"error", [](TextManager& tm) { tm.setLineError(10, QStringLiteral("bad")); }},
        {"update line", [](TextManager& tm) { tm.updateLine(10, FileLine(QStringLiteral("X"))); }},
        {"remove fillers", [](TextManager& tm) { tm.removeNullLine(); }},
        {"adopt line ends",
         [](TextManager& tm) {
             std::vector<FileLine> ends(static_cast<std::size_t>(tm.lineCount()));
             ends[5].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
             tm.adoptLineEnds({ends});
         }},
        {"normalize line ends", [](TextManager& tm) { tm.normalizeLineEnds(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextManager tm;
        std::vector<FileLine> lines = narrowLines(400, "N");
        lines[200].setOwnLineEnd(FileLine::OwnLineEnd::crlf);
        tm.loadLines(lines);
        // One step to undo and one to redo.
        tm.insert(Position(0, 0), QStringLiteral("A"));
        tm.insert(Position(1, 0), QStringLiteral("B"));
        tm.undo();
        LineStore told;
        told.assign(narrowLines(400, "R"));
        installAligned(tm, told.snapshot());

        c.change(tm);
        const QString changed = tm.fileText(EOL::lf);
        tm.cleanLines();
        EXPECT_EQ(tm.fileText(EOL::lf), changed);
        EXPECT_TRUE(allPlain(tm));
        QThreadPool::globalInstance()->waitForDone();
    }
}

// Reads change nothing: widening a line, walking the document, a snapshot
// for a worker, the undo of a change that went back through the history.
TEST(CleanedLines, ReadsKeepTheCleanedLines)
{
    TextManager tm;
    tm.loadLines(narrowLines(400, "N"));
    const std::shared_ptr<const LineStore> before = tm.snapshot();
    installAligned(tm, before);
    (void)tm.line(41).content();
    (void)tm.text();
    (void)tm.fileText(EOL::crlf);
    (void)tm.snapshot();
    (void)tm.maxLineLength();
    EXPECT_EQ(tm.cleanedLines(), before);

    // The aligned lines come back whole from the history with what they
    // clean to.
    LineStore fresh;
    fresh.assign(narrowLines(5, "X"));
    tm.replaceAll(std::move(fresh));
    EXPECT_FALSE(tm.cleanedLines());
    ASSERT_TRUE(tm.undo());
    EXPECT_EQ(tm.cleanedLines(), before);
    tm.cleanLines();
    EXPECT_EQ(storeTexts(*tm.snapshot()), storeTexts(*before));
    ASSERT_TRUE(tm.redo());
    EXPECT_EQ(contents(tm).value(0), QStringLiteral("X0 G01"));
}

// Holding the lines read keeps the aligned lines' bases alive, so that a
// read copies them: reads of most of a large document let go of them, and
// cleaning then walks the rows. A small document keeps them through any read.
TEST(CleanedLines, ReadingMostOfALargeDocumentLetsGoOfTheCleanedLines)
{
    for (const int count : {3000, 400'000}) {
        SCOPED_TRACE(count);
        TextManager tm;
        tm.loadLines(narrowLines(count, "N"));
        const QString file = tm.fileText(EOL::lf);
        installAligned(tm, tm.snapshot());
        QString seen;
        tm.getAllLines().forEach([&](int, const LineReader& l) { seen = l.content(); });
        EXPECT_EQ(bool(tm.cleanedLines()), count < 100'000);
        tm.cleanLines();
        EXPECT_EQ(tm.fileText(EOL::lf), file);
        EXPECT_TRUE(allPlain(tm));
        QThreadPool::globalInstance()->waitForDone();
    }
}

// plain() holds for lines with neither filler nor any mark.
TEST(CleanedLines, PlainMeansNoFillerNoMark)
{
    struct Case {
        const char* name;
        std::function<void(FileLine&)> mark;
        bool plain;
    };
    const Case cases[] = {
        {"as read", [](FileLine&) {}, true},
        {"line end", [](FileLine& l) { l.setOwnLineEnd(FileLine::OwnLineEnd::crlf); }, true},
        {"filler", [](FileLine& l) { l = FileLine::nullLine(); }, false},
        {"error", [](FileLine& l) { l.setError(QStringLiteral("bad")); }, false},
        {"highlight", [](FileLine& l) { l.setHighlight(0xFF000000); }, false},
        {"decoration",
         [](FileLine& l) { l.setDecorations({LineDecoration{LineDecorationType::background, 0, 0, 1}}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FileLine> lines = narrowLines(300, "N");
        c.mark(lines[299]);
        LineStore store;
        store.assign(std::move(lines));
        EXPECT_EQ(store.snapshot()->plain(), c.plain);
        EXPECT_EQ(store.plain(), c.plain);
    }
}

// Cleaning aside: a worker cleans a frozen view while the owner goes on
// reading (and so copying the blocks it shares), and the result is what
// cleaning in place gives, also when the view was taken a few blocks at a
// time with reads in between. A change in between makes the result stale:
// it is refused and the document keeps its lines; a change while the view
// is taken ends the taking. Where cleaning in place is quick or has nothing
// to do, there is no view to clean.
TEST(CleanedLines, CleaningAsideGivesWhatCleaningHereGivesUnlessTheLinesChanged)
{
    auto aligned = [](TextManager& tm, int count) {
        tm.loadLines(narrowLines(count, "N"));
        installAligned(tm, nullptr);
        tm.insert(Position(10, 0), QStringLiteral("X"));
    };
    struct Case {
        int count;
        int blocksPerStep;
    };
    for (const Case c : {Case{400, std::numeric_limits<int>::max()}, Case{300'000, 500}}) {
        const int count = c.count;
        SCOPED_TRACE(count);
        TextManager here;
        aligned(here, count);
        here.cleanLines();
        const QString expected = here.fileText(EOL::lf);

        TextManager tm;
        aligned(tm, count);
        std::optional<TextManager::Cleaning> begun = tm.beginCleaning(c.blocksPerStep);
        ASSERT_TRUE(begun);
        for (int step = 0; !begun->lines; ++step) {
            (void)tm.line((step * 997) % tm.lineCount()).content();
            ASSERT_TRUE(tm.continueCleaning(*begun, c.blocksPerStep));
        }
        LineStore cleaned;
        std::thread worker([&cleaned, lines = std::move(begun->lines)] { lines->cleanInto(cleaned); });
        QString read;
        for (int i = 0; i < tm.lineCount(); i += 7)
            read = tm.line(i).content();
        worker.join();
        EXPECT_TRUE(tm.finishCleaning(*begun, cleaned));
        EXPECT_EQ(tm.fileText(EOL::lf), expected);
        EXPECT_TRUE(allPlain(tm));
        EXPECT_FALSE(tm.beginCleaning());

        TextManager stale;
        aligned(stale, count);
        begun = stale.beginCleaning();
        ASSERT_TRUE(begun);
        LineStore late;
        begun->lines->cleanInto(late);
        stale.setLineHighlight(3, 0xFF445566);
        const int rows = stale.lineCount();
        EXPECT_FALSE(stale.finishCleaning(*begun, late));
        EXPECT_EQ(stale.lineCount(), rows);
        EXPECT_FALSE(allPlain(stale));

        begun = stale.beginCleaning(1);
        ASSERT_TRUE(begun);
        stale.insert(Position(1, 0), QStringLiteral("Y"));
        EXPECT_FALSE(stale.continueCleaning(*begun, 1));
        EXPECT_FALSE(begun->lines);
        QThreadPool::globalInstance()->waitForDone();
    }

    TextManager known;
    known.loadLines(narrowLines(400, "N"));
    installAligned(known, known.snapshot());
    EXPECT_FALSE(known.beginCleaning());
}
