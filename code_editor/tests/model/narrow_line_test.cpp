// Lines held one byte a character (file_line.h): decoding, edits, undo,
// comparisons and saves must not tell them from UTF-16 lines.
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/file/unencodable_text.h"

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

std::unique_ptr<FileService> open(MemoryFileSystem& fs, const QByteArray& bytes, bool preferUtf8)
{
    fs.put(QStringLiteral("/p.nc"), bytes);
    FileIO io;
    io.favUtf8 = preferUtf8;
    return FileService::openContentSync(bytes, io, FileIOState::writable, false, QStringLiteral("/p.nc"), &fs);
}

// Which lines are narrow, read before anything widens them: "n" narrow, "w"
// wide, "-" empty (no text to hold), one letter a line.
std::string forms(const TextManager& tm)
{
    std::string out;
    tm.getAllLines().forEach([&](int, const LineReader& l) { out += l.length() == 0 ? '-' : l.isNarrow() ? 'n' : 'w'; });
    return out;
}

QStringList texts(const TextManager& tm)
{
    QStringList out;
    QString scratch;
    tm.getAllLines().forEach([&](int, const LineReader& l) { out.append(l.text(scratch)); });
    return out;
}

} // namespace

TEST(NarrowLines, StorageFormIsInvisibleToComparisonsAndCopies)
{
    const QString text = QStringLiteral("G1 X\u00e9 (caf\u00e9)");
    const FileLine narrow = FileLine::fromLatin1(text.toLatin1());
    const FileLine wide(text);
    ASSERT_TRUE(narrow.isNarrow());
    ASSERT_FALSE(wide.isNarrow());
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(qHash(narrow), qHash(wide));
    EXPECT_NE(narrow, FileLine(QStringLiteral("G1 X\u00e9 (cafe)")));
    EXPECT_EQ(narrow.length(), text.size());
    EXPECT_EQ(narrow.substring(3, 6), QStringLiteral("X\u00e9 "));
    EXPECT_THROW((void)narrow.substring(4, 99), std::out_of_range);
    EXPECT_EQ(narrow.toString(), QStringLiteral("Line{") + text + u'}');
    EXPECT_EQ((narrow + FileLine::fromLatin1("!")).content(), text + u'!');
    EXPECT_TRUE(narrow.contentEquals(QLatin1String("G1 X\xe9 (caf\xe9)")));
    QString appended = QStringLiteral(">");
    narrow.appendTo(appended);
    EXPECT_EQ(appended, u'>' + text);
    QString scratch;
    EXPECT_EQ(narrow.text(scratch), text);
    EXPECT_TRUE(narrow.isNarrow()) << "read without widening";

    // Copies and moves keep the form and the annotations; content() widens
    // in place once, and its characters stay put after that.
    FileLine annotated = narrow;
    annotated.setError(QStringLiteral("bad"));
    annotated.setOwnLineEnd(FileLine::OwnLineEnd::cr);
    FileLine moved = std::move(annotated);
    EXPECT_TRUE(moved.isNarrow());
    EXPECT_EQ(moved.error(), QStringLiteral("bad"));
    EXPECT_EQ(moved.ownLineEnd(), FileLine::OwnLineEnd::cr);
    EXPECT_EQ(annotated.length(), 0);
    const QString widened = moved.content();
    EXPECT_FALSE(moved.isNarrow());
    EXPECT_EQ(widened, text);
    EXPECT_EQ(moved.content().constData(), widened.constData());
    EXPECT_EQ(moved.error(), QStringLiteral("bad"));
    EXPECT_EQ(moved.ownLineEnd(), FileLine::OwnLineEnd::cr);
    moved = narrow;
    EXPECT_TRUE(moved.isNarrow());
    EXPECT_EQ(moved.error(), std::nullopt);
    moved.setContent(QStringLiteral("\u03a9"));
    EXPECT_FALSE(moved.isNarrow());
    EXPECT_EQ(narrow.content(), text) << "the copy's source is untouched";
}

// A line built from pieces takes an equal line's text as that line holds
// it, keeping its own marks and line end; a different text is refused and
// changes nothing.
TEST(NarrowLines, ShareTextOfTakesAnEqualTextAsItIsHeld)
{
    struct Case {
        const char* name;
        FileLine built;
        FileLine source;
        bool shared;
    };
    const FileLine narrow = FileLine::fromLatin1("N10 G01 X1");
    // Allocated, as a document's text is (a literal has no storage to share).
    auto wide = [](const char16_t* text) { return FileLine(QStringView(text).toString()); };
    const Case cases[] = {
        {"wide built, narrow source", wide(u"N10 G01 X1"), narrow, true},
        {"narrow built, wide source", FileLine::fromLatin1("N10 G01 X\xe9"), wide(u"N10 G01 X\u00e9"), true},
        {"both wide", wide(u"G01 \u4e2d"), wide(u"G01 \u4e2d"), true},
        {"same length, other text", wide(u"N10 G01 X2"), narrow, false},
        {"other length", wide(u"N10 G01"), narrow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileLine line = c.built;
        line.setHighlight(0xFF112233);
        line.setOwnLineEnd(FileLine::OwnLineEnd::crlf);
        const QString text = c.built.substring(0);
        EXPECT_EQ(line.shareTextOf(c.source), c.shared);
        EXPECT_EQ(sharesStorage(line, c.source), c.shared);
        EXPECT_EQ(line.isNarrow(), c.shared ? c.source.isNarrow() : c.built.isNarrow());
        EXPECT_EQ(line.substring(0), text);
        EXPECT_EQ(line.highlight(), 0xFF112233u);
        EXPECT_EQ(line.ownLineEnd(), FileLine::OwnLineEnd::crlf);
    }
    // The lines of one file are slices of one buffer: another line of the
    // same length is not the same text.
    MemoryFileSystem fs;
    auto doc = open(fs, "G01 X1\nG01 X2\n", false);
    FileLine first = doc->textManager().line(0);
    ASSERT_TRUE(sharesStorage(first, doc->textManager().line(1)));
    EXPECT_FALSE(first.shareTextOf(doc->textManager().line(1)));
    EXPECT_EQ(first.substring(0), QStringLiteral("G01 X1"));
}

TEST(NarrowLines, DecodingKeepsOnlyTheLinesThatNeedItWide)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool preferUtf8;
        QStringList lines;
        std::string forms;
    };
    const Case cases[] = {
        {"ASCII", "G0 X1\r\nG1 X2\r\n\r\nM30", false, {"G0 X1", "G1 X2", "", "M30"}, "nn-n"},
        // 0x80 is the euro sign in Windows-1252, not Latin-1; 0xE9 is "é" in both.
        {"code page", "G0 X1\r\nG1 \x80\r\n(\xe9)\r\nM30", false,
         {"G0 X1", QStringLiteral("G1 \u20ac"), QStringLiteral("(\u00e9)"), "M30"}, "nwnn"},
        {"UTF-8", "G0 X1\nG1 \xc3\xa9\nM30\n", true, {"G0 X1", QStringLiteral("G1 \u00e9"), "M30", ""}, "nwn-"},
        // The mark is the file's, not the first line's: that line stays narrow.
        {"UTF-8 mark", "\xef\xbb\xbfG0\nM30", false, {"G0", "M30"}, "nn"},
        {"mixed ends", "G0\rG1\nG2\r\nM30", false, {"G0", "G1", "G2", "M30"}, "nnnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        auto doc = open(fs, c.bytes, c.preferUtf8);
        const TextManager& tm = doc->textManager();
        EXPECT_EQ(forms(tm), c.forms);
        EXPECT_EQ(texts(tm), c.lines);
        doc->textManager().insert(Position(0, 0), QStringLiteral("x"));
        doc->textManager().undo();
        doc->save();
        EXPECT_EQ(fs.file(QStringLiteral("/p.nc"))->bytes, c.bytes);
    }
}

TEST(NarrowLines, AnEditWidensItsLineAloneAndUndoRestoresTheFile)
{
    MemoryFileSystem fs;
    const QByteArray bytes = "G0 X1\r\nG1 X2\r\nM30\r\n";
    auto doc = open(fs, bytes, false);
    TextManager& tm = doc->textManager();
    tm.insert(Position(1, 2), QStringLiteral(" \u03a9"));
    EXPECT_EQ(forms(tm), "nwn-");
    EXPECT_EQ(tm.text(), QStringLiteral("G0 X1\nG1 \u03a9 X2\nM30\n"));
    // Joining a wide line with a narrow one, and splitting it again.
    tm.deleteRange(Position(1, 7), Position(2, 0));
    EXPECT_EQ(tm.text(), QStringLiteral("G0 X1\nG1 \u03a9 X2M30\n"));
    tm.insert(Position(1, 7), QStringLiteral("\n"));
    EXPECT_EQ(tm.text(), QStringLiteral("G0 X1\nG1 \u03a9 X2\nM30\n"));
    while (tm.undo()) {
    }
    EXPECT_EQ(texts(tm), QStringList({"G0 X1", "G1 X2", "M30", ""}));
    ASSERT_TRUE(tm.redo());
    EXPECT_EQ(tm.line(1).content(), QStringLiteral("G1 \u03a9 X2"));
    ASSERT_TRUE(tm.undo());
    doc->save();
    EXPECT_EQ(fs.file(QStringLiteral("/p.nc"))->bytes, bytes);
}

TEST(NarrowLines, MixedLinesSaveInEachEncoding)
{
    // Narrow lines from the file, a wide one from it, a line an edit put
    // in: each encoding writes them all, or refuses the one it lacks.
    struct Case {
        FileEncoding encoding;
        QByteArray bytes;
        int unencodable; // -1: saved
    };
    const Case cases[] = {
        {FileEncoding::utf8, "G0 (caf\xc3\xa9)\nG1 \xe2\x82\xac\n(\xc3\xa9t\xc3\xa9)\nM30\n", -1},
        {FileEncoding::system, "G0 (caf\xe9)\nG1 \x80\n(\xe9t\xe9)\nM30\n", -1},
        {FileEncoding::latin1, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.name().toStdString());
        MemoryFileSystem fs;
        auto doc = open(fs, "G0 (caf\xe9)\nG1 \x80\nM30\n", false);
        TextManager& tm = doc->textManager();
        tm.insert(Position(2, 0), QStringLiteral("(\u00e9t\u00e9)\n"));
        EXPECT_EQ(forms(tm), "nwnn-");
        doc->changeEncoding(c.encoding);
        if (c.unencodable >= 0) {
            EXPECT_THROW(doc->save(), UnencodableTextError);
            EXPECT_EQ(firstUnencodableLine(tm, c.encoding), c.unencodable);
            continue;
        }
        doc->save();
        EXPECT_EQ(fs.file(QStringLiteral("/p.nc"))->bytes, c.bytes);
        EXPECT_EQ(FileWriter::encodeDocument(tm, EOL::lf, c.encoding).bytes, c.bytes);
    }
}

TEST(NarrowLines, LinesAtPieceAndBlockBordersDecodeAndEditExactly)
{
    // Decoding cuts the file after the first line break past each 2 MiB, and
    // the store groups lines by 64: a wide line is put on each side of the
    // first cut and at the first block's end, with an empty line at the cut.
    QByteArray bytes;
    const QByteArray wide = "N1 (\xc3\xa9) G1 X1";
    int line = 0;
    auto add = [&](const QByteArray& text) {
        bytes += text + "\r\n";
        ++line;
    };
    for (int i = 0; i < 63; ++i)
        add("N" + QByteArray::number(i) + " G1 X1");
    const int blockEnd = line;
    add(wide); // line 63, the last of the first block
    while (bytes.size() + 80 < 2 * 1024 * 1024)
        add("N" + QByteArray::number(line) + " G1 X2.5 Y-1");
    add(QByteArray(2 * 1024 * 1024 - 5 - bytes.size() - 2, 'x'));
    const int beforeCut = line;
    add(wide); // spans the 2 MiB mark: the cut comes right after it
    const int empty = line;
    add("");
    add(wide);
    for (int i = 0; i < 1000; ++i)
        add("N" + QByteArray::number(line) + " G0 Z5");
    bytes += "M30";

    MemoryFileSystem fs;
    auto doc = open(fs, bytes, true);
    TextManager& tm = doc->textManager();
    ASSERT_EQ(tm.lineCount(), line + 1);
    const QString wideText = QString::fromUtf8(wide);
    for (const int at : {blockEnd, beforeCut, empty + 1}) {
        EXPECT_FALSE(tm.line(at).isNarrow()) << at;
        EXPECT_EQ(tm.line(at).content(), wideText) << at;
    }
    EXPECT_TRUE(tm.line(blockEnd + 1).isNarrow());
    EXPECT_EQ(tm.line(empty).length(), 0);
    doc->save();
    ASSERT_TRUE(fs.file(QStringLiteral("/p.nc"))->bytes == bytes);

    // Joining across the cut and across the block border, then undo.
    tm.deleteRange(Position(beforeCut, tm.lineLength(beforeCut)), Position(empty + 1, 2));
    tm.deleteRange(Position(blockEnd - 1, 3), Position(blockEnd + 1, 0));
    EXPECT_EQ(tm.line(beforeCut - 2).content(), wideText + QStringLiteral(" (\u00e9) G1 X1"));
    while (tm.undo()) {
    }
    doc->save();
    EXPECT_TRUE(fs.file(QStringLiteral("/p.nc"))->bytes == bytes);
    EXPECT_FALSE(doc->hasChange());
}
