// Frozen snapshots of a document's lines (LineStore::snapshot): a worker
// reads them while the document goes on changing.
#include "code_editor/file/text_manager.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <thread>

using namespace code_editor;

namespace {

QStringList read(const LineStore& store)
{
    QStringList out;
    QString scratch;
    store.forEach(0, store.size(), [&](int, const FileLine& l) { out.append(l.text(scratch)); });
    return out;
}

QString program(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out.append(QStringLiteral("N%1 G1 X%2").arg(i * 10).arg(i % 97));
    return out.join(u'\n');
}

} // namespace

TEST(LineSnapshot, EditsAfterTheSnapshotNeverReachIt)
{
    TextManager tm;
    code_editor::testing::fill(tm, program(1000));
    const QStringList before = read(*tm.snapshot());
    const std::shared_ptr<const LineStore> snap = tm.snapshot();

    // Every kind of change: in a line, lines in and out across blocks, a
    // whole-block removal, annotations, and reads that widen lines in place.
    tm.insert(Position(5, 2), QStringLiteral("\u03a9"));
    tm.insert(Position(100, 0), QStringLiteral("A\nB\nC\n"));
    tm.deleteRange(Position(200, 3), Position(420, 1));
    tm.setLineError(600, QStringLiteral("bad"));
    for (int i = 0; i < tm.lineCount(); i += 7)
        (void)tm.line(i).content();
    tm.insert(tm.end(), QStringLiteral("\nM30"));

    EXPECT_EQ(snap->size(), 1000);
    EXPECT_EQ(read(*snap), before);
    EXPECT_TRUE(snap->at(7).isNarrow()) << "the owner's read widened its own copy";
    EXPECT_FALSE(snap->at(600).hasError());
    EXPECT_EQ(tm.line(5).content(), QStringLiteral("N5\u03a90 G1 X5"));
    EXPECT_EQ(tm.lineCount(), 1000 + 3 - 220 + 1);

    // Undo brings the document back to what the snapshot still shows.
    while (tm.undo()) {
    }
    EXPECT_EQ(read(*tm.snapshot()), before);
}

TEST(LineSnapshot, AWorkerReadsWhileTheOwnerEdits)
{
    TextManager tm;
    code_editor::testing::fill(tm, program(20'000));
    const std::shared_ptr<const LineStore> snap = tm.snapshot();
    const QStringList before = read(*snap);
    QStringList seen;
    std::thread worker([&] {
        for (int round = 0; round < 5; ++round)
            seen = read(*snap);
    });
    for (int i = 0; i < 2000; ++i) {
        const int line = (i * 7919) % tm.lineCount();
        if (i % 3 == 0)
            tm.insert(Position(line, 0), QStringLiteral("x\n"));
        else if (i % 3 == 1)
            (void)tm.line(line).content();
        else
            tm.deleteRange(Position(line, 0), Position(std::min(line + 2, tm.lineCount() - 1), 0));
    }
    worker.join();
    EXPECT_EQ(seen, before);
}
