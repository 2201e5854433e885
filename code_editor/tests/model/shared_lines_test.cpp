// Stores put together from slices of other stores' blocks (the aligned lines
// of a comparison, a document cleaned of its fillers): they read and edit
// like any store, while neither side ever sees the other's changes.
#include "code_editor/file/text_manager.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <random>
#include <thread>

using namespace code_editor;
using code_editor::testing::narrowLines;
using code_editor::testing::storeTexts;

namespace {

QStringList texts(const std::vector<FileLine>& lines)
{
    QStringList out;
    QString scratch;
    for (const FileLine& l : lines)
        out.append(l.isNullLine() ? QStringLiteral("~") : l.text(scratch));
    return out;
}

} // namespace

// Ranges that start and end inside blocks, a range of a store that is made
// of slices itself, and lines of its own between them.
TEST(SharedLines, SlicesReadAsTheLinesTheyShare)
{
    LineStore source;
    source.assign(narrowLines(300));
    const std::shared_ptr<const LineStore> snap = source.snapshot();

    LineStore built;
    built.appendShared(*snap, 10, 150);
    built.appendBlock({FileLine::fromLatin1("M01"), FileLine::nullLine()});
    built.appendShared(*snap, 150, 300);
    LineStore twice;
    twice.appendShared(*built.snapshot(), 130, 145);

    // The very line objects of the source, seen through frozen views (a
    // read through the store itself gives it lines of its own).
    EXPECT_EQ(&built.snapshot()->at(0), &snap->at(10));
    EXPECT_EQ(&twice.snapshot()->at(5), &snap->at(145));
    EXPECT_EQ(&twice.snapshot()->at(14), &snap->at(152));
    QStringList expected = storeTexts(*snap).mid(10, 140);
    expected << QStringLiteral("M01") << QStringLiteral("~");
    expected += storeTexts(*snap).mid(150);
    EXPECT_EQ(built.size(), 292);
    EXPECT_EQ(storeTexts(built), expected);
    EXPECT_EQ(storeTexts(twice), expected.mid(130, 15));
    EXPECT_EQ(built.at(141).isNullLine(), true);
    EXPECT_THROW(built.appendShared(*snap, 200, 301), std::out_of_range);
}

// Mapped rows: pieces shorter than a slice's worth, lines of their own and
// fillers packed into blocks, and a store mapped from such a store in turn.
// Each row is the very line it maps; caches, edits and cleaning see them as
// lines; and they outlive the stores they came from.
TEST(SharedLines, MappedRowsReadAsTheLinesTheyMap)
{
    std::vector<FileLine> lines = narrowLines(300);
    lines[12] = FileLine::fromLatin1("START");
    lines[14].setError(QStringLiteral("bad"));
    auto source = std::make_unique<LineStore>();
    source->assign(std::move(lines));
    const std::shared_ptr<const LineStore> snap = source->snapshot();
    const QStringList all = storeTexts(*snap);

    FileLine marked = FileLine::fromLatin1("M01 a longer line of its own");
    marked.setHighlight(0x11223344);
    LineStore built;
    QStringList expected;
    for (int from = 10; from < 290; from += 7) {
        built.appendMapped(*snap, from, from + 3);
        expected += all.mid(from, 3);
        std::vector<FileLine> own{FileLine::nullLine()};
        if (from % 2 == 0)
            own.push_back(marked);
        built.appendMappedOwn(std::move(own));
        expected << QStringLiteral("~");
        if (from % 2 == 0)
            expected << QStringLiteral("M01 a longer line of its own");
    }
    built.appendMapped(*snap, 0, 200); // whole runs in blocks: slices
    expected += all.mid(0, 200);
    std::shared_ptr<const LineStore> frozen = built.snapshot();
    LineStore twice;
    for (int from = 0; from < frozen->size(); from += 5)
        twice.appendMapped(*frozen, from, std::min(frozen->size(), from + 5));

    EXPECT_EQ(&frozen->at(0), &snap->at(10));
    EXPECT_EQ(&frozen->at(6), &snap->at(18));
    EXPECT_EQ(&twice.snapshot()->at(6), &snap->at(18));
    EXPECT_EQ(&twice.snapshot()->at(4), &frozen->at(4));
    EXPECT_EQ(storeTexts(*frozen), expected);
    EXPECT_EQ(storeTexts(twice), expected);
    EXPECT_EQ(built.lastStartLine(), expected.lastIndexOf(QStringLiteral("START")));
    EXPECT_TRUE(built.hasError());
    EXPECT_EQ(built.maxLineLength(), 28);
    EXPECT_TRUE(built.marked());

    // Edits of one store reach neither the other nor the lines mapped.
    built.mutableAt(6).setContent(QStringLiteral("changed"));
    twice.erase(0, 4);
    const QStringList twiceTexts = expected.mid(4);
    EXPECT_EQ(storeTexts(twice), twiceTexts);
    expected[6] = QStringLiteral("changed");
    EXPECT_EQ(storeTexts(built), expected);
    EXPECT_EQ(storeTexts(*snap), all);

    // Cleaned, the fillers go and the marked line loses its mark.
    LineStore clean;
    ASSERT_TRUE(twice.cleanInto(clean));
    QStringList plain = twiceTexts;
    plain.removeAll(QStringLiteral("~"));
    EXPECT_EQ(storeTexts(clean), plain);
    EXPECT_FALSE(clean.marked());

    // The last holder of the lines reads and frees them alone.
    source.reset();
    frozen.reset();
    built = LineStore();
    EXPECT_EQ(storeTexts(twice), twiceTexts);
    twice.erase(10, 40);
    EXPECT_EQ(twice.size(), twiceTexts.size() - 30);
}

// The caches (longest line, last START, errors) are counted over each
// slice's own lines.
TEST(SharedLines, CachesCountASlicesOwnLines)
{
    std::vector<FileLine> lines = narrowLines(200);
    lines[20] = FileLine::fromLatin1("START");
    lines[30] = FileLine(QStringLiteral("a much longer line than the others"));
    lines[150].setError(QStringLiteral("bad"));
    LineStore source;
    source.assign(std::move(lines));
    source.maxLineLength();
    const std::shared_ptr<const LineStore> snap = source.snapshot();

    LineStore head;
    head.appendShared(*snap, 0, 25);
    EXPECT_EQ(head.lastStartLine(), 20);
    EXPECT_FALSE(head.hasError());
    EXPECT_EQ(head.maxLineLength(), 7);
    LineStore tail;
    tail.appendShared(*snap, 25, 200);
    EXPECT_EQ(tail.lastStartLine(), -1);
    EXPECT_TRUE(tail.hasError());
    EXPECT_EQ(tail.maxLineLength(), 34);
}

// Edits of the built store, reads that widen its lines, and edits of the
// source after it: neither reaches the other, nor the snapshot.
TEST(SharedLines, EditsStayOnTheirSide)
{
    LineStore source;
    source.assign(narrowLines(400));
    const std::shared_ptr<const LineStore> snap = source.snapshot();
    const QStringList original = storeTexts(*snap);
    LineStore built;
    built.appendShared(*snap, 0, 100);
    built.appendBlock({FileLine::fromLatin1("M01")});
    built.appendShared(*snap, 100, 400);

    (void)built.at(5).content();
    built.mutableAt(7).setContent(QStringLiteral("changed"));
    built.insert(100, FileLine(QStringLiteral("inserted")));
    built.erase(60, 120);
    built.insert(200, narrowLines(200, "P"));
    source.mutableAt(300).setContent(QStringLiteral("source"));
    source.erase(0, 50);
    (void)source.at(200).content();

    EXPECT_EQ(storeTexts(*snap), original);
    EXPECT_TRUE(snap->at(5).isNarrow());
    QStringList expected = original.mid(0, 60);
    expected[7] = QStringLiteral("changed");
    expected += original.mid(118);
    expected = expected.mid(0, 200) + texts(narrowLines(200, "P")) + expected.mid(200);
    EXPECT_EQ(storeTexts(built), expected);
    EXPECT_EQ(source.at(250).content(), QStringLiteral("source"));
    EXPECT_EQ(source.size(), 350);
}

// When the sources are gone the built store is the lines' last holder: it
// reads and frees them alone (the sanitizers see a line freed twice or
// read after its free).
TEST(SharedLines, OutlivesItsSources)
{
    LineStore built;
    QStringList expected;
    {
        LineStore source;
        source.assign(narrowLines(500));
        expected = storeTexts(source).mid(3, 400);
        auto snap = source.snapshot();
        built.appendShared(*snap, 3, 203);
        built.appendShared(*snap, 203, 403);
    }
    EXPECT_EQ(storeTexts(built), expected);
    for (int i = 0; i < built.size(); i += 13)
        EXPECT_EQ(built.at(i).content(), expected[i]);
    built.erase(0, 1);
    EXPECT_EQ(built.size(), 399);
}

// A worker reads a store of slices through its snapshot while the owner
// edits it and the lines' first store goes away.
TEST(SharedLines, AWorkerReadsSlicesWhileTheOwnerEdits)
{
    auto source = std::make_unique<LineStore>();
    source->assign(narrowLines(20'000));
    LineStore built;
    built.appendShared(*source->snapshot(), 0, 20'000);
    const std::shared_ptr<const LineStore> snap = built.snapshot();
    const QStringList before = storeTexts(*snap);
    QStringList seen;
    std::thread worker([&] {
        for (int round = 0; round < 5; ++round)
            seen = storeTexts(*snap);
    });
    source.reset();
    for (int i = 0; i < 2000; ++i) {
        const int line = (i * 7919) % built.size();
        if (i % 3 == 0)
            built.insert(line, FileLine(QStringLiteral("x")));
        else if (i % 3 == 1)
            (void)built.at(line).content();
        else
            built.erase(line, std::min(line + 2, built.size()));
    }
    worker.join();
    EXPECT_EQ(seen, before);
}

// Cleaning takes out the fillers and the marks, shares the plain lines with
// the former store (a snapshot of which still shows them all), and frees a
// large former store on a worker; the largest store is cleaned in pieces
// side by side.
TEST(SharedLines, CleanLinesSharesThePlainLines)
{
    for (const int count : {60, 200'000, 600'000}) {
        std::vector<FileLine> lines = narrowLines(count);
        std::vector<FileLine> kept;
        std::vector<FileLine> given;
        for (int i = 0; i < count; ++i) {
            if (i % 17 == 3)
                given.push_back(FileLine::nullLine());
            FileLine line = lines[static_cast<std::size_t>(i)];
            if (i % 23 == 5)
                line.setHighlight(0x11223344);
            if (i == 11)
                line.setError(QStringLiteral("bad"));
            if (i == 12)
                line.setDecorations({LineDecoration{LineDecorationType::background, 1, 0, 2}});
            given.push_back(line);
            kept.push_back(lines[static_cast<std::size_t>(i)]);
        }
        given.push_back(FileLine::nullLine());
        TextManager tm;
        tm.setAllFileLines(given, true);
        const std::shared_ptr<const LineStore> before = tm.snapshot();

        tm.cleanLines();
        // Line 40 stands in a run of plain lines, after three fillers.
        EXPECT_EQ(&tm.snapshot()->at(40), &before->at(43)) << count;
        EXPECT_EQ(storeTexts(*tm.snapshot()), texts(kept)) << count;
        EXPECT_EQ(storeTexts(*before), texts(given)) << count;
        bool plain = true;
        tm.getAllLines().forEach([&](int, const LineReader& l) { plain = plain && l.isPlain() && !l.isNullLine(); });
        EXPECT_TRUE(plain) << count;
        EXPECT_FALSE(tm.hasError());

        // Nothing left to clean: nothing changes.
        const std::shared_ptr<const LineStore> clean = tm.snapshot();
        tm.cleanLines();
        EXPECT_EQ(&tm.snapshot()->at(0), &clean->at(0));
        QThreadPool::globalInstance()->waitForDone();
    }
}

// Cleaning skips the blocks its caches count as plain: marks set after the
// caches were counted are seen all the same.
TEST(SharedLines, CleanLinesSeesMarksSetAfterTheCachesWereCounted)
{
    TextManager tm;
    std::vector<FileLine> lines = narrowLines(1000);
    tm.loadLines(lines);
    EXPECT_FALSE(tm.hasError());
    tm.cleanLines();
    tm.setLineHighlight(100, 0x11223344);
    tm.setLineError(700, QStringLiteral("bad"));
    tm.setLineDecorations(999, {LineDecoration{LineDecorationType::background, 1, 0, 2}});
    EXPECT_TRUE(tm.hasError());

    tm.cleanLines();
    EXPECT_FALSE(tm.hasError());
    EXPECT_FALSE(tm.line(100).highlight());
    EXPECT_TRUE(tm.line(999).decorations().isEmpty());
    EXPECT_EQ(storeTexts(*tm.snapshot()), texts(lines));
}

// The filler runs cover every row in order, alternate, and see the slices'
// lines and a filler put in after the caches were counted, also while a
// snapshot shares the blocks.
TEST(SharedLines, FillerRunsFollowTheRows)
{
    LineStore source;
    source.assign(narrowLines(300));
    const std::shared_ptr<const LineStore> snap = source.snapshot();
    LineStore built;
    built.appendShared(*snap, 0, 100);
    built.appendBlock({FileLine::nullLine(), FileLine::nullLine()});
    built.appendShared(*snap, 100, 101);
    built.appendBlock({FileLine::nullLine()});
    built.appendShared(*snap, 101, 300);
    built.appendBlock({FileLine::nullLine()});
    built.mutableAt(250) = FileLine::nullLine();
    FileLine marked = built.at(20);
    marked.setHighlight(0x11223344);
    built.mutableAt(20) = marked;
    const std::shared_ptr<const LineStore> held = built.snapshot();

    std::vector<bool> rows;
    bool last = true;
    bool alternate = true;
    built.forEachFillerRun([&](int count, bool fillers) {
        alternate = alternate && (rows.empty() || fillers != last) && count > 0;
        last = fillers;
        rows.insert(rows.end(), static_cast<std::size_t>(count), fillers);
    });
    EXPECT_TRUE(alternate);
    ASSERT_EQ(static_cast<int>(rows.size()), built.size());
    for (int i = 0; i < built.size(); ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)], held->at(i).isNullLine()) << i;
}

// Random edits of a store of slices, own blocks and fillers, against a list
// of texts: every line keeps its index through splits and merges, and the
// filler runs, kept per block beside the start indices, follow each edit,
// also one that turns a line into a filler or back in place. The store is
// built of slices and blocks, or of mapped rows (and, for some seeds, mapped
// again from a store of mapped rows).
TEST(SharedLines, RandomEditsKeepIndicesAndFillerRuns)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const bool mapped = seed > 3;
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        LineStore source;
        source.assign(narrowLines(3000, "S"));
        const std::shared_ptr<const LineStore> base = source.snapshot();
        LineStore store;
        QStringList expected;
        for (int from = 0; from < 3000;) {
            const int n = pick(1, 200);
            const int to = std::min(3000, from + n);
            const int fillers = pick(0, 3);
            std::vector<FileLine> own(static_cast<std::size_t>(fillers), FileLine::nullLine());
            const bool named = fillers > 0 && pick(0, 1) == 0;
            if (named)
                own.back() = FileLine::fromLatin1("O" + QByteArray::number(from));
            if (mapped) {
                store.appendMapped(*base, from, to);
                store.appendMappedOwn(std::move(own));
            } else {
                store.appendShared(*base, from, to);
                store.appendBlock(std::move(own));
            }
            for (int i = from; i < to; ++i)
                expected.append(QStringLiteral("S%1 G01").arg(i));
            for (int k = 0; k < fillers; ++k)
                expected.append(named && k + 1 == fillers ? QStringLiteral("O%1").arg(from) : QStringLiteral("~"));
            from = to;
        }
        if (mapped && seed % 2 == 0) {
            // Rows of rows: the second store names the first one's sources.
            LineStore again;
            const std::shared_ptr<const LineStore> first = store.snapshot();
            for (int from = 0; from < first->size();) {
                const int to = std::min(first->size(), from + pick(1, 90));
                again.appendMapped(*first, from, to);
                from = to;
            }
            store = std::move(again);
        }
        std::shared_ptr<const LineStore> held;
        int made = 0;
        auto fresh = [&](int count, bool fillers) {
            std::vector<FileLine> lines;
            for (int k = 0; k < count; ++k) {
                if (fillers) {
                    lines.push_back(FileLine::nullLine());
                    expected.append(QStringLiteral("~"));
                } else {
                    lines.push_back(FileLine::fromLatin1("E" + QByteArray::number(made)));
                    expected.append(QStringLiteral("E%1").arg(made++));
                }
            }
            return lines;
        };
        for (int step = 0; step < 500; ++step) {
            const int size = store.size();
            switch (pick(0, 5)) {
            case 0: { // a few lines or many, fillers or not
                const int at = pick(0, size);
                const QStringList before = expected;
                expected = before.mid(0, at);
                std::vector<FileLine> lines = fresh(pick(0, 3) == 0 ? pick(100, 400) : pick(1, 3), pick(0, 2) == 0);
                expected += before.mid(at);
                store.insert(at, std::move(lines));
                break;
            }
            case 1: { // blocks of their own
                const int at = pick(0, size);
                const QStringList before = expected;
                expected = before.mid(0, at);
                std::vector<std::vector<FileLine>> blocks;
                for (int k = pick(1, 3); k > 0; --k)
                    blocks.push_back(fresh(pick(1, 150), pick(0, 1) == 0));
                expected += before.mid(at);
                store.insertBlocks(at, std::move(blocks));
                break;
            }
            case 2:
            case 3: { // a short range or one across blocks
                if (size == 0)
                    break;
                const int from = pick(0, size - 1);
                const int to = std::min(size, from + (pick(0, 3) == 0 ? pick(50, 500) : pick(1, 4)));
                if (pick(0, 1) == 0)
                    store.erase(from, to);
                else
                    EXPECT_EQ(static_cast<int>(store.take(from, to).size()), to - from);
                expected.erase(expected.begin() + from, expected.begin() + to);
                break;
            }
            case 4: { // in place: a line becomes a filler, a filler a line
                if (size == 0)
                    break;
                const int at = pick(0, size - 1);
                if (store.at(at).isNullLine()) {
                    store.mutableAt(at) = FileLine::fromLatin1("P" + QByteArray::number(step));
                    expected[at] = QStringLiteral("P%1").arg(step);
                } else {
                    store.mutableAt(at) = FileLine::nullLine();
                    expected[at] = QStringLiteral("~");
                }
                break;
            }
            case 5: // a snapshot held, so the next edits copy the blocks
                held = pick(0, 1) == 0 ? store.snapshot() : nullptr;
                break;
            }
            ASSERT_EQ(store.size(), expected.size()) << "seed " << seed << " step " << step;
            for (int k = 0; k < 4 && store.size() > 0; ++k) {
                const int probe = pick(0, store.size() - 1);
                QString scratch;
                const FileLine& line = store.at(probe);
                ASSERT_EQ(line.isNullLine() ? QStringLiteral("~") : line.text(scratch), expected[probe])
                    << "seed " << seed << " step " << step << " line " << probe;
            }
            std::vector<std::pair<int, bool>> runs;
            store.forEachFillerRun([&](int count, bool fillers) { runs.emplace_back(count, fillers); });
            std::vector<std::pair<int, bool>> pattern;
            for (const QString& text : std::as_const(expected)) {
                const bool filler = text.size() == 1 && text.front() == u'~';
                if (pattern.empty() || pattern.back().second != filler)
                    pattern.emplace_back(0, filler);
                ++pattern.back().first;
            }
            ASSERT_EQ(runs, pattern) << "seed " << seed << " step " << step;
        }
        EXPECT_EQ(storeTexts(store), expected) << "seed " << seed;
    }
}
