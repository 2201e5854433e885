/*
 * Checks how raw bytes become lines of text and back: line-break detection and splitting, strict
 * UTF-8, the Windows-1252 code page, and the order in which the reader and the writer try
 * encodings. Several tests run a table of cases through one call and compare the results. The
 * system code page is shared by the whole process: two tests install one that refuses everything
 * to force the fallbacks, then set it back to null, because other tests here count on the default
 * page.
 */
#include "code_editor/src/file/code_page.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/file/eol.h"
#include "code_editor/file/file_reader.h"

#include <gtest/gtest.h>

using namespace code_editor;

TEST(EOL, DetectionAndSplitting)
{
    struct Case {
        QString text;
        EOL detected;
        QStringList lines;
    };
    // The first break in the text decides what is detected, not the most frequent one:
    // "x\r\r\ny\n\n" holds two LFs, one CRLF and one CR, and the CR wins. Text without a break
    // counts as LF. A break at the very end is followed by an empty line, so that same text gives
    // five lines, and the empty string gives one.
    const Case cases[] = {
        {QStringLiteral("a\nb\r\nc"), EOL::lf, {"a", "b", "c"}},
        // A lone LF in a CRLF file still ends a line: blocks are never joined.
        {QStringLiteral("a\r\nb\nc"), EOL::crlf, {"a", "b", "c"}},
        {QStringLiteral("a\r"), EOL::cr, {"a", ""}},
        {QString(), EOL::lf, {""}},
        {QStringLiteral("no break"), EOL::lf, {"no break"}},
        {QStringLiteral("x\r\r\ny\n\n"), EOL::cr, {"x", "", "y", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EOL::test(c.text), c.detected) << c.text.toStdString();
        EXPECT_EQ(c.detected.splitLines(c.text), c.lines) << c.text.toStdString();
    }
    EXPECT_EQ(EOL::crlf.label(), QStringLiteral("CRLF (Windows)"));
    EXPECT_EQ(EOL::lf.label(), QStringLiteral("LF (Unix)"));
    EXPECT_EQ(EOL::cr.label(), QStringLiteral("CR (Mac)"));
    EXPECT_EQ(EOL::none.label(), QStringLiteral("Unknown"));
    EXPECT_EQ(EOL::none.sequence(), QString());
}

TEST(Utf8Strict, RejectsMalformedAndKeepsBom)
{
    struct Case {
        QByteArray bytes;
        bool ok;
    };
    const Case cases[] = {
        {QByteArray("G1 X\xc3\xa9", 6), true},
        {QByteArray("\xef\xbb\xbfG0", 5), true},
        {QByteArray("\xf0\x9f\x98\x80", 4), true},
        {QByteArray("abc\xc3", 4), false},          // truncated at the end
        {QByteArray("\xe2\x82", 2), false},          // truncated
        {QByteArray("\xc0\xaf", 2), false},          // overlong
        {QByteArray("\xed\xa0\x80", 3), false},      // surrogate
        {QByteArray("\xf4\x90\x80\x80", 4), false},  // above U+10FFFF
        {QByteArray("\x80", 1), false},              // stray continuation
        {QByteArray("\xe9t\xe9", 3), false},          // Latin-1 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeUtf8Strict(c.bytes.constData(), c.bytes.size()).has_value(), c.ok) << c.bytes.toHex().toStdString();
    const auto bom = decodeUtf8Strict("\xef\xbb\xbfG0", 5);
    ASSERT_TRUE(bom);
    // The strict decoder leaves the mark in the text as one U+FEFF, and encode turns it back into
    // the same three bytes. Taking the mark out of the first line is left to FileService.
    EXPECT_EQ(bom->at(0), QChar(0xFEFF));
    EXPECT_EQ(FileEncoding::utf8.encode(*bom), QByteArray("\xef\xbb\xbfG0"));
}

TEST(Windows1252, EveryByteRoundTrips)
{
    QByteArray all;
    // The counter is an int because a byte-sized one would wrap to 0 before reaching 256.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const Windows1252CodePage cp;
    const auto text = cp.decode(all.constData(), all.size());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->at(0x80), QChar(0x20AC));
    EXPECT_EQ(text->at(0x9F), QChar(0x0178));
    EXPECT_EQ(text->at(0xE9), QChar(0x00E9));
    // This includes bytes to which Windows-1252 assigns no character, such as 0x81. They must
    // decode to something that encodes back to the same byte, or saving an untouched file would
    // alter it.
    EXPECT_EQ(cp.encode(*text), all);
    EXPECT_FALSE(cp.encode(QStringLiteral("\u0100")).has_value());
}

TEST(FileReader, DecodeOrderFollowsThePreference)
{
    const QByteArray utf8("X\xc3\xa9", 3);
    const QByteArray latin("X\xe9", 2);
    struct Case {
        QByteArray bytes;
        bool preferUtf8;
        FileEncoding encoding;
        QString text;
    };
    // The bytes c3 a9 are one character in UTF-8 but two in the code page, so the preference
    // changes the text. A lone e9 is an unfinished UTF-8 sequence, so the strict decoder refuses
    // it and both preferences end at the code page.
    const Case cases[] = {
        {utf8, true, FileEncoding::utf8, QStringLiteral("X\u00e9")},
        // The system code page first: it accepts any byte, so it wins.
        {utf8, false, FileEncoding::system, QStringLiteral("X\u00c3\u00a9")},
        {latin, true, FileEncoding::system, QStringLiteral("X\u00e9")},
        {latin, false, FileEncoding::system, QStringLiteral("X\u00e9")},
    };
    for (const Case& c : cases) {
        const DecodedText d = FileReader::decode(c.bytes, FileIOState::readonly, c.preferUtf8);
        EXPECT_EQ(d.fileIO.encoding, c.encoding);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.fileIO.state, FileIOState::readonly);
        EXPECT_EQ(d.fileIO.favUtf8, c.preferUtf8);
        const DecodedLines l = FileReader::decodeLines(c.bytes, FileIOState::readonly, c.preferUtf8);
        EXPECT_EQ(l.fileIO, d.fileIO);
    }
}

namespace {
// A code page that refuses everything, as a failing platform conversion.
class RefusingCodePage final : public CodePage {
public:
    // An empty optional is how a code page reports failure, and it is what sends the reader and
    // the writer on to UTF-8.
    std::optional<QString> decode(const char*, qsizetype) const override { return std::nullopt; }
    std::optional<QByteArray> encode(QStringView) const override { return std::nullopt; }
};
} // namespace

TEST(FileReader, BothConversionsFailing)
{
    RefusingCodePage refusing;
    setSystemCodePage(&refusing);
    // The bad byte has index 3, counted from zero across line breaks, which is the position the
    // message has to name.
    const QByteArray bad("ok\n\xff", 4);
    try {
        FileReader::decodeLines(bad, FileIOState::writable, false);
        // Reached only if nothing was thrown. It records a failure without leaving the test, so
        // the code page is still reset at the end.
        ADD_FAILURE() << "decoded";
    } catch (const EditorError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("File decoding failed: invalid UTF-8 sequence at byte 3"));
    }
    try {
        FileReader::decode(bad, FileIOState::writable, true);
        ADD_FAILURE() << "decoded";
    } catch (const EditorError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("File decoding failed: ")));
    }
    // Encoding into a refusing code page falls back to UTF-8 and says so.
    const EncodedText enc = FileWriter::encode(QStringLiteral("\u00e9"), FileEncoding::system);
    EXPECT_EQ(enc.encoding, FileEncoding::utf8);
    EXPECT_EQ(enc.bytes, QByteArray("\xc3\xa9"));
    setSystemCodePage(nullptr);
}

TEST(FileWriter, Latin1FallsBackToUtf8ForWideCharacters)
{
    const EncodedText wide = FileWriter::encode(QStringLiteral("\u20ac1"), FileEncoding::latin1);
    EXPECT_EQ(wide.encoding, FileEncoding::utf8);
    // The literal is split because a hex escape takes every hex digit that follows: "\xac1" would
    // be read as one escape. One character outside Latin-1 moves the whole text to UTF-8, not just
    // that character.
    EXPECT_EQ(wide.bytes, QByteArray("\xe2\x82\xac" "1"));
    const EncodedText narrow = FileWriter::encode(QStringLiteral("\u00e91"), FileEncoding::latin1);
    EXPECT_EQ(narrow.encoding, FileEncoding::latin1);
    EXPECT_EQ(narrow.bytes, QByteArray("\xe9" "1"));
}

TEST(FileEncoding, NamesAndLabels)
{
    EXPECT_EQ(FileEncoding::system.name(), QStringLiteral("system"));
    EXPECT_EQ(FileEncoding::utf8.name(), QStringLiteral("utf-8"));
    EXPECT_EQ(FileEncoding::latin1.name(), QStringLiteral("latin1"));
    EXPECT_EQ(FileEncoding::utf8.label(), QStringLiteral("UTF-8"));
    EXPECT_EQ(FileEncoding::latin1.label(), QStringLiteral("LATIN-1"));
    EXPECT_FALSE(FileEncoding::system.label().isEmpty());
    const FileIO io{FileEncoding::utf8, false, FileIOState::readonly, EOL::cr};
    // The text uses the labels, not the names, and leaves favUtf8 out.
    EXPECT_EQ(io.toString(), QStringLiteral("FileIO{encoding: UTF-8, eol: CR (Mac), state: readonly}"));
}

namespace {
// Flattens the chunks in their order, so the result can be compared with a plain split of the
// whole text. Any line lost, doubled or swapped at a chunk border shows up as a difference.
QStringList decodedContents(const DecodedLines& d)
{
    QStringList out;
    for (const auto& block : d.chunks)
        for (const FileLine& l : block)
            out.append(l.content());
    return out;
}
} // namespace

// Files of many decoding pieces (2 MiB each, decoded on several threads):
// the lines must come out in order whatever the cuts fall on.
TEST(FileReader, LargeFilesDecodeAcrossPieces)
{
    // Has to match the reader's piece size. With another value the breaks built below would no
    // longer sit on the cuts.
    constexpr qsizetype piece = 2 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Adds whole blocks until the size is reached, so the result ends with a break and can run
    // past the size by less than one block.
    const auto filler = [](qsizetype size, const char* eol) {
        // Long blocks keep the line count, and so the test's time, small.
        const QByteArray pad(120, 'Z');
        QByteArray out;
        out.reserve(size + 200);
        for (int i = 0; out.size() < size; ++i)
            out += "N" + QByteArray::number(i) + " G1 X" + QByteArray::number(i % 97) + " (" + pad + ")" + eol;
        return out;
    };
    QByteArray straddling = filler(piece - 7, "\n");
    // The filler runs past this length, so the cut leaves exactly piece - 1 bytes. The CR then has
    // index 2097151 and the LF index 2097152.
    straddling.truncate(piece - 1);
    straddling += "\r\n"; // CR the last byte before a nominal cut, LF the first after
    straddling += filler(piece / 2, "\r\n");
    // The 5 MiB run of X starts about 1 MiB into the file and covers two whole pieces that contain
    // no break to cut at.
    QByteArray longLine = filler(piece / 2, "\r\n") + QByteArray(piece * 5 / 2, 'X') + "\r\n" + filler(piece / 2, "\r\n");
    QByteArray unterminated = filler(piece, "\r") + QByteArray(piece + 5, 'Y');
    const Case cases[] = {
        {"CR LF across a cut", straddling},
        {"a line longer than two pieces", longLine},
        {"a long last line without a break", unterminated},
        {"ending with a break", filler(2 * piece, "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedLines d = FileReader::decodeLines(c.bytes, FileIOState::writable, false);
        // The bytes are all ASCII, so Latin-1 gives the same text as the reader whichever encoding
        // it picks.
        const QString whole = QString::fromLatin1(c.bytes);
        EXPECT_EQ(decodedContents(d), d.fileIO.eol.splitLines(whole));
        for (const auto& block : d.chunks)
            ASSERT_FALSE(block.empty());
    }

    // The error reported is the first in the file, wherever the threads are.
    RefusingCodePage refusing;
    setSystemCodePage(&refusing);
    QByteArray twoErrors = filler(4 * piece, "\n");
    // The bad bytes lie in the fourth and the second nominal piece, so different threads may meet
    // them in either order. The expected position is 2097152 + 11 = 2097163.
    twoErrors[3 * piece] = '\xff';
    twoErrors[piece + 11] = '\xfe';
    try {
        FileReader::decodeLines(twoErrors, FileIOState::writable, false);
        ADD_FAILURE() << "decoded";
    } catch (const EditorError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("File decoding failed: invalid UTF-8 sequence at byte %1").arg(piece + 11));
    }
    setSystemCodePage(nullptr);
}
