/*
 * Follows documents through FileService: bytes are opened, edited through the TextManager, saved,
 * and compared byte for byte with what the file system then holds. Beside the bytes, the tests
 * check the state that goes with them: encoding, line end, UTF-8 mark, linked path, undo history
 * and whether the document counts as changed. Most run on a MemoryFileSystem, which has to outlive
 * the documents opened on it. The LocalFileSystem tests work in temporary folders on the real
 * disk, and two of them, for POSIX only, alter process limits or user ids and so restore them or
 * run in a child process.
 */
#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/unencodable_text.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#endif

using namespace code_editor;

namespace {

// Turns a thrown EditorError into its message. If nothing is thrown it returns a marker text, so a
// missing failure shows up as a plain mismatch in the comparison. Other exception types pass
// through and fail the test.
QString messageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EditorError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// Takes the bytes straight from the file system instead of going through FileReader::openFile, and
// declares the document writable whatever the file's mode. Of the FileIO only favUtf8 matters
// here, since encoding and line end are detected from the bytes.
std::unique_ptr<FileService> openPath(MemoryFileSystem& fs, const QString& path, bool preferUtf8 = false)
{
    FileIO io;
    io.favUtf8 = preferUtf8;
    return FileService::openContentSync(fs.readAll(path), io, FileIOState::writable, false, path, &fs);
}

} // namespace

TEST(FileServiceRoundTrip, UnchangedFilesSaveByteIdentical)
{
    // The entry with the null byte states its length, 18, because a QByteArray built from a plain
    // literal would stop at that byte. The bytes 0x81 and 0x9f, the mixed breaks and the missing
    // last break each test something a careless decode and encode would change.
    const QByteArray bodies[] = {
        QByteArray("%\r\nO1000\r\nG0 X1\r\nM30\r\n%\r\n"),
        QByteArray("O1\nG1 X2\nM30"),
        QByteArray("O1\rG1\r\r"),
        QByteArray("mixed\r\nlone lf\nlone cr\rend\r\n"),
        QByteArray("\xef\xbb\xbfUTF-8 with BOM \xc3\xa9\r\n(\xe2\x82\xac)"),
        QByteArray("(Windows-1252 \x80 \xe9 \x9f \x81)\r\nM30"),
        QByteArray("(Latin-1 \xe9\xfc)\nM30\n"),
        QByteArray("nul line\r\n\0\r\nafter", 18),
        QByteArray(),
        QByteArray("\r\n\r\n"),
    };
    // Both preferences must give the same bytes back, even where they decode to different text:
    // whichever encoding was used for reading is used for writing.
    for (const bool preferUtf8 : {false, true}) {
        for (const QByteArray& body : bodies) {
            MemoryFileSystem fs;
            fs.put("/p.nc", body);
            auto doc = openPath(fs, "/p.nc", preferUtf8);
            EXPECT_FALSE(doc->hasChange());
            doc->save();
            EXPECT_EQ(fs.file("/p.nc")->bytes, body) << body.toHex().toStdString() << " prefer " << preferUtf8;
        }
    }
}

TEST(FileServiceRoundTrip, MixedFileKeepsBlocksApartAndChangeEolNormalises)
{
    MemoryFileSystem fs;
    fs.put("/m.nc", "a\r\nb\nc\rd");
    auto doc = openPath(fs, "/m.nc");
    // CRLF comes first in the file, so it becomes the document's line end, yet the LF and the CR
    // also separate lines, which gives four.
    EXPECT_EQ(doc->fileIO().eol, EOL::crlf);
    EXPECT_EQ(doc->textManager().lineCount(), 4);
    // Until now each line kept the break it was read with. Choosing a line end replaces them all,
    // including those that differed from the detected one.
    doc->changeEOL(EOL::cr);
    EXPECT_TRUE(doc->hasChange());
    doc->save();
    EXPECT_EQ(fs.file("/m.nc")->bytes, QByteArray("a\rb\rc\rd"));
}

TEST(FileService, EditsAreWrittenWithTheDocumentsLineEnd)
{
    MemoryFileSystem fs;
    fs.put("/e.nc", "G0\r\nG1\r\n");
    auto doc = openPath(fs, "/e.nc");
    TextManager& tm = doc->textManager();
    // The "\n" in inserted text only means a new line. On saving it becomes the document's CRLF.
    tm.insert(Position(0, 2), "\nX");
    // end() has to be asked for after the first insertion, which moved the last line down by one.
    // That line is the empty one after the final break, so M30 is written without a break behind
    // it.
    tm.insert(tm.end(), "M30");
    doc->save();
    EXPECT_EQ(fs.file("/e.nc")->bytes, QByteArray("G0\r\nX\r\nG1\r\nM30"));
    EXPECT_FALSE(doc->hasChange());
}

TEST(FileService, FillerLinesAreNeverWritten)
{
    MemoryFileSystem fs;
    auto doc = FileService::fromLines({FileLine("a"), FileLine::nullLine(), FileLine("b"), FileLine::nullLine()},
                                      FileIO{FileEncoding::utf8, false, FileIOState::writable, EOL::lf, false}, &fs);
    EXPECT_TRUE(doc->hasChange()); // no path, not empty
    doc->saveAs("/f.nc");
    // A filler leaves out its break as well as its text: four lines, two of them fillers, give a
    // single LF, and the filler at the end adds no final break.
    EXPECT_EQ(fs.file("/f.nc")->bytes, QByteArray("a\nb"));
}

TEST(FileService, NewDocumentNeedsSavingOnlyAfterAnEdit)
{
    auto doc = FileService::newFile(FileIO{});
    EXPECT_FALSE(doc->hasChange());
    doc->textManager().insert(Position(0, 0), "x");
    EXPECT_TRUE(doc->hasChange());
    // The text is empty again, but deleting is a further edit and not an undo, so the document
    // still counts as changed. The state follows the history, not a comparison of texts.
    doc->textManager().deleteAtLeft(Position(0, 1));
    EXPECT_TRUE(doc->hasChange());
    // Without a path both calls fail with a message of their own.
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No path set for save"));
    EXPECT_EQ(messageOf([&] { doc->reloadContent(); }), QStringLiteral("This file service doesn't have a path"));
}

// Saving a document is stricter than FileWriter::encode, which changes to UTF-8 by itself when a
// character does not fit. Here the save fails, names the line and leaves file, encoding and
// changed state alone, so that the encoding is changed by choice only.
TEST(FileService, UnrepresentableCharacterIsRefusedBeforeAnythingIsWritten)
{
    // Neither Latin-1 nor the code page holds "Ω"; "é" they both do.
    for (const FileEncoding encoding : {FileEncoding::latin1, FileEncoding::system}) {
        SCOPED_TRACE(encoding.name().toStdString());
        MemoryFileSystem fs;
        fs.put("/l.nc", "(caf\xe9)\nG0\nG1\n");
        auto doc = openPath(fs, "/l.nc");
        doc->changeEncoding(encoding);
        doc->textManager().insert(Position(2, 0), QStringLiteral("(\u03a9)"));
        try {
            doc->save();
            ADD_FAILURE() << "saved";
        } catch (const UnencodableTextError& e) {
            EXPECT_EQ(e.line(), 2);
            EXPECT_TRUE(e.message().contains(QStringLiteral("Line 3"))) << e.message().toStdString();
        }
        EXPECT_EQ(fs.file("/l.nc")->bytes, QByteArray("(caf\xe9)\nG0\nG1\n"));
        EXPECT_EQ(doc->fileIO().encoding, encoding);
        EXPECT_TRUE(doc->hasChange());
        EXPECT_EQ(firstUnencodableLine(doc->textManager(), encoding), 2);
        EXPECT_EQ(firstUnencodableLine(doc->textManager(), FileEncoding::utf8), std::nullopt);

        // The user chose UTF-8: every character is written in it.
        doc->changeEncoding(FileEncoding::utf8);
        // The new encoding applies to the whole file, so the é that was the single byte e9 is now
        // written as c3 a9. No mark is added.
        doc->save();
        EXPECT_EQ(fs.file("/l.nc")->bytes, QByteArray("(caf\xc3\xa9)\nG0\n(\xce\xa9)G1\n"));
        // UTF-8 has to be preferred here: the file has no mark, and the code page would accept
        // these bytes first.
        auto again = openPath(fs, "/l.nc", true);
        EXPECT_EQ(again->textManager().line(2).content(), QStringLiteral("(\u03a9)G1"));
    }
}

TEST(FileService, AFileWithTheUtf8MarkIsReadAsUtf8AndKeepsItsMark)
{
    const QByteArray marked("\xef\xbb\xbfG0 (caf\xc3\xa9)\r\nM30\r\n");
    for (const bool preferUtf8 : {false, true}) {
        SCOPED_TRACE(preferUtf8);
        MemoryFileSystem fs;
        fs.put("/b.nc", marked);
        auto doc = openPath(fs, "/b.nc", preferUtf8);
        EXPECT_EQ(doc->fileIO().encoding, FileEncoding::utf8);
        // The mark decides the encoding of this file but leaves the caller's preference as it was
        // given.
        EXPECT_EQ(doc->fileIO().favUtf8, preferUtf8);
        // The mark is the file's, not part of the first line.
        EXPECT_EQ(doc->textManager().line(0).content(), QStringLiteral("G0 (caf\u00e9)"));
        // Column 3 is the end of "M30". The added character exists in UTF-8 but not in the code
        // page, so the save also shows that the document kept the detected encoding.
        doc->textManager().insert(Position(1, 3), QStringLiteral(" (\u03a9)"));
        doc->save();
        EXPECT_EQ(fs.file("/b.nc")->bytes, QByteArray("\xef\xbb\xbfG0 (caf\xc3\xa9)\r\nM30 (\xce\xa9)\r\n"));
        EXPECT_EQ(FileReader::decode(marked, FileIOState::writable, preferUtf8).fileIO.encoding, FileEncoding::utf8);
    }
    // The mark followed by bytes that are no UTF-8: the code page, as before.
    const QByteArray broken("\xef\xbb\xbf(\xe9)");
    // The byte e9 opens a three-byte sequence, but a bracket follows, so strict decoding fails and
    // the mark alone does not make the file UTF-8.
    EXPECT_EQ(FileReader::decode(broken, FileIOState::writable, false).fileIO.encoding, FileEncoding::system);
    EXPECT_EQ(FileService::openContentSync(broken)->fileIO().encoding, FileEncoding::system);
}

TEST(FileService, TheUtf8MarkStaysAtTheStartOfTheFileWhateverIsEdited)
{
    const QByteArray mark("\xef\xbb\xbf");
    struct Case {
        const char* name;
        QByteArray file;
        std::function<void(FileService&)> edit;
        QByteArray saved;
    };
    // The mark is kept outside the text, so position (0, 0) lies behind it and no edit can push it
    // away or delete it. Even a document emptied completely is saved as the three bytes of the
    // mark. It is left out when the encoding is Latin-1, and a file that came without one gets
    // none.
    const Case cases[] = {
        {"a line inserted at the top", mark + "G0 X1\r\nM30\r\n",
         [](FileService& d) { d.textManager().insert(Position(0, 0), QStringLiteral("N9999 G90\n")); },
         mark + "N9999 G90\r\nG0 X1\r\nM30\r\n"},
        {"text typed before the first character", mark + "X1",
         [](FileService& d) { d.textManager().insert(Position(0, 0), QStringLiteral("G0 ")); }, mark + "G0 X1"},
        {"the first line removed", mark + "G0 X1\nM30\n",
         [](FileService& d) { d.textManager().removeLines(0, 1); }, mark + "M30\n"},
        {"everything deleted", mark + "G0 X1\nM30",
         [](FileService& d) { d.textManager().deleteRange(Position(0, 0), Position(1, 3)); }, mark},
        {"a file that is only the mark", mark,
         [](FileService& d) { d.textManager().insert(Position(0, 0), QStringLiteral("M30")); }, mark + "M30"},
        {"saved in Latin-1: no mark in a one-byte encoding", mark + "G0 (caf\xc3\xa9)\n",
         [](FileService& d) { d.changeEncoding(FileEncoding::latin1); }, "G0 (caf\xe9)\n"},
        {"no mark: none is added", "G0 X1\n",
         [](FileService& d) { d.textManager().insert(Position(0, 0), QStringLiteral("N1\n")); }, "N1\nG0 X1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.put("/m.nc", c.file);
        auto doc = openPath(fs, "/m.nc", true);
        EXPECT_FALSE(doc->textManager().text().contains(QChar(0xFEFF)));
        c.edit(*doc);
        doc->save();
        EXPECT_EQ(fs.file("/m.nc")->bytes, c.saved);
        // Read again and saved unchanged: the same bytes.
        auto again = openPath(fs, "/m.nc", true);
        // Choosing the encoding a document already has must neither drop nor add a mark. The
        // Latin-1 result is opened through the code page this time, because its e9 is not valid
        // UTF-8, and still has to come back unchanged.
        again->changeEncoding(again->fileIO().encoding);
        again->save();
        EXPECT_EQ(fs.file("/m.nc")->bytes, c.saved);
    }
}

TEST(FileService, TheWriteLimitCountsBytes)
{
    // Fewer units than the limit, but three bytes each in UTF-8.
    MemoryFileSystem fs;
    // The limit applies to encoded bytes, not to characters. With a limit of 10, say, this would
    // be 4 characters and 12 bytes, refused although 4 is below 10. One character fewer gives 9
    // bytes, which fits.
    const QString euros(fileSizeLimit / 3 + 1, QChar(0x20AC));
    EXPECT_EQ(messageOf([&] { FileWriter::saveFile("/w.nc", euros, FileEncoding::utf8, fs); }),
              QStringLiteral("File is bigger than the limit"));
    // The size is checked before the file is created, so a refused save leaves no empty file
    // behind.
    EXPECT_FALSE(fs.exists("/w.nc"));
    auto doc = FileService::newFile(FileIO{FileEncoding::utf8, false, FileIOState::writable, EOL::lf, false}, &fs);
    doc->textManager().setAll(euros);
    EXPECT_EQ(messageOf([&] { doc->saveAs("/d.nc"); }), QStringLiteral("File is bigger than the limit"));
    EXPECT_FALSE(fs.exists("/d.nc"));
    EXPECT_TRUE(doc->hasChange());
    // The same text minus one character fits in the limit.
    doc->textManager().deleteAtLeft(doc->textManager().end());
    // A plain save() works here because the refused saveAs had already linked the document to
    // /d.nc.
    doc->save();
    EXPECT_EQ(fs.file("/d.nc")->bytes.size(), (fileSizeLimit / 3) * 3);
}

TEST(FileService, TheUnknownLineEndIsNeverWritten)
{
    MemoryFileSystem fs;
    // EOL::none has an empty sequence, so writing it would run all lines together. A document that
    // still has it when saved is written with CRLF.
    const FileIO unknown{FileEncoding::utf8, false, FileIOState::writable, EOL::none};
    auto fresh = FileService::newFile(unknown, &fs);
    fresh->textManager().insert(Position(0, 0), "G0\nG1");
    fresh->saveAs("/n.nc");
    EXPECT_EQ(fs.file("/n.nc")->bytes, QByteArray("G0\r\nG1"));
    // The line end used for writing is stored in the document too, so later saves and the
    // displayed value agree with the file.
    EXPECT_EQ(fresh->fileIO().eol, EOL::crlf);

    auto made = FileService::fromLines({FileLine("a"), FileLine("b")}, unknown, &fs);
    made->saveAs("/m.nc");
    EXPECT_EQ(fs.file("/m.nc")->bytes, QByteArray("a\r\nb"));

    // Choosing "Unknown" chooses nothing: the line end stays.
    auto opened = openPath(fs, "/m.nc");
    opened->changeEOL(EOL::lf);
    opened->changeEOL(EOL::none);
    opened->save();
    EXPECT_EQ(fs.file("/m.nc")->bytes, QByteArray("a\nb"));
}

TEST(FileService, DiskChangesAndDeletion)
{
    MemoryFileSystem fs;
    fs.put("/d.nc", "G0");
    auto doc = openPath(fs, "/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    // The bytes stay the same, but a touched file is still reported as changed.
    fs.touch("/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::changed);
    // A change is reported once: the check remembers the new state of the file. The document
    // itself counts as changed until it is saved or reloaded.
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    EXPECT_TRUE(doc->hasChange());
    doc->save();
    // Saving records the state of the file it has just written, so the document's own write is not
    // taken for a change from outside.
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    fs.remove("/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::notExistAnymore);
    // Noticing the deletion removes the link to the path, so the save that follows fails instead
    // of creating the file again.
    EXPECT_FALSE(doc->linkedPath().has_value());
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No path set for save"));
}

TEST(FileService, ReloadIsOneStepThatUndoTakesBack)
{
    MemoryFileSystem fs;
    fs.put("/r.nc", "old\r\n");
    auto doc = openPath(fs, "/r.nc");
    doc->textManager().insert(Position(0, 3), QStringLiteral(" edited"));
    fs.put("/r.nc", "new\nlines");
    ASSERT_EQ(doc->checkFileDiskChanged(), FileChanged::changed);
    // Replaces text and line end together: the document was CRLF and takes over the LF of the new
    // content. The text change goes into the history as a single step on top of the typed one.
    doc->reloadContent();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("new\nlines"));
    EXPECT_EQ(doc->fileIO().eol, EOL::lf);
    EXPECT_FALSE(doc->hasChange());
    // The edit the reload replaced is one undo away, and the document then
    // differs from its file.
    ASSERT_TRUE(doc->textManager().canUndo());
    // The first undo takes back the reload, the second the typing. Two redos return to the
    // reloaded text, with nothing left beyond it.
    doc->textManager().undo();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("old edited\n"));
    EXPECT_TRUE(doc->hasChange());
    doc->textManager().undo();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("old\n"));
    doc->textManager().redo();
    doc->textManager().redo();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("new\nlines"));
    EXPECT_FALSE(doc->textManager().canRedo());
}

TEST(FileService, ReloadOfTheSameTextAddsNoStep)
{
    struct Case {
        const char* name;
        QByteArray opened;
        QByteArray onDisk;
        bool step; // the reload can be undone
    };
    // Line ends count as content here: the same two lines with LF instead of CRLF make a step,
    // while a mixed file whose breaks are all the same as before makes none.
    const Case cases[] = {
        {"touched only", "G0\r\nM30\r\n", "G0\r\nM30\r\n", false},
        {"empty file", "", "", false},
        {"mixed line ends", "a\r\nb\nc", "a\r\nb\nc", false},
        {"other line ends", "a\r\nb", "a\nb", true},
        {"one more line end", "a\nb", "a\nb\n", true},
        {"other text", "G0\r\n", "G1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.put("/s.nc", c.opened);
        auto doc = openPath(fs, "/s.nc");
        fs.put("/s.nc", c.onDisk);
        // Writing the file again counts as a change on disk even when the bytes are equal, so the
        // cases without a step start from a changed document too.
        ASSERT_EQ(doc->checkFileDiskChanged(), FileChanged::changed);
        ASSERT_TRUE(doc->hasChange());
        doc->reloadContent();
        // The reload clears the changed state even where the text was the same and no undo step
        // was added.
        EXPECT_FALSE(doc->hasChange());
        EXPECT_EQ(doc->textManager().canUndo(), c.step);
        // Whatever the reload did, saving now writes the file's bytes.
        doc->save();
        EXPECT_EQ(fs.file("/s.nc")->bytes, c.onDisk);
    }
}

// Each sequence runs on "N1\n" opened from its file. Steps: "+x" types x
// at the end of the first line (typing on merges into one undo step), "^x"
// types x at its start (a step of its own), "u" undo, "r" redo, "U" and
// "R" undo and redo as far as they go, "s" save, "L" the file rewritten on disk and reloaded,
// "E" a new line end chosen, "F" a filler put in before the last line and
// "f" x typed into it, "N" more separate steps than the history keeps.
TEST(FileService, TheDocumentIsUnchangedExactlyWhenTheHistoryIsAtItsSavePoint)
{
    // changed is the expected hasChange() after the last step. A null text means that the text is
    // not compared, which is used for the cases with too many steps to spell out.
    struct Case {
        std::vector<const char*> steps;
        bool changed;
        const char* text;
    };
    // Saving also ends the merging of typed text: in "+a s +b u" the undo removes just the b and
    // lands on the save point. Without that split it would take the a as well and leave "N1". A
    // chosen line end, by contrast, is no history step, so undoing the typing after "E" still
    // leaves the document changed.
    const Case cases[] = {
        {{"+a", "u"}, false, "N1\n"},
        {{"+a", "u", "r"}, true, "N1a\n"},
        {{"+a", "s", "+b", "u"}, false, "N1a\n"},
        {{"+a", "s", "+b", "u", "u"}, true, "N1\n"},
        {{"+a", "s", "+b", "u", "u", "r"}, false, "N1a\n"},
        {{"+a", "u", "+b"}, true, "N1b\n"},
        {{"+a", "u", "+b", "u"}, false, "N1\n"},
        // The save point went with the step it stood on: undoing past the
        // new edit reaches the loaded text, which the file no longer holds.
        {{"+a", "s", "u", "+b", "u"}, true, "N1\n"},
        {{"+a", "s", "u", "+b", "u", "r"}, true, "N1b\n"},
        {{"+a", "s", "u", "s"}, false, "N1\n"},
        {{"+a", "s", "u", "s", "r"}, true, "N1a\n"},
        {{"+a", "s", "u", "s", "r", "u"}, false, "N1\n"},
        {{"^a", "^b", "s", "u", "u", "r", "r"}, false, "baN1\n"},
        {{"^a", "^b", "s", "u", "u", "r"}, true, "aN1\n"},
        {{"+a", "L"}, false, "disk\n"},
        {{"+a", "L", "u"}, true, "N1a\n"},
        {{"+a", "L", "u", "r"}, false, "disk\n"},
        {{"+a", "E", "u"}, true, "N1\n"},
        {{"F"}, false, "N1\n"},
        {{"F", "f"}, true, "N1\nx\n"},
        {{"F", "f", "u"}, false, "N1\n"},
        {{"F", "f", "s", "u", "r"}, false, "N1\nx\n"},
        {{"N", "U"}, true, nullptr},
        {{"N", "s", "U", "R"}, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const char* step : c.steps)
            trace += std::string(step) + " ";
        SCOPED_TRACE(trace);
        MemoryFileSystem fs;
        fs.put("/s.nc", "N1\n");
        auto doc = openPath(fs, "/s.nc");
        TextManager& tm = doc->textManager();
        for (const char* step : c.steps) {
            // The text behind the command letter. For steps of one letter this points at the
            // terminating null and gives an empty string.
            const QString arg = QString::fromUtf8(step + 1);
            switch (step[0]) {
            case '+': tm.insert(Position(0, tm.lineLength(0)), arg); break;
            case '^': tm.insert(Position(0, 0), arg); break;
            // Undo and redo return an empty optional when there is nothing to do. Asserting on it
            // stops a sequence that would otherwise pass without having moved.
            case 'u': ASSERT_TRUE(tm.undo().has_value()); break;
            case 'r': ASSERT_TRUE(tm.redo().has_value()); break;
            case 'U':
                while (tm.undo()) {}
                break;
            case 'R':
                while (tm.redo()) {}
                break;
            case 's': doc->save(); break;
            case 'L':
                fs.put("/s.nc", "disk\n");
                doc->reloadContent();
                break;
            case 'E': doc->changeEOL(EOL::lf); break;
            case 'F': tm._insert(Position(1, 0), QString(), false, false, false, true); break;
            case 'f': tm.insert(Position(1, 0), QStringLiteral("x")); break;
            case 'N':
                // Runs undoLimit + 1 times, one step more than is kept. Undoing everything then
                // stops short of the loaded text, so the document stays changed, while redoing
                // everything after a save gets back to the save point.
                for (int i = 0; i <= HistoryManager::undoLimit; ++i)
                    tm.insert(Position(0, 0), QStringLiteral("x"));
                break;
            }
        }
        EXPECT_EQ(doc->hasChange(), c.changed);
        if (c.text) {
            // fileText leaves fillers out, so a filler alone shows the same text as the file and
            // does not count as a change.
            EXPECT_EQ(tm.fileText(EOL::lf), QString::fromUtf8(c.text));
        }
    }
}

TEST(FileService, ReadFailuresAndLimits)
{
    MemoryFileSystem fs;
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/none.nc", false, fs); }),
              QStringLiteral("File doesn't exist at path /none.nc"));
    // The limit itself is still allowed; the first size refused is one byte more.
    fs.put("/exact.nc", QByteArray(fileSizeLimit, 'A'));
    EXPECT_NO_THROW(FileReader::openFile("/exact.nc", false, fs));
    fs.put("/big.nc", QByteArray(fileSizeLimit + 1, 'A'));
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/big.nc", false, fs); }),
              QStringLiteral("File is bigger than the limit"));
    fs.put("/noread.nc", "x", 0200);
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/noread.nc", false, fs); }),
              QStringLiteral("File is not readable"));
    fs.put("/ro.nc", "x", 0444);
    // The state comes from the mode of the file: a file without write permission opens normally
    // but is marked readonly.
    EXPECT_EQ(FileReader::openFile("/ro.nc", false, fs).content.fileIO.state, FileIOState::readonly);

    // A failed reload keeps the document as it was.
    fs.put("/k.nc", "keep");
    auto doc = openPath(fs, "/k.nc");
    fs.put("/k.nc", QByteArray(fileSizeLimit + 1, 'A'));
    EXPECT_EQ(messageOf([&] { doc->reloadContent(); }), QStringLiteral("File is bigger than the limit"));
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("keep"));

    // One byte per character in UTF-8, so this is exactly one byte over the limit.
    const QString tooLong(fileSizeLimit + 1, QChar(u'A'));
    EXPECT_EQ(messageOf([&] { FileWriter::saveFile("/w.nc", tooLong, FileEncoding::utf8, fs); }),
              QStringLiteral("File is bigger than the limit"));
    EXPECT_FALSE(fs.exists("/w.nc"));
}

TEST(FileService, WriteFailuresKeepTheDocumentUnsaved)
{
    MemoryFileSystem fs;
    fs.put("/ro.nc", "x", 0444);
    auto doc = FileService::newFile(FileIO{}, &fs);
    doc->textManager().insert(Position(0, 0), "G0");
    // The failed saveAs still links the document to the new path and takes over its readonly
    // state. Just the content remains unsaved.
    EXPECT_EQ(messageOf([&] { doc->saveAs("/ro.nc"); }), QStringLiteral("Permission denied"));
    EXPECT_EQ(doc->fileIO().state, FileIOState::readonly);
    EXPECT_EQ(doc->linkedPath(), QStringLiteral("/ro.nc"));
    EXPECT_TRUE(doc->hasChange());
    EXPECT_EQ(fs.file("/ro.nc")->bytes, QByteArray("x"));

    // A successful saveAs to another path makes the document writable again, so the state belongs
    // to the linked file and not to the document.
    doc->saveAs("/new.nc");
    EXPECT_EQ(doc->fileIO().state, FileIOState::writable);
    doc->textManager().insert(Position(0, 0), "N1");
    fs.failNextWrite("No space left on device");
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No space left on device"));
    EXPECT_TRUE(doc->hasChange());
    // The failed write leaves the earlier content "G0" in place, without the N1 or a part of it.
    EXPECT_EQ(fs.file("/new.nc")->bytes, QByteArray("G0"));
}

TEST(FileService, OpeningIgnoresTheGivenEncodingAndEol)
{
    FileIO given{FileEncoding::latin1, false, FileIOState::writable, EOL::cr};
    // Line end and encoding are detected from the bytes, whatever the caller passes: the LF in the
    // content beats the given CR. Loading is not an edit either, so there is nothing to undo.
    auto doc = FileService::openContentSync("a\nb", given);
    EXPECT_EQ(doc->fileIO().encoding, FileEncoding::system);
    EXPECT_EQ(doc->fileIO().eol, EOL::lf);
    EXPECT_FALSE(doc->textManager().canUndo());
    EXPECT_FALSE(doc->textManager().changed());
}

TEST(LocalFileSystem, AtomicSaveKeepsPermissionsAndRefusesReadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("p.nc");
    {
        // The inner scope closes the file, so its content is on disk before it is opened again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Group read access is included to give the file a mode of its own, which the save has to
    // carry over to the new content.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path, perms);
    auto opened = FileReader::openFile(path, false);
    auto doc = FileService::openContentSync("old", std::nullopt, FileIOState::writable, false, path);
    doc->textManager().setAll("new");
    doc->save();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    // Besides the owner bits, Qt reports what the current user may do in separate bits. They are
    // masked out because they were not part of what was set.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(path) & ~userBits, perms);
    // Nothing but the file is left in the folder (no temporary file).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.nc"});
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);

    // On POSIX, replacing a file by renaming needs write permission on the folder, not on the
    // file. The save therefore has to respect the file's own mode for this to be refused.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    doc->textManager().setAll("newer");
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("Permission denied"));
    f.seek(0);
    EXPECT_EQ(f.readAll(), QByteArray("new"));
}

#ifndef _WIN32
TEST(LocalFileSystem, AWriteTheDiskTakesOnlyInPartSaysWhy)
{
    // A file size limit makes the system take the first bytes and refuse the
    // rest, as a full disk does; the message is the system's, never
    // "Unknown error", and the file keeps its content.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("full.nc");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    struct rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails with
    // EFBIG instead, which is the error under test.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered, since a process may raise that again up to the hard limit
    // without privileges. Of the 65536 bytes the system can take 4096.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Just the message is collected here. The limit and the signal handler are put back before
    // anything is checked, as both apply to the whole process, including the test's own output.
    const QString message = messageOf([&] { localFileSystem().writeAll(path, QByteArray(64 * 1024, 'x'), true); });
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The partly written temporary file has to be gone as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.nc"});
}

TEST(LocalFileSystem, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    // The folder refuses the temporary file beside the file. A privileged
    // process ignores that, so the save runs in a child that is not one.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/p.nc";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    // The child reports by exit code: 0 for a clean save, 1 for a failed save, 2 if it could not
    // give up its privileges and 3 if the document still counts as changed. The group is changed
    // before the user, because a process that has dropped its user id may no longer change its
    // group. Since the child may run as another user, the outer folder has to be open to others
    // and the file writable by them.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            auto doc = FileService::openContentSync("old content", std::nullopt, FileIOState::writable, false, path);
            doc->textManager().setAll("G0 X1\nM30");
            try {
                doc->save();
            } catch (const EditorError& e) {
                // The message goes to stderr, which the test framework shows when the exit code is
                // not the expected one.
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
                ::_exit(1);
            }
            ::_exit(doc->hasChange() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder has its write permission back by now, without which the temporary directory could
    // not be removed at the end of the test.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("G0 X1\nM30"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"p.nc"});
    // Writing in place keeps the file itself, so its access for others must still be there.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::ReadOther | QFileDevice::WriteOther);
}
#endif

TEST(FileServiceRoundTrip, LargeFileDecodedInChunksStaysExact)
{
    // Big enough to be decoded by several workers; the line ends vary so
    // that chunk borders fall next to every kind.
    QByteArray body;
    // CRLF stands twice, so half of the lines end with it. It also comes first in the file.
    const char* ends[] = {"\r\n", "\r\n", "\n", "\r"};
    for (int i = 0; body.size() < 12 * 1024 * 1024; ++i)
        body += "N" + QByteArray::number(i) + " G1 X\xc3\xa9" + ends[i % 4];
    MemoryFileSystem fs;
    fs.put("/big.nc", body);
    auto doc = openPath(fs, "/big.nc", true);
    EXPECT_EQ(doc->fileIO().encoding, FileEncoding::utf8);
    // Every break ends exactly one line, so the number in the text equals the line index. A CRLF
    // split in two at a chunk border would shift all lines after it.
    EXPECT_EQ(doc->textManager().line(1000).content(), QStringLiteral("N1000 G1 X\u00e9"));
    doc->save();
    // Compared inside EXPECT_TRUE so that a failure does not print 12 MiB of bytes.
    EXPECT_TRUE(fs.file("/big.nc")->bytes == body);

    // One bad byte near the end makes the whole file fall back.
    body.append("\xff");
    fs.put("/bad.nc", body);
    auto fallback = openPath(fs, "/bad.nc", true);
    EXPECT_EQ(fallback->fileIO().encoding, FileEncoding::system);
    // In the code page each é is read as two characters, yet writing with the same page gives back
    // the original bytes, the bad one included.
    fallback->save();
    EXPECT_TRUE(fs.file("/bad.nc")->bytes == body);
}
