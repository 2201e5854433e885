// Writing and reading on the local disk when the disk or the file is not
// what a save expects: a full disk, a folder that refuses new files, a
// device or a pipe where a program was.
#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "code_editor/i18n/strings.g.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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

QByteArray readBack(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A disk that takes `room` more bytes of new content, then is full: a write
// gets what still fits (a short count), the next one fails with ENOSPC, as
// write(2) does.
struct FullDisk {
    qint64 room;
    qint64 taken = 0;
    qint64 operator()(int fd, const char* data, qint64 size)
    {
        const qint64 n = std::min(size, room - taken);
        if (n <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const auto written = ::write(fd, data, static_cast<std::size_t>(n));
        if (written > 0)
            taken += written;
        return written;
    }
};

const QString noSpace = QStringLiteral("No space left on device");

} // namespace

TEST(DiskWrite, AFullDiskFailsWithItsReasonAndLeavesTheFileWhole)
{
    const QByteArray original = QByteArray("%\nO1000 (ORIGINAL)\n") + QByteArray(16 * 1024, 'O') + "\nM30\n%\n";
    const QByteArray longer = QByteArray("%\nO1000 (NEW)\n") + QByteArray(24 * 1024, 'N') + "\nM30\n%\n";
    const QByteArray shorter = QByteArray("%\nO1000 (NEW)\n") + QByteArray(10 * 1024, 'N') + "\nM30\n%\n";
    struct Case {
        const char* name;
        bool folderTakesNewFiles; // else the save writes in place
        QByteArray content;
        qint64 room; // bytes of new content the disk still takes
    };
    const Case cases[] = {
        // 8 KiB free, 10 KiB to write: a short write, then the reason.
        {"temporary file, nearly full", true, shorter, 8 * 1024},
        {"temporary file, full", true, longer, 0},
        {"in place, longer text, disk full after 16 KiB", false, longer, 16 * 1024},
        {"in place, shorter text, disk full after 4 KiB", false, shorter, 4 * 1024},
        {"in place, disk full at once", false, shorter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P1.nc"));
        put(path, original);
        LocalDiskCalls calls;
        calls.write = FullDisk{c.room};
        calls.folderTakesNewFiles = [&](const QString&) { return c.folderTakesNewFiles; };
        auto fs = makeLocalFileSystem(calls);
        EXPECT_EQ(messageOf([&] { fs->writeAll(path, c.content, true); }), noSpace);
        EXPECT_EQ(readBack(path), original);
        // Nothing is left behind beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("P1.nc")});
    }
}

TEST(DiskWrite, WritingInPlaceGivesExactlyTheNewBytes)
{
    const QByteArray original = QByteArray("G0 X1\n") + QByteArray(4000, 'A');
    for (const QByteArray& content : {QByteArray("G1\n"), QByteArray(9000, 'B'), QByteArray()}) {
        SCOPED_TRACE(content.size());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P2.nc"));
        put(path, original);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        LocalDiskCalls calls;
        calls.folderTakesNewFiles = [](const QString&) { return false; };
        auto fs = makeLocalFileSystem(calls);
        fs->writeAll(path, content, true);
        EXPECT_EQ(readBack(path), content);
        const auto ugo = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(path) & ugo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    // No file to write in place: refused as the folder refuses it.
    QTemporaryDir dir;
    LocalDiskCalls calls;
    calls.folderTakesNewFiles = [](const QString&) { return false; };
    auto fs = makeLocalFileSystem(calls);
    EXPECT_EQ(messageOf([&] { fs->writeAll(dir.filePath(QStringLiteral("new.nc")), "G0", true); }),
              QStringLiteral("Permission denied"));
}

TEST(DiskWrite, AFailedSaveKeepsTheDocumentUnsaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P3.nc"));
    put(path, "G0 X1\r\n");
    LocalDiskCalls calls;
    calls.write = FullDisk{3};
    calls.folderTakesNewFiles = [](const QString&) { return false; };
    auto fs = makeLocalFileSystem(calls);
    auto doc = FileService::openContentSync(readBack(path), std::nullopt, FileIOState::writable, false, path, fs.get());
    doc->textManager().insert(Position(0, 0), QStringLiteral("N9999 G90\n"));
    EXPECT_EQ(messageOf([&] { doc->save(); }), noSpace);
    EXPECT_TRUE(doc->hasChange());
    EXPECT_EQ(readBack(path), QByteArray("G0 X1\r\n"));
}

// A large file is read in parts side by side. Each eight bytes say where
// they stand, so a part that lands in the wrong place, is read twice or left
// out shows; the sizes fall below, at and between the parts' bounds, on
// the limit and past it (read up to one byte over, for the caller to
// refuse).
TEST(DiskRead, ALargeFileComesBackByteForByte)
{
    QTemporaryDir dir;
    const qint64 mib = 1024 * 1024;
    QByteArray placed(fileSizeLimit + 8, Qt::Uninitialized);
    for (qint64 at = 0; at < placed.size(); at += 8) {
        const QByteArray where = QByteArray::number(at / 8, 36).rightJustified(7, '.') + '\n';
        std::memcpy(placed.data() + at, where.constData(), 8);
    }
    for (const qint64 size : {8 * mib - 1, 8 * mib, 8 * mib + 4093, 23 * mib + 7, fileSizeLimit, fileSizeLimit + 5}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("P%1.nc").arg(size));
        put(path, placed.left(size));
        const QByteArray read = localFileSystem().readAll(path);
        const qint64 expected = std::min<qint64>(size, fileSizeLimit + 1);
        ASSERT_EQ(read.size(), expected);
        EXPECT_TRUE(read == placed.left(expected));
        ASSERT_TRUE(QFile::remove(path));
    }
}

#ifndef _WIN32
TEST(DiskRead, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QString zero = dir.filePath(QStringLiteral("zero.nc"));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString pipe = dir.filePath(QStringLiteral("pipe.nc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.nc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString refused = i18n::t().notRegularFile;
    for (const QString& path : {zero, pipe, folder}) {
        SCOPED_TRACE(path.toStdString());
        // Neither reads without end nor waits for a writer.
        EXPECT_EQ(messageOf([&] { localFileSystem().readAll(path); }), refused);
        EXPECT_EQ(messageOf([&] { FileReader::openFile(path, true); }), refused);
    }

    // The open program replaced by a link to a device: the reload refuses,
    // the document stays as it was.
    const QString program = dir.filePath(QStringLiteral("P4.nc"));
    put(program, "G0 X1\n");
    auto doc = FileService::openContentSync(readBack(program), std::nullopt, FileIOState::writable, false, program);
    ASSERT_TRUE(QFile::remove(program));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(program).constData()), 0);
    EXPECT_EQ(messageOf([&] { doc->reloadContent(); }), refused);
    EXPECT_EQ(doc->textManager().text(), QStringLiteral("G0 X1\n"));

    // A link to a regular file is read as the file.
    const QString link = dir.filePath(QStringLiteral("link.nc"));
    const QString target = dir.filePath(QStringLiteral("target.nc"));
    put(target, "M30\n");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(localFileSystem().readAll(link), QByteArray("M30\n"));
}
#endif

namespace {

// A file of `size` bytes that takes no room (a hole).
void putSized(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

// The local disk, where the file grows to `grownTo` bytes between its
// status and its read, as a file still being written does.
struct GrowingWhileRead final : FileSystem {
    qint64 grownTo;
    bool exists(const QString& path) const override { return localFileSystem().exists(path); }
    std::optional<FileStatus> status(const QString& path) const override
    {
        auto s = localFileSystem().status(path);
        QFile(path).resize(grownTo);
        return s;
    }
    QByteArray readAll(const QString& path) const override { return localFileSystem().readAll(path); }
    void writeAll(const QString& path, const QByteArray& bytes, bool flush) override
    {
        localFileSystem().writeAll(path, bytes, flush);
    }
};

const QString tooLarge = QStringLiteral("File is bigger than the limit");

} // namespace

// The read limit is 64 Mi bytes: a file one byte over it is refused, not
// opened cut at the limit, and so is one that grows past it while it opens
// (its size read first said it fitted).
TEST(FileLimits, AFileOverTheLimitOrGrowingPastItWhileItOpensIsRefused)
{
    QTemporaryDir dir;
    const QString over = dir.filePath(QStringLiteral("over.nc"));
    putSized(over, fileSizeLimit + 1);
    EXPECT_EQ(messageOf([&] { FileReader::openFile(over, true); }), tooLarge);

    const QString growing = dir.filePath(QStringLiteral("growing.nc"));
    put(growing, "G0 X1\n");
    GrowingWhileRead fs;
    fs.grownTo = fileSizeLimit + 1;
    EXPECT_EQ(messageOf([&] { FileReader::openFile(growing, true, fs); }), tooLarge);
    // Grown within the limit, it opens with what it holds by then.
    put(growing, "G0 X1\n");
    fs.grownTo = 12;
    const OpenedFile opened = FileReader::openFile(growing, true, fs);
    EXPECT_EQ(opened.content.lineCount(), 2u);
}

// A save in place holds the former bytes to put them back if the write
// fails: over a file of more than 64 Mi bytes it is refused and the file
// left whole; over one of exactly 64 Mi bytes it is made.
TEST(FileLimits, ASaveInPlaceIsRefusedOnlyOverAFileOverTheLimit)
{
    QTemporaryDir dir;
    LocalDiskCalls calls;
    calls.folderTakesNewFiles = [](const QString&) { return false; };
    auto fs = makeLocalFileSystem(calls);
    struct Case {
        qint64 size;
        bool saved;
    };
    for (const Case c : {Case{fileSizeLimit + 1, false}, Case{fileSizeLimit, true}}) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QStringLiteral("P%1.nc").arg(c.size));
        putSized(path, c.size);
        const QString failure = messageOf([&] { FileWriter::saveFile(path, u"G0 X1\n", FileEncoding::utf8, *fs); });
        if (c.saved) {
            EXPECT_EQ(failure, QStringLiteral("<no failure>"));
            EXPECT_EQ(readBack(path), QByteArray("G0 X1\n"));
        } else {
            EXPECT_EQ(failure, tooLarge);
            EXPECT_EQ(QFileInfo(path).size(), c.size);
        }
    }
}

// When no temporary file can be made beside the file (no inode left, a
// quota reached), the save fails with the system's reason and the file
// stays as it was: only a folder that refuses new files has the file
// written in place.
TEST(DiskWrite, NoTemporaryFileFailsTheSaveWithItsReason)
{
    struct Case {
        int error;
        bool inPlace;
    };
    for (const Case c : {Case{ENOSPC, false}, Case{EDQUOT, false}, Case{EROFS, false}, Case{EACCES, true}}) {
        SCOPED_TRACE(c.error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P1.nc"));
        put(path, "G0 X1\n");
        LocalDiskCalls calls;
        calls.temporaryFileError = [&](const QString&) { return c.error; };
        auto fs = makeLocalFileSystem(calls);
        const QString failure = messageOf([&] { FileWriter::saveFile(path, u"G1 Y2\n", FileEncoding::utf8, *fs); });
        if (c.inPlace) {
            EXPECT_EQ(failure, QStringLiteral("<no failure>"));
            EXPECT_EQ(readBack(path), QByteArray("G1 Y2\n"));
        } else {
            EXPECT_EQ(failure, QString::fromLocal8Bit(std::strerror(c.error)));
            EXPECT_EQ(readBack(path), QByteArray("G0 X1\n"));
        }
    }
}
