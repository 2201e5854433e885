#pragma once

#include "code_editor/file/file_io.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_system.h"
#include "code_editor/file/text_manager.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

// One open document: its text, how it is read and written, the file it
// belongs to and when that file was last seen.
//
// Threading: openContentSync may run on a worker (no timers, no Qt objects
// are made); the finished service is then owned by the UI thread. Every other
// operation runs on the UI thread. File operations are synchronous here;
// the shell decides where to run them. Failures throw EditorError.
// The FileSystem passed in must outlive the service.
class FileService {
public:
    static std::unique_ptr<FileService> openContentSync(const QByteArray& bytes,
                                                        std::optional<FileIO> fileIO = std::nullopt,
                                                        FileIOState state = FileIOState::writable,
                                                        bool tempFile = false,
                                                        std::optional<QString> linkedPath = std::nullopt,
                                                        FileSystem* fs = nullptr);
    static std::unique_ptr<FileService> newFile(const FileIO& fileIO, FileSystem* fs = nullptr);
    static std::unique_ptr<FileService> fromLines(const std::vector<FileLine>& lines, const FileIO& fileIO,
                                                  FileSystem* fs = nullptr);

    TextManager& textManager() { return *textManager_; }
    const TextManager& textManager() const { return *textManager_; }
    const FileIO& fileIO() const { return fileIO_; }
    const std::optional<QString>& linkedPath() const { return linkedPath_; }
    const std::optional<QDateTime>& lastModified() const { return lastModified_; }
    bool tempFile() const { return tempFile_; }

    bool hasChange() const;
    void save();
    void saveAs(const QString& path);
    void reloadContent();
    FileChanged checkFileDiskChanged();
    void changeEOL(const EOL& eol);
    void changeEncoding(const FileEncoding& encoding);

    // Whether saves flush to disk (on by default; benchmarks turn it off).
    void setFlushToDisk(bool on) { flushToDisk_ = on; }

private:
    explicit FileService(FileSystem* fs);
    void write();

    FileSystem* fs_;
    std::unique_ptr<TextManager> textManager_;
    FileIO fileIO_;
    std::optional<QString> linkedPath_;
    std::optional<QDateTime> lastModified_;
    bool tempFile_ = false;
    bool flushToDisk_ = true;
};

} // namespace code_editor
