#include "code_editor/file/file_system.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/i18n/strings.g.h"
#include "code_editor/src/file/side_by_side.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace code_editor {

bool isWritable(const FileStatus& s)
{
    return (s.permissions & 0222) != 0;
}

bool isReadable(const FileStatus& s)
{
    return (s.permissions & 0444) != 0;
}

bool isReadOnly(const FileStatus& s)
{
    return !isWritable(s);
}

namespace {

int unixBits(QFileDevice::Permissions p)
{
    int bits = 0;
    if (p & QFileDevice::ReadOwner) bits |= 0400;
    if (p & QFileDevice::WriteOwner) bits |= 0200;
    if (p & QFileDevice::ExeOwner) bits |= 0100;
    if (p & QFileDevice::ReadGroup) bits |= 040;
    if (p & QFileDevice::WriteGroup) bits |= 020;
    if (p & QFileDevice::ExeGroup) bits |= 010;
    if (p & QFileDevice::ReadOther) bits |= 04;
    if (p & QFileDevice::WriteOther) bits |= 02;
    if (p & QFileDevice::ExeOther) bits |= 01;
    return bits;
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The raw descriptor operations, one form for both platforms.
#ifdef _WIN32
qint64 rawWrite(int fd, const char* data, qint64 size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<qint64>(size, 1 << 30)));
}
qint64 rawRead(int fd, char* data, qint64 size)
{
    return ::_read(fd, data, static_cast<unsigned>(std::min<qint64>(size, 1 << 30)));
}
bool rawRewind(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }
bool rawTruncate(int fd, qint64 size) { return ::_chsize_s(fd, size) == 0; }
bool rawSync(int fd) { return ::_commit(fd) == 0; }
#else
qint64 rawWrite(int fd, const char* data, qint64 size) { return ::write(fd, data, static_cast<std::size_t>(size)); }
qint64 rawRead(int fd, char* data, qint64 size) { return ::read(fd, data, static_cast<std::size_t>(size)); }
bool rawRewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
bool rawTruncate(int fd, qint64 size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
bool rawSync(int fd) { return ::fsync(fd) == 0; }
#endif

using WriteCall = std::function<qint64(int, const char*, qint64)>;

// All the bytes, or the system's reason why not. A disk with less room than
// the bytes takes a part and says nothing (the count is short, no error is
// set); writing on after the part makes the system say why ("No space left
// on device"), and a write that takes nothing at all is a full disk too.
QString writeFully(int fd, const QByteArray& bytes, const WriteCall& write)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = write ? write(fd, bytes.constData() + done, bytes.size() - done)
                               : rawWrite(fd, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return systemMessage(n < 0 && errno != 0 ? errno : ENOSPC);
    }
    return QString();
}

#ifndef _WIN32
// A file of at least this many bytes is read in parts side by side.
constexpr qint64 partedReadBytes = 8 * 1024 * 1024;

// Bytes [0, size) of a regular file into `out`, in parts read at once on
// several threads with pread() (the descriptor's position stays where it
// was). What a large read costs is mostly the fresh buffer: every page is
// faulted in and cleared as it is first written. Each part's pages are
// first written here, one byte a page, and only then read into: a fault
// taken inside read() holds the process's whole address-space lock, which
// every mmap and munmap of the other threads (the UI thread starting up,
// threads starting and ending) waits for and then blocks, while one taken
// by the program's own write locks only the touched mapping. A 64 MiB
// program took 20-170 ms in one read and 12-75 ms in eight parts, 4-10 ms
// in eight parts touched first. True when every part came whole; otherwise
// false with errno the first failing part's reason, or 0 when the file
// ended early (it shrank meanwhile).
bool readInParts(int fd, char* out, qint64 size)
{
    // Parts of a few MiB, more than threads: some memory is far slower to
    // fault in than the rest, and the part that meets it then holds up little.
    constexpr qint64 partBytes = 4 * 1024 * 1024;
    // The smallest page there is; a huge page takes one fault, the rest of
    // its touches are plain stores.
    constexpr qint64 touchStride = 4096;
    const int parts = static_cast<int>((size + partBytes - 1) / partBytes);
    std::vector<int> failures(static_cast<std::size_t>(parts), 0);
    runSideBySide(parts, fileWorkThreads(), [&](int part) {
        qint64 at = part * partBytes;
        const qint64 end = std::min(size, at + partBytes);
        // Volatile: the bytes are overwritten by the read, so the compiler
        // would drop stores it sees no reader of.
        for (qint64 page = at; page < end; page += touchStride)
            static_cast<volatile char*>(out)[page] = 0;
        while (at < end) {
            const ssize_t n = ::pread(fd, out + at, static_cast<std::size_t>(end - at), static_cast<off_t>(at));
            if (n > 0) {
                at += n;
            } else if (n == 0 || errno != EINTR) {
                failures[static_cast<std::size_t>(part)] = n == 0 ? -1 : errno;
                return;
            }
        }
    });
    for (const int failure : failures) {
        if (failure != 0) {
            errno = failure < 0 ? 0 : failure;
            return false;
        }
    }
    return true;
}
#endif

// Reads a regular file, at most one byte past the size limit: the caller's
// size check then refuses it, and nothing that grows without end (a device,
// a file still being written) can fill the memory.
QByteArray readBounded(int fd, qint64 expected)
{
    const qint64 cap = fileSizeLimit + 1;
    // One byte more than the file's size, so that the read which finds the
    // end still has room: a buffer of exactly the size was full before that
    // read and grew first, moving a 64 MiB program (some 30 ms on its way
    // to the first paint).
    QByteArray bytes(static_cast<qsizetype>(std::clamp<qint64>(expected + 1, 1, cap)), Qt::Uninitialized);
    // One read into that buffer, advised for huge pages before the read
    // touches it (see adviseHugePages).
    adviseHugePages(bytes.data(), static_cast<std::size_t>(bytes.size()));
    qint64 got = 0;
#ifndef _WIN32
    // The file's bytes as its size said, in parts; the loop below then reads
    // on from there to the end (a file still growing) or the limit. A file
    // that shrank meanwhile is read again from the start as one.
    if (const qint64 known = bytes.size() - 1; known >= partedReadBytes) {
        if (readInParts(fd, bytes.data(), known)) {
            if (::lseek(fd, static_cast<off_t>(known), SEEK_SET) < 0)
                throw EditorError(systemMessage(errno));
            got = known;
        } else if (errno != 0) {
            throw EditorError(systemMessage(errno));
        }
    }
#endif
    for (;;) {
        if (got == bytes.size()) {
            if (got >= cap)
                break;
            // The file grew since its size was read: on, in steps.
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(cap, got + 64 * 1024)));
        }
        const qint64 n = rawRead(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EditorError(systemMessage(errno));
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

QString notRegularFileMessage()
{
    return i18n::t().notRegularFile;
}

class LocalFileSystem final : public FileSystem {
public:
    explicit LocalFileSystem(LocalDiskCalls calls = {})
        : calls_(std::move(calls))
    {
    }

    bool exists(const QString& path) const override { return QFileInfo::exists(path); }

    std::optional<FileStatus> status(const QString& path) const override
    {
        QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        return FileStatus{info.lastModified().toUTC(), info.size(), unixBits(info.permissions())};
    }

    QByteArray readAll(const QString& path) const override
    {
        // Only regular files are read: a device never ends (a link to
        // /dev/zero), a named pipe waits for a writer for ever.
#ifdef _WIN32
        if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
            throw EditorError(notRegularFileMessage());
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw EditorError(f.errorString());
        return readBounded(f.handle(), f.size());
#else
        // Opened without waiting (a pipe's open would), then asked what it is.
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw EditorError(systemMessage(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw EditorError(systemMessage(errno));
        if (!S_ISREG(st.st_mode))
            throw EditorError(notRegularFileMessage());
        return readBounded(fd, static_cast<qint64>(st.st_size));
#endif
    }

    void writeAll(const QString& path, const QByteArray& bytes, bool flushToDisk) override
    {
        QFileInfo info(path);
        const bool existed = info.exists();
        // Checked here because a privileged process would write regardless.
        if (existed && (unixBits(info.permissions()) & 0222) == 0)
            throw EditorError(QStringLiteral("Permission denied"));
        const QString folder = info.absolutePath();
        const bool folderRefuses = calls_.folderTakesNewFiles && !calls_.folderTakesNewFiles(folder);
        if (!folderRefuses) {
            int error = calls_.temporaryFileError ? calls_.temporaryFileError(folder) : 0;
            QString reason;
            if (error == 0) {
                QSaveFile f(path);
                // Not Qt's own in-place fallback: it empties the file before
                // writing, so a full disk would leave neither text.
                f.setDirectWriteFallback(false);
                errno = 0;
                if (f.open(QIODevice::WriteOnly)) {
                    writeReplacement(f, info, existed, bytes, flushToDisk);
                    return;
                }
                error = errno;
                reason = f.errorString();
            } else {
                reason = systemMessage(error);
            }
            // Only a folder that refuses new files has the file written in
            // place: any other reason (no room, no inode left) is the save's
            // failure, never a silent write over the only copy.
            const bool refusedByFolder =
                error == EACCES || error == EPERM || (error == 0 && !QFileInfo(folder).isWritable());
            if (!existed || !refusedByFolder)
                throw EditorError(reason);
        } else if (!existed) {
            throw EditorError(QStringLiteral("Permission denied"));
        }
        // A folder that refuses the temporary file (read-only for us) while
        // the file itself is writable: the file is written in place.
        writeInPlace(path, bytes, flushToDisk);
    }

private:
    void writeReplacement(QSaveFile& f, const QFileInfo& info, bool existed, const QByteArray& bytes,
                          bool flushToDisk)
    {
        if (existed)
            f.setPermissions(info.permissions());
        // Straight to the descriptor: a buffered write that the disk takes
        // only in part reports "Unknown error".
        if (const QString failure = writeFully(f.handle(), bytes, calls_.write); !failure.isEmpty()) {
            f.cancelWriting();
            throw EditorError(failure);
        }
        if (flushToDisk && !rawSync(f.handle())) {
            const QString failure = systemMessage(errno);
            f.cancelWriting();
            throw EditorError(failure);
        }
        if (!f.commit())
            throw EditorError(f.errorString());
#ifndef _WIN32
        if (flushToDisk) {
            // Make the rename itself durable.
            const QByteArray dir = QFile::encodeName(info.absolutePath());
            const int fd = ::open(dir.constData(), O_RDONLY);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
#endif
    }

    // The original stays whole until the new bytes are all written: the room
    // the new text needs beyond the old one is reserved first (a full disk
    // then refuses before anything is overwritten), and a write that fails
    // all the same puts the original back over its own, still allocated,
    // blocks.
    void writeInPlace(const QString& path, const QByteArray& bytes, bool flushToDisk)
    {
        QFile f(path);
        // Read and write, which unlike WriteOnly does not empty the file.
        if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw EditorError(f.errorString());
        const int fd = f.handle();
        const QByteArray original = readBounded(fd, f.size());
        if (original.size() > fileSizeLimit)
            throw EditorError(QStringLiteral("File is bigger than the limit"));
        if (bytes.size() > original.size()) {
#ifndef _WIN32
            const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
            if (reserved != 0) {
                rawTruncate(fd, original.size());
                throw EditorError(systemMessage(reserved));
            }
#else
            if (QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable() < bytes.size() - original.size())
                throw EditorError(systemMessage(ENOSPC));
#endif
        }
        QString failure;
        if (!rawRewind(fd))
            failure = systemMessage(errno);
        if (failure.isEmpty())
            failure = writeFully(fd, bytes, calls_.write);
        if (failure.isEmpty() && !rawTruncate(fd, bytes.size()))
            failure = systemMessage(errno);
        if (failure.isEmpty() && flushToDisk && !rawSync(fd))
            failure = systemMessage(errno);
        if (failure.isEmpty())
            return;
        if (rawRewind(fd) && writeFully(fd, original, {}).isEmpty())
            rawTruncate(fd, original.size());
        rawSync(fd);
        throw EditorError(failure);
    }

    LocalDiskCalls calls_;
};

} // namespace

FileSystem& localFileSystem()
{
    static LocalFileSystem fs;
    return fs;
}

std::optional<QByteArray> readLocalFileUpTo(const QString& path, qint64 limit)
{
    // A size seen too large is refused before anything is read.
    if (QFileInfo(path).size() > limit)
        return std::nullopt;
    QByteArray bytes = localFileSystem().readAll(path);
    // The reader stops one byte past the editor's limit: above that, what
    // came back is not the whole file.
    if (bytes.size() > std::min(limit, fileSizeLimit))
        return std::nullopt;
    return bytes;
}

std::unique_ptr<FileSystem> makeLocalFileSystem(LocalDiskCalls calls)
{
    return std::make_unique<LocalFileSystem>(std::move(calls));
}

std::optional<FileStatus> MemoryFileSystem::status(const QString& path) const
{
    auto it = files_.constFind(path);
    if (it == files_.constEnd())
        return std::nullopt;
    return FileStatus{it->modified, it->bytes.size(), it->permissions};
}

QByteArray MemoryFileSystem::readAll(const QString& path) const
{
    auto it = files_.constFind(path);
    if (it == files_.constEnd())
        throw EditorError(QStringLiteral("No such file or directory"));
    if ((it->permissions & 0444) == 0)
        throw EditorError(QStringLiteral("Permission denied"));
    return it->bytes;
}

void MemoryFileSystem::writeAll(const QString& path, const QByteArray& bytes, bool)
{
    if (failNextWrite_) {
        const QString message = *failNextWrite_;
        failNextWrite_.reset();
        throw EditorError(message);
    }
    auto it = files_.find(path);
    if (it != files_.end() && (it->permissions & 0222) == 0)
        throw EditorError(QStringLiteral("Permission denied"));
    File& f = files_[path];
    f.bytes = bytes;
    f.modified = tick();
}

void MemoryFileSystem::put(const QString& path, const QByteArray& bytes, int permissions)
{
    files_[path] = File{bytes, tick(), permissions};
}

void MemoryFileSystem::touch(const QString& path)
{
    files_[path].modified = tick();
}

const MemoryFileSystem::File* MemoryFileSystem::file(const QString& path) const
{
    auto it = files_.constFind(path);
    return it == files_.constEnd() ? nullptr : &*it;
}

QDateTime MemoryFileSystem::tick()
{
    clock_ = clock_.addSecs(1);
    return clock_;
}

} // namespace code_editor
