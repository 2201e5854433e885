#include "code_editor/src/file/editor_error.h"
#include "code_editor/src/file/file_service.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace code_editor;

namespace {

QString messageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EditorError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

std::unique_ptr<FileService> openPath(MemoryFileSystem& fs, const QString& path, bool preferUtf8 = false)
{
    FileIO io;
    io.favUtf8 = preferUtf8;
    return FileService::openContentSync(fs.readAll(path), io, FileIOState::writable, false, path, &fs);
}

} // namespace

TEST(FileServiceRoundTrip, UnchangedFilesSaveByteIdentical)
{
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
    EXPECT_EQ(doc->fileIO().eol, EOL::crlf);
    EXPECT_EQ(doc->textManager().lineCount(), 4);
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
    tm.insert(Position(0, 2), "\nX");
    tm.insert(tm.end(), "M30");
    doc->save();
    EXPECT_EQ(fs.file("/e.nc")->bytes, QByteArray("G0\r\nX\r\nG1\r\nM30"));
    EXPECT_FALSE(doc->hasChange());
}

TEST(FileService, FillerLinesAreNeverWritten)
{
    MemoryFileSystem fs;
    auto doc = FileService::fromLines({FileLine("a"), FileLine::nullLine(), FileLine("b"), FileLine::nullLine()},
                                      FileIO{FileEncoding::utf8, false, FileIOState::writable, EOL::lf}, &fs);
    EXPECT_TRUE(doc->hasChange()); // no path, not empty
    doc->saveAs("/f.nc");
    EXPECT_EQ(fs.file("/f.nc")->bytes, QByteArray("a\nb"));
}

TEST(FileService, NewDocumentNeedsSavingOnlyAfterAnEdit)
{
    auto doc = FileService::newFile(FileIO{});
    EXPECT_FALSE(doc->hasChange());
    doc->textManager().insert(Position(0, 0), "x");
    EXPECT_TRUE(doc->hasChange());
    doc->textManager().deleteAtLeft(Position(0, 1));
    EXPECT_TRUE(doc->hasChange());
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No path set for save"));
    EXPECT_EQ(messageOf([&] { doc->reloadContent(); }), QStringLiteral("This file service doesn't have a path"));
}

TEST(FileService, UnrepresentableCharacterSwitchesTheDocumentToUtf8)
{
    MemoryFileSystem fs;
    fs.put("/l.nc", "G0\n");
    auto doc = openPath(fs, "/l.nc");
    doc->changeEncoding(FileEncoding::latin1);
    doc->textManager().insert(Position(0, 0), QStringLiteral("\u20ac"));
    doc->save();
    EXPECT_EQ(fs.file("/l.nc")->bytes, QByteArray("\xe2\x82\xacG0\n"));
    EXPECT_EQ(doc->fileIO().encoding, FileEncoding::utf8);
    // Reopening with the UTF-8 preference reads it back unchanged.
    auto again = openPath(fs, "/l.nc", true);
    EXPECT_EQ(again->textManager().line(0).content(), QStringLiteral("\u20acG0"));
}

TEST(FileService, DiskChangesAndDeletion)
{
    MemoryFileSystem fs;
    fs.put("/d.nc", "G0");
    auto doc = openPath(fs, "/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    fs.touch("/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::changed);
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    EXPECT_TRUE(doc->hasChange());
    doc->save();
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);
    fs.remove("/d.nc");
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::notExistAnymore);
    EXPECT_FALSE(doc->linkedPath().has_value());
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No path set for save"));
}

TEST(FileService, ReloadStartsAFreshHistory)
{
    MemoryFileSystem fs;
    fs.put("/r.nc", "old\r\n");
    auto doc = openPath(fs, "/r.nc");
    doc->textManager().insert(Position(0, 3), QStringLiteral(" edited"));
    ASSERT_TRUE(doc->textManager().canUndo());
    fs.put("/r.nc", "new\nlines");
    doc->reloadContent();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("new\nlines"));
    EXPECT_EQ(doc->fileIO().eol, EOL::lf);
    EXPECT_FALSE(doc->hasChange());
    // Neither the reload nor the edits before it can be undone: an undo
    // would mark the tab changed with the file's text still on screen.
    EXPECT_FALSE(doc->textManager().canUndo());
    EXPECT_FALSE(doc->textManager().canRedo());
    doc->textManager().undo();
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("new\nlines"));
    EXPECT_FALSE(doc->hasChange());
}

TEST(FileService, ReadFailuresAndLimits)
{
    MemoryFileSystem fs;
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/none.nc", false, fs); }),
              QStringLiteral("File doesn't exist at path /none.nc"));
    fs.put("/exact.nc", QByteArray(fileSizeLimit, 'A'));
    EXPECT_NO_THROW(FileReader::openFile("/exact.nc", false, fs));
    fs.put("/big.nc", QByteArray(fileSizeLimit + 1, 'A'));
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/big.nc", false, fs); }),
              QStringLiteral("File is bigger than the limit"));
    fs.put("/noread.nc", "x", 0200);
    EXPECT_EQ(messageOf([&] { FileReader::openFile("/noread.nc", false, fs); }),
              QStringLiteral("File is not readable"));
    fs.put("/ro.nc", "x", 0444);
    EXPECT_EQ(FileReader::openFile("/ro.nc", false, fs).content.fileIO.state, FileIOState::readonly);

    // A failed reload keeps the document as it was.
    fs.put("/k.nc", "keep");
    auto doc = openPath(fs, "/k.nc");
    fs.put("/k.nc", QByteArray(fileSizeLimit + 1, 'A'));
    EXPECT_EQ(messageOf([&] { doc->reloadContent(); }), QStringLiteral("File is bigger than the limit"));
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("keep"));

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
    EXPECT_EQ(messageOf([&] { doc->saveAs("/ro.nc"); }), QStringLiteral("Permission denied"));
    EXPECT_EQ(doc->fileIO().state, FileIOState::readonly);
    EXPECT_EQ(doc->linkedPath(), QStringLiteral("/ro.nc"));
    EXPECT_TRUE(doc->hasChange());
    EXPECT_EQ(fs.file("/ro.nc")->bytes, QByteArray("x"));

    doc->saveAs("/new.nc");
    EXPECT_EQ(doc->fileIO().state, FileIOState::writable);
    doc->textManager().insert(Position(0, 0), "N1");
    fs.failNextWrite("No space left on device");
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("No space left on device"));
    EXPECT_TRUE(doc->hasChange());
    EXPECT_EQ(fs.file("/new.nc")->bytes, QByteArray("G0"));
}

TEST(FileService, OpeningIgnoresTheGivenEncodingAndEol)
{
    FileIO given{FileEncoding::latin1, false, FileIOState::writable, EOL::cr};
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
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path, perms);
    auto opened = FileReader::openFile(path, false);
    auto doc = FileService::openContentSync("old", std::nullopt, FileIOState::writable, false, path);
    doc->textManager().setAll("new");
    doc->save();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(path) & ~userBits, perms);
    // Nothing but the file is left in the folder (no temporary file).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.nc"});
    EXPECT_EQ(doc->checkFileDiskChanged(), FileChanged::unchanged);

    QFile::setPermissions(path, QFileDevice::ReadOwner);
    doc->textManager().setAll("newer");
    EXPECT_EQ(messageOf([&] { doc->save(); }), QStringLiteral("Permission denied"));
    f.seek(0);
    EXPECT_EQ(f.readAll(), QByteArray("new"));
}

TEST(FileServiceRoundTrip, LargeFileDecodedInChunksStaysExact)
{
    // Big enough to be decoded by several workers; the line ends vary so
    // that chunk borders fall next to every kind.
    QByteArray body;
    const char* ends[] = {"\r\n", "\r\n", "\n", "\r"};
    for (int i = 0; body.size() < 12 * 1024 * 1024; ++i)
        body += "N" + QByteArray::number(i) + " G1 X\xc3\xa9" + ends[i % 4];
    MemoryFileSystem fs;
    fs.put("/big.nc", body);
    auto doc = openPath(fs, "/big.nc", true);
    EXPECT_EQ(doc->fileIO().encoding, FileEncoding::utf8);
    EXPECT_EQ(doc->textManager().line(1000).content(), QStringLiteral("N1000 G1 X\u00e9"));
    doc->save();
    EXPECT_TRUE(fs.file("/big.nc")->bytes == body);

    // One bad byte near the end makes the whole file fall back.
    body.append("\xff");
    fs.put("/bad.nc", body);
    auto fallback = openPath(fs, "/bad.nc", true);
    EXPECT_EQ(fallback->fileIO().encoding, FileEncoding::system);
    fallback->save();
    EXPECT_TRUE(fs.file("/bad.nc")->bytes == body);
}
