// Lines that share decoded chunks (text_chunk.h): edits, copies, undo and
// saves must behave as if every line owned its own string.
#include "code_editor/file/file_service.h"
#include "code_editor/file/unencodable_text.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace code_editor;

namespace {

std::unique_ptr<FileService> openBytes(const QByteArray& bytes, MemoryFileSystem* fs = nullptr,
                                       bool preferUtf8 = false)
{
    FileIO io;
    io.favUtf8 = preferUtf8;
    if (fs)
        fs->put(QStringLiteral("/p.nc"), bytes);
    return FileService::openContentSync(bytes, io, FileIOState::writable, false,
                                        fs ? std::optional<QString>(QStringLiteral("/p.nc")) : std::nullopt, fs);
}

// Every line reads as its own NUL-terminated string, as QString promises.
void expectTerminated(const TextManager& tm)
{
    tm.getAllLines().forEach([&](int i, const LineReader& l) {
        ASSERT_EQ(l.content().utf16()[l.length()], 0) << "line " << i;
    });
}

// A program of `lines` blocks, large enough to span several decoding pieces
// and several save batches.
QByteArray program(int lines, const char* eol)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "N" + QByteArray::number(i * 10) + " G1 X" + QByteArray::number(i % 997) + " Y-2.5" + eol;
    out += "M30";
    return out;
}

} // namespace

TEST(SharedChunks, EditingOneLineLeavesItsNeighboursAlone)
{
    struct Case {
        QByteArray bytes;
        bool preferUtf8;
        QStringList lines;
    };
    const Case cases[] = {
        {QByteArray("G0 X1\r\nG1 \x80\r\nM30"), false, {"G0 X1", QStringLiteral("G1 \u20ac"), "M30"}},
        {QByteArray("G0 X1\nG1 \xc3\xa9\nM30\n"), true, {"G0 X1", QStringLiteral("G1 \u00e9"), "M30", ""}},
        {QByteArray("G0 X1\rG1\r\rM30"), false, {"G0 X1", "G1", "", "M30"}},
        {QByteArray("G0 X1\r\nG1\nG2\rM30"), false, {"G0 X1", "G1", "G2", "M30"}},
    };
    for (const Case& c : cases) {
        auto doc = openBytes(c.bytes, nullptr, c.preferUtf8);
        TextManager& tm = doc->textManager();
        // The plain lines are slices of the file's bytes (read before
        // content() widens them).
        for (int i = 1; i < tm.lineCount(); ++i) {
            if (tm.line(i).isNarrow()) {
                EXPECT_TRUE(sharesStorage(tm.line(0), tm.line(i))) << "line " << i;
            }
        }
        ASSERT_EQ(code_editor::testing::contents(tm), c.lines) << c.bytes.toStdString();
        expectTerminated(tm);

        tm.insert(Position(1, 2), QStringLiteral("+grown well beyond its old length+"));
        tm.deleteAtLeft(Position(0, 5));
        QStringList expected = c.lines;
        expected[0].chop(1);
        expected[1].insert(2, QStringLiteral("+grown well beyond its old length+"));
        EXPECT_EQ(code_editor::testing::contents(tm), expected) << c.bytes.toStdString();
        expectTerminated(tm);
        ASSERT_TRUE(tm.undo());
        ASSERT_TRUE(tm.undo());
        EXPECT_EQ(code_editor::testing::contents(tm), c.lines) << c.bytes.toStdString();
    }
}

TEST(SharedChunks, CopiesOfLinesOutliveTheDocumentAndStayApart)
{
    QString kept;
    QString grown;
    {
        auto doc = openBytes(program(3000, "\r\n"));
        kept = doc->textManager().line(1500).content();
        grown = doc->textManager().line(1501).content();
        grown += QStringLiteral(" appended to a copy");
        EXPECT_EQ(doc->textManager().line(1501).content(), QStringLiteral("N15010 G1 X504 Y-2.5"));
    }
    // The document and its chunks' other lines are gone; the copies still
    // read their own text (ASan would catch a dangling chunk).
    EXPECT_EQ(kept, QStringLiteral("N15000 G1 X503 Y-2.5"));
    kept += QString(5000, u'x'); // the last holder may now grow it
    EXPECT_TRUE(kept.startsWith(QStringLiteral("N15000 G1 X503 Y-2.5xxx")));
    EXPECT_EQ(kept.size(), 20 + 5000);
    EXPECT_EQ(grown, QStringLiteral("N15010 G1 X504 Y-2.5 appended to a copy"));
}

TEST(SharedChunks, WholeDocumentReplacementUndoesExactly)
{
    // A mixed file with annotations: undo of a whole replacement brings back
    // every line as it was, and the file saves byte-identical again.
    MemoryFileSystem fs;
    QByteArray bytes = program(2000, "\r\n");
    bytes.replace(bytes.indexOf("\r\n", 40), 2, "\n"); // one lone LF among CR LF ends
    auto doc = openBytes(bytes, &fs);
    TextManager& tm = doc->textManager();
    const QStringList original = code_editor::testing::contents(tm);
    tm.setLineError(700, QStringLiteral("sync point missing"));

    tm.setAll(QStringLiteral("G0 X0\nM30"));
    EXPECT_EQ(tm.lineCount(), 2);
    tm.insert(Position(0, 0), QStringLiteral("; "));
    ASSERT_TRUE(tm.undo());
    const std::optional<Position> reached = tm.undo();
    EXPECT_EQ(reached, tm.end());
    EXPECT_EQ(code_editor::testing::contents(tm), original);
    EXPECT_EQ(tm.line(700).error(), QStringLiteral("sync point missing"));
    EXPECT_TRUE(tm.hasError());

    // Editing a restored line copies it; the old lines the history holds
    // stay as they were for the next round.
    tm.insert(Position(3, 0), QStringLiteral("edited "));
    EXPECT_EQ(tm.line(3).content(), QStringLiteral("edited ") + original[3]);
    EXPECT_EQ(tm.line(4).content(), original[4]);
    ASSERT_TRUE(tm.undo());
    tm.setAll(QStringLiteral("G0 X0\nM30"));
    ASSERT_TRUE(tm.undo());
    EXPECT_EQ(code_editor::testing::contents(tm), original);
    ASSERT_TRUE(tm.redo());
    EXPECT_EQ(tm.text(), QStringLiteral("G0 X0\nM30"));
    ASSERT_TRUE(tm.undo());
    doc->save();
    EXPECT_EQ(fs.file(QStringLiteral("/p.nc"))->bytes, bytes);
}

TEST(SharedChunks, PartialLineReplacementsUndoAndTellTheOldText)
{
    TextManager tm;
    code_editor::testing::fill(tm, QStringLiteral("ab\ncd\nef\ngh"));
    std::optional<QString> told;
    tm.addTextChangeListener([&](TextOp, const Position&, const Position&, const std::optional<QString>& text) {
        told = text;
    });
    EXPECT_EQ(tm.set(Position(0, 1), Position(3, 1), QStringLiteral("X\nY")), Position(1, 1));
    EXPECT_EQ(tm.text(), QStringLiteral("aX\nYh"));
    EXPECT_EQ(told, QStringLiteral("X\nY"));
    EXPECT_EQ(tm.history().undoStack().items().back().replacedText(), QStringLiteral("b\ncd\nef\ng"));
    EXPECT_EQ(tm.undo(), Position(3, 1));
    EXPECT_EQ(tm.text(), QStringLiteral("ab\ncd\nef\ngh"));
    EXPECT_EQ(told, QStringLiteral("b\ncd\nef\ng"));
    EXPECT_EQ(tm.redo(), Position(1, 1));
    EXPECT_EQ(tm.text(), QStringLiteral("aX\nYh"));
}

TEST(SharedChunks, SavesAfterScatteredEditsMatchTheText)
{
    // Large enough to span several save batches; the wide character in the
    // last line only fails the encoding after earlier batches were encoded.
    struct Case {
        FileEncoding encoding;
        QString typed;
        FileEncoding written;
    };
    const Case cases[] = {
        {FileEncoding::system, QStringLiteral("\u20ac"), FileEncoding::system},
        {FileEncoding::latin1, QStringLiteral("\u00e9"), FileEncoding::latin1},
        {FileEncoding::latin1, QStringLiteral("\u20ac"), FileEncoding::utf8},
        {FileEncoding::utf8, QStringLiteral("\U0001F600"), FileEncoding::utf8},
    };
    for (const Case& c : cases) {
        MemoryFileSystem fs;
        auto doc = openBytes(program(30000, "\r\n"), &fs);
        TextManager& tm = doc->textManager();
        std::mt19937 rng(7);
        for (int i = 0; i < 200; ++i) {
            const int line = std::uniform_int_distribution<int>(0, tm.lineCount() - 2)(rng);
            tm.insert(Position(line, 0), QStringLiteral("; "));
        }
        tm.removeLines(100, 110);
        tm.insert(tm.end(), c.typed);
        doc->changeEncoding(c.encoding);
        if (!(c.written == c.encoding)) {
            // Refused before anything is written; the user then picks UTF-8.
            const QByteArray before = fs.file(QStringLiteral("/p.nc"))->bytes;
            EXPECT_THROW(doc->save(), UnencodableTextError);
            EXPECT_EQ(fs.file(QStringLiteral("/p.nc"))->bytes, before);
            doc->changeEncoding(c.written);
        }
        doc->save();
        const QString expected = tm.text(EOL::crlf);
        const QByteArray& saved = fs.file(QStringLiteral("/p.nc"))->bytes;
        EXPECT_EQ(doc->fileIO().encoding, c.written) << c.typed.toStdString();
        EXPECT_EQ(saved, FileWriter::encode(expected, c.written).bytes) << c.typed.toStdString();
        EXPECT_FALSE(doc->hasChange());
    }
}

TEST(SharedChunks, PastedLinesShareOneChunk)
{
    TextManager tm;
    QStringList pasted;
    for (int i = 0; i < 500; ++i)
        pasted.append(QStringLiteral("N%1 G0 Z5").arg(i));
    tm.insert(Position(0, 0), QStringLiteral("head "));
    tm.insert(Position(0, 5), pasted.join(u'\n'));
    EXPECT_EQ(tm.lineCount(), 500);
    EXPECT_EQ(tm.line(0).content(), QStringLiteral("head N0 G0 Z5"));
    EXPECT_TRUE(sharesStorage(tm.line(1), tm.line(498)));
    expectTerminated(tm);
    ASSERT_TRUE(tm.undo());
    EXPECT_EQ(tm.text(), QStringLiteral("head "));
}

TEST(SharedChunks, WholeDocumentTextsFillLargeAlignedChunks)
{
    // Over 2 MiB of text goes into page-aligned chunks whose allocation
    // starts before the data: slices, copies, edits and the terminators must
    // work on them as on any string (ASan checks the bounds).
    QString text;
    const int count = 120'000;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("N%1 G1 X%2 Y-2.5 F300\n").arg(i * 10).arg(i % 997);
    text += QStringLiteral("M30");
    TextManager tm;
    tm.setAll(text);
    ASSERT_EQ(tm.lineCount(), count + 1);
    EXPECT_EQ(tm.line(count - 1).content(),
              QStringLiteral("N%1 G1 X%2 Y-2.5 F300").arg((count - 1) * 10).arg((count - 1) % 997));
    EXPECT_TRUE(sharesStorage(tm.line(1), tm.line(50'000)));
    expectTerminated(tm);
    QString kept = tm.line(100'000).content();
    tm.insert(Position(100'000, 0), QStringLiteral("; "));
    kept += QStringLiteral(" grown");
    EXPECT_EQ(tm.line(100'000).content(), QStringLiteral("; ") + kept.chopped(6));
    QString expected = text;
    expected.insert(text.indexOf(QStringLiteral("\nN1000000 ")) + 1, QStringLiteral("; "));
    EXPECT_EQ(tm.text(), expected);
    ASSERT_TRUE(tm.undo());
    ASSERT_TRUE(tm.undo());
    EXPECT_EQ(tm.text(), QString());
    ASSERT_TRUE(tm.redo());
    EXPECT_EQ(tm.text(), text);
}

TEST(SharedChunks, EditedLinesDoNotKeepTheirOffsetInTheChunk)
{
    // Growing a copy of a slice makes Qt keep the slice's offset in its
    // chunk as free space before the data: every edited line near the end
    // of a 4 MiB chunk would hold an allocation of nearly 4 MiB.
    const auto deadSpace = [](const QString& s) { return const_cast<QString&>(s).data_ptr().freeSpaceAtBegin(); };
    // Lines with a character beyond Latin-1 are decoded as UTF-16 slices.
    auto doc = openBytes(program(3000, "\r\n").replace("Y-2.5", "Y-2.5\x80"));
    TextManager& tm = doc->textManager();
    ASSERT_FALSE(tm.line(2500).isNarrow());
    ASSERT_GT(deadSpace(tm.line(2500).content()), 10'000);

    tm.insert(Position(2500, tm.lineLength(2500)), QStringLiteral("x")); // typing at the end
    tm.insert(Position(2600, 3), QStringLiteral("A\nB"));                 // a paste with a tail
    tm.deleteAtLeft(Position(2700, 0));                                   // joining two lines
    tm.set(Position(2800, 2), Position(2802, 3), QStringLiteral("Q\nR"));
    for (int line : {2500, 2600, 2601, 2699, 2800, 2801})
        EXPECT_EQ(deadSpace(tm.line(line).content()), 0) << "line " << line;
    ASSERT_TRUE(tm.undo()); // the replaced lines come back around the live ends
    for (int line : {2800, 2802})
        EXPECT_EQ(deadSpace(tm.line(line).content()), 0) << "line " << line;
    EXPECT_EQ(tm.line(2500).content(), QStringLiteral("N25000 G1 X506 Y-2.5\u20acx"));
}
