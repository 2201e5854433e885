#include "code_editor/file/file_system.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/text_chunk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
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

class LocalFileSystem final : public FileSystem {
public:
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
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EditorError(f.errorString());
        // One read into a buffer of the file's size, advised for huge pages
        // before the read touches it (see adviseHugePages); whatever the file
        // grew by meanwhile follows, so the size check after the read sees it.
        const qint64 expected = f.size();
        QByteArray bytes(static_cast<qsizetype>(expected), Qt::Uninitialized);
        adviseHugePages(bytes.data(), static_cast<std::size_t>(bytes.size()));
        const qint64 got = expected > 0 ? f.read(bytes.data(), expected) : 0;
        if (got < 0 || f.error() != QFileDevice::NoError)
            throw EditorError(f.errorString());
        bytes.truncate(static_cast<qsizetype>(got));
        bytes += f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw EditorError(f.errorString());
        return bytes;
    }

    void writeAll(const QString& path, const QByteArray& bytes, bool flushToDisk) override
    {
        QFileInfo info(path);
        const bool existed = info.exists();
        // Checked here because a privileged process would write regardless.
        if (existed && (unixBits(info.permissions()) & 0222) == 0)
            throw EditorError(QStringLiteral("Permission denied"));
        QSaveFile f(path);
        // A folder that refuses the temporary file (read-only for us) while
        // the file itself is writable: the file is written in place instead,
        // flushed and synced like the atomic replacement.
        f.setDirectWriteFallback(true);
        if (!f.open(QIODevice::WriteOnly))
            throw EditorError(f.errorString());
        if (existed)
            f.setPermissions(info.permissions());
        if (const QString failure = writeFully(f, bytes); !failure.isEmpty()) {
            f.cancelWriting();
            throw EditorError(failure);
        }
        if (flushToDisk) {
#ifdef _WIN32
            _commit(f.handle());
#else
            if (::fsync(f.handle()) != 0) {
                const QString failure = systemMessage(errno);
                f.cancelWriting();
                throw EditorError(failure);
            }
#endif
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

private:
    static QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    // All the bytes, or the system's message of the failure. The save file
    // writes unbuffered, and a write the disk can take only in part (a full
    // disk) returns the part without setting any error: its message would
    // read "Unknown error". Writing on after the part makes the system say
    // why ("No space left on device").
    static QString writeFully(QFileDevice& f, const QByteArray& bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            errno = 0;
            const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
            const int error = errno;
            if (n > 0) {
                done += n;
                continue;
            }
            if (f.error() != QFileDevice::NoError && f.errorString() != QLatin1String("Unknown error"))
                return f.errorString();
            return error != 0 ? systemMessage(error) : f.errorString();
        }
        if (!f.flush())
            return f.errorString();
        return QString();
    }
};

} // namespace

FileSystem& localFileSystem()
{
    static LocalFileSystem fs;
    return fs;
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
