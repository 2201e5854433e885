#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace code_editor {

struct FileStatus {
    QDateTime modified;
    qint64 size = 0;
    // Unix permission bits (0400 owner read ... 0002 others write). On Windows
    // they reflect the read-only attribute.
    int permissions = 0644;
};

// Permission tests on a status: writable when any write bit is set,
// readable when any read bit is set, read-only when not writable.
bool isWritable(const FileStatus& status);
bool isReadable(const FileStatus& status);
bool isReadOnly(const FileStatus& status);

// The file operations the text model needs, so that tests can reach failure
// paths (the suites run as root, which ignores permission bits) through an
// in-memory fake. Failures throw EditorError with the system's message.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const QString& path) const = 0;
    virtual std::optional<FileStatus> status(const QString& path) const = 0;
    virtual QByteArray readAll(const QString& path) const = 0;
    // Replaces the file's content atomically: the bytes go to a temporary
    // file in the same folder, are flushed to disk when flushToDisk is set,
    // and then replace the original, whose permissions they keep. When only
    // the folder refuses, the file is written in place, and the original
    // stays whole until the new bytes are all written. A short write fails
    // with the system's reason. Read-only files are refused.
    virtual void writeAll(const QString& path, const QByteArray& bytes, bool flushToDisk) = 0;
};

// The local disk (Qt file classes). Only regular files are read (a device
// or a named pipe is refused at once), and never more than one byte past the
// size limit.
FileSystem& localFileSystem();

// The whole file at `path` read from the local disk as the editor reads its
// own files (above), for a viewer that keeps the bytes: none when the file
// is over `limit` (or the editor's own limit), whether seen before the read
// or grown meanwhile. Throws EditorError when it cannot be read.
std::optional<QByteArray> readLocalFileUpTo(const QString& path, qint64 limit);

// What the local disk's writes go through, for tests that need what a real
// disk does only when it is full or when a folder refuses new files. Unset
// members are the system's own.
struct LocalDiskCalls {
    // As write(2) on the descriptor of the file being written: the count
    // taken (possibly short), or -1 with errno set.
    std::function<qint64(int fd, const char* data, qint64 size)> write;
    // Whether a temporary file may be made in `folder`; when not, an existing
    // file is written in place.
    std::function<bool(const QString& folder)> folderTakesNewFiles;
    // The error (an errno value) that making the temporary file in `folder`
    // meets, as the system would report it (a disk out of inodes: ENOSPC);
    // 0 lets the system's own attempt go ahead. EACCES and EPERM are a
    // folder that refuses new files (written in place); any other is the
    // save's failure.
    std::function<int(const QString& folder)> temporaryFileError;
};
std::unique_ptr<FileSystem> makeLocalFileSystem(LocalDiskCalls calls);

// An in-memory file system. Each write advances its clock by one second so
// that modification times differ.
class MemoryFileSystem final : public FileSystem {
public:
    struct File {
        QByteArray bytes;
        QDateTime modified;
        int permissions = 0644;
    };

    bool exists(const QString& path) const override { return files_.contains(path); }
    std::optional<FileStatus> status(const QString& path) const override;
    QByteArray readAll(const QString& path) const override;
    void writeAll(const QString& path, const QByteArray& bytes, bool flushToDisk) override;

    void put(const QString& path, const QByteArray& bytes, int permissions = 0644);
    void touch(const QString& path);
    void remove(const QString& path) { files_.remove(path); }
    void setPermissions(const QString& path, int permissions) { files_[path].permissions = permissions; }
    const File* file(const QString& path) const;
    // The next write fails with this message (a full disk, a lost share).
    void failNextWrite(const QString& message) { failNextWrite_ = message; }

private:
    QDateTime tick();
    QHash<QString, File> files_;
    QDateTime clock_ = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::optional<QString> failNextWrite_;
};

} // namespace code_editor
