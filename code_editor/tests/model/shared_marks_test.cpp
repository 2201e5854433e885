// Lines share their marks' side record copy-on-write (file_line.h): sharing
// must be invisible except for memory, on one thread or several.
#include "code_editor/file/file_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace code_editor;

namespace {

constexpr Argb inserted = 0xffc8f0c8u;
constexpr Argb deleted = 0xfff0c8c8u;
const LineDecoration background{LineDecorationType::background, inserted, 0, 5};
const LineDecoration other{LineDecorationType::background, deleted, 1, 2};

FileLine marked()
{
    return FileLine(QStringLiteral("G1 X1"), QStringLiteral("bad"), inserted, {background});
}

// The expected isPlain is derived from the three marks: a line is plain when error, highlight and
// decorations are all absent.
void expectMarks(const FileLine& line, const std::optional<QString>& error, std::optional<Argb> highlight,
                 const QList<LineDecoration>& decorations)
{
    EXPECT_EQ(line.error(), error);
    EXPECT_EQ(line.hasError(), error.has_value());
    EXPECT_EQ(line.highlight(), highlight);
    EXPECT_EQ(line.decorations(), decorations);
    // `!error` asks whether the optional is empty, not whether its text is, so a present but empty
    // QString still counts as an error.
    EXPECT_EQ(line.isPlain(), !error && !highlight && decorations.isEmpty());
}

} // namespace

TEST(SharedMarks, AWriteToACopyLeavesTheOthersAlone)
{
    // The write runs on a copy of marked(). The three marks are what that copy should hold
    // afterwards, and stillShares says whether it should still use the source's record.
    struct Case {
        const char* name;
        std::function<void(FileLine&)> write;
        std::optional<QString> error;
        std::optional<Argb> highlight;
        QList<LineDecoration> decorations;
        bool stillShares;
    };
    // Has no error, so update and assign are expected to drop "bad" from the copy. Join is
    // expected to keep the left error, take the right highlight and put the right decoration
    // before the left one.
    const FileLine otherMarks(QStringLiteral("T2"), std::nullopt, deleted, {other});
    const std::vector<Case> cases = {
        {"set error", [](FileLine& l) { l.setError(QStringLiteral("worse")); }, QStringLiteral("worse"), inserted,
         {background}, false},
        {"clear error", [](FileLine& l) { l.setError(std::nullopt); }, std::nullopt, inserted, {background}, false},
        {"set highlight", [](FileLine& l) { l.setHighlight(deleted); }, QStringLiteral("bad"), deleted, {background},
         false},
        {"clear highlight", [](FileLine& l) { l.setHighlight(std::nullopt); }, QStringLiteral("bad"), std::nullopt,
         {background}, false},
        {"set decorations", [](FileLine& l) { l.setDecorations({other}); }, QStringLiteral("bad"), inserted, {other},
         false},
        {"clear decorations", [](FileLine& l) { l.setDecorations({}); }, QStringLiteral("bad"), inserted, {}, false},
        {"more decorations", [](FileLine& l) { l.setDecorations({other, background, other}); }, QStringLiteral("bad"),
         inserted, {other, background, other}, false},
        {"empty error", [](FileLine& l) { l.setError(QString()); }, QString(), inserted, {background}, false},
        {"clear every mark",
         [](FileLine& l) {
             l.setError(std::nullopt);
             l.setHighlight(std::nullopt);
             l.setDecorations({});
         },
         std::nullopt, std::nullopt, {}, false},
        {"update", [&](FileLine& l) { l.update(otherMarks); }, std::nullopt, deleted, {other}, false},
        {"assign", [&](FileLine& l) { l = otherMarks; }, std::nullopt, deleted, {other}, false},
        {"join", [&](FileLine& l) { l = l + otherMarks; }, QStringLiteral("bad"), deleted, {other, background}, false},
        // Writing what is already there keeps the record shared.
        {"same error", [](FileLine& l) { l.setError(QStringLiteral("bad")); }, QStringLiteral("bad"), inserted,
         {background}, true},
        {"same highlight", [](FileLine& l) { l.setHighlight(inserted); }, QStringLiteral("bad"), inserted,
         {background}, true},
        {"same decorations", [](FileLine& l) { l.setDecorations({background}); }, QStringLiteral("bad"), inserted,
         {background}, true},
        {"content", [](FileLine& l) { l.setContent(QStringLiteral("M30")); }, QStringLiteral("bad"), inserted,
         {background}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileLine source = marked();
        FileLine copy = source;
        // Copied from the copy rather than the source, so three lines hold the record and the
        // write has two others to leave alone.
        const FileLine bystander = copy;
        // Without sharing at the start, the checks that the source is untouched would pass for
        // deep copies as well.
        ASSERT_TRUE(sharesMarks(source, copy));
        c.write(copy);
        expectMarks(copy, c.error, c.highlight, c.decorations);
        expectMarks(source, QStringLiteral("bad"), inserted, {background});
        // Tested in both directions: a write that changes a mark must part the two, while one that
        // repeats the present value, or changes the text alone, must not cost a new record.
        EXPECT_EQ(sharesMarks(source, copy), c.stillShares);
        EXPECT_TRUE(sharesMarks(source, bystander));
        EXPECT_EQ(source.content(), QStringLiteral("G1 X1"));
    }
}

TEST(SharedMarks, LinesMadeFromOnePrototypeHoldOneRecord)
{
    // The marks sit on a null line here. Giving a copy some text turns it into an ordinary line
    // yet keeps the record, so being a null line must belong to the line and not to the shared
    // marks.
    FileLine prototype = FileLine::nullLine();
    prototype.setHighlight(inserted);
    prototype.setDecorations({background});

    std::vector<FileLine> lines;
    for (int i = 0; i < 4; ++i) {
        FileLine line = prototype;
        if (i % 2 == 0)
            line.setContent(QStringLiteral("N%1").arg(i));
        else
            line.setContent(QString(QStringLiteral("N%1").arg(i)));
        lines.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(lines[i].isNullLine());
        EXPECT_EQ(lines[i].content(), QStringLiteral("N%1").arg(i));
        EXPECT_TRUE(sharesMarks(lines[i], prototype));
        expectMarks(lines[i], std::nullopt, inserted, {background});
    }
    EXPECT_TRUE(prototype.isNullLine());

    // A move hands the record over; the moved-from line is plain.
    FileLine moved = std::move(lines[0]);
    EXPECT_TRUE(sharesMarks(moved, prototype));
    EXPECT_TRUE(lines[0].isPlain());
    EXPECT_FALSE(sharesMarks(lines[0], prototype));

    // Lines built with the same marks share them too.
    EXPECT_TRUE(sharesMarks(prototype.copyWith(QStringLiteral("a")), prototype));
    // Passing decorations equal to the present ones counts as no change and keeps the record; the
    // empty list in the next check is a real change and must not.
    EXPECT_TRUE(sharesMarks(prototype.copyWith(QStringLiteral("a"), QList<LineDecoration>{background}), prototype));
    EXPECT_FALSE(sharesMarks(prototype.copyWith(QStringLiteral("a"), QList<LineDecoration>{}), prototype));
    EXPECT_TRUE(sharesMarks(FileLine(QStringLiteral("a")) + moved, prototype));
    // Both sides hold the same record, so the join must give that record back rather than a new
    // one listing the background twice.
    EXPECT_TRUE(sharesMarks(moved + lines[1], prototype));
    // Two plain lines have equal marks but no record in common, which sharesMarks reports as
    // false.
    EXPECT_FALSE(sharesMarks(FileLine(QStringLiteral("a")), FileLine(QStringLiteral("a"))));

    // Equality and hash see the text and error only, not the sharing.
    const FileLine alike(QStringLiteral("N1"), std::nullopt, deleted);
    // Highlight and decorations differ here, and the two lines must still compare equal. Equal
    // lines must also hash alike, or a hash container would fail to find them.
    EXPECT_EQ(lines[1], alike);
    EXPECT_EQ(qHash(lines[1]), qHash(alike));
    EXPECT_NE(lines[1], lines[2]);

    const FileLine plain = lines[1].plainCopy();
    EXPECT_TRUE(plain.isPlain());
    EXPECT_FALSE(sharesMarks(plain, lines[1]));
    EXPECT_EQ(plain.content(), QStringLiteral("N1"));
    expectMarks(lines[1], std::nullopt, inserted, {background});
}

// Lines marked alike apart come to share one record, and only when every
// mark is the same; the text, the filler flag and the line end stay the
// line's own, and a later write is still the writer's alone.
TEST(SharedMarks, LinesMarkedAlikeApartShareOneRecord)
{
    struct Case {
        const char* name;
        FileLine line;
        bool shares;
    };
    const FileLine kept = marked();
    // Reaches the same marks through setters on a line made from Latin-1 text, so shareMarksOf has
    // to compare marks by value, however they were set.
    FileLine narrow = FileLine::fromLatin1("N10 G1");
    narrow.setError(QStringLiteral("bad"));
    narrow.setHighlight(inserted);
    narrow.setDecorations({background});
    narrow.setOwnLineEnd(FileLine::OwnLineEnd::crlf);
    const std::vector<Case> cases = {
        {"the same marks", FileLine(QStringLiteral("T1"), QStringLiteral("bad"), inserted, {background}), true},
        {"the same marks, a narrow line with its own line end", narrow, true},
        {"another error", FileLine(QStringLiteral("T1"), QStringLiteral("worse"), inserted, {background}), false},
        {"no error", FileLine(QStringLiteral("T1"), std::nullopt, inserted, {background}), false},
        {"another highlight", FileLine(QStringLiteral("T1"), QStringLiteral("bad"), deleted, {background}), false},
        {"more decorations", FileLine(QStringLiteral("T1"), QStringLiteral("bad"), inserted, {background, other}),
         false},
        {"no marks", FileLine(QStringLiteral("T1")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileLine line = c.line;
        // Read before the call, because the line's own values must survive whether the sharing is
        // taken up or refused.
        const QString text = line.content();
        const std::optional<QString> error = line.error();
        const std::optional<Argb> highlight = line.highlight();
        const QList<LineDecoration> decorations = line.decorations();
        EXPECT_EQ(line.shareMarksOf(kept), c.shares);
        EXPECT_EQ(sharesMarks(line, kept), c.shares);
        EXPECT_EQ(line.content(), text);
        EXPECT_EQ(line.ownLineEnd(), c.line.ownLineEnd());
        expectMarks(line, error, highlight, decorations);
        // This colour differs from the highlight of each case, so the write really changes the
        // mark; a repeated value would leave the record shared and not test the parting.
        line.setHighlight(0x01020304u);
        expectMarks(kept, QStringLiteral("bad"), inserted, {background});
    }
    FileLine filler = FileLine::nullLine();
    EXPECT_FALSE(filler.shareMarksOf(kept));
    EXPECT_TRUE(filler.isPlain());
}

// Two workers copy, write, move and destroy lines that all share one record,
// some of them handed over from this thread: a count that is not atomic, or
// a record written while shared, shows here under the sanitizers.
TEST(SharedMarks, LinesSharingARecordLiveOnTwoThreads)
{
    FileLine prototype(QString(), QStringLiteral("bad"), inserted, {background});
    constexpr int lineCount = 2000;
    constexpr int rounds = 30;
    std::vector<FileLine> lines;
    for (int i = 0; i < lineCount; ++i) {
        FileLine line = prototype;
        line.setContent(QStringLiteral("N%1").arg(i));
        lines.push_back(std::move(line));
    }

    // Each worker writes to its own Result, and this thread reads them after the joins, so the
    // counters need no lock.
    struct Result {
        int ownMarks = 0;
        int shared = 0;
    };
    Result results[2];
    auto work = [&](std::vector<FileLine> given, Argb colour, Result& result) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<FileLine> copies = given;
            std::vector<FileLine> kept;
            for (int i = 0; i < lineCount; ++i) {
                FileLine& line = copies[i];
                // Splits the lines three ways by index: highlight written, decorations written,
                // left as is. The first two kinds must part from the record while the third goes
                // on sharing it.
                if (i % 3 == 0)
                    line.setHighlight(colour);
                else if (i % 3 == 1)
                    line.setDecorations({LineDecoration{LineDecorationType::background, colour, 0, i}});
                kept.push_back(std::move(line));
            }
            if (round == rounds - 1) {
                for (int i = 0; i < lineCount; ++i) {
                    const FileLine& line = kept[i];
                    // Looks at the unwritten mark too: parting has to carry the decorations over,
                    // not just store the new highlight.
                    if (i % 3 == 0 && line.highlight() == colour && line.decorations() == QList<LineDecoration>{background})
                        ++result.ownMarks;
                    if (i % 3 == 1 && line.highlight() == inserted && line.decorations().size() == 1
                        && line.decorations().front().color == colour)
                        ++result.ownMarks;
                    if (i % 3 == 2 && sharesMarks(line, given[i]))
                        ++result.shared;
                }
            }
        }
        // `given` (copied on the other thread) is destroyed here.
    };
    // std::thread copies its arguments, so `lines` is copied on this thread, and std::ref is
    // needed for the counts to reach `results`. Flipping the lowest bit gives 0xffc8f0c9; the
    // colour must differ from `inserted`, or setHighlight would change nothing and the line would
    // go on sharing.
    std::thread first(work, lines, inserted ^ 1u, std::ref(results[0]));
    std::thread second(work, lines, deleted, std::ref(results[1]));
    // This thread keeps copying and reading the record meanwhile.
    int reads = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const FileLine& line : lines) {
            const FileLine copy = line;
            reads += copy.error() == QStringLiteral("bad") && copy.highlight() == inserted ? 1 : 0;
        }
    }
    first.join();
    second.join();

    EXPECT_EQ(reads, rounds * lineCount);
    // The divisions round up the count for remainders 0 and 1: with 2000 lines, 2002 / 3 = 667 and
    // 2001 / 3 = 667, so 1334 lines are written and 666 stay shared.
    const int marked = (lineCount + 2) / 3 + (lineCount + 1) / 3;
    for (const Result& r : results) {
        EXPECT_EQ(r.ownMarks, marked);
        EXPECT_EQ(r.shared, lineCount - marked);
    }
    // The workers have destroyed their copies by now, and the original lines must still hold a
    // live, unchanged record; a count dropped once too often could show here.
    for (const FileLine& line : lines) {
        ASSERT_TRUE(sharesMarks(line, prototype));
        expectMarks(line, QStringLiteral("bad"), inserted, {background});
    }
}
