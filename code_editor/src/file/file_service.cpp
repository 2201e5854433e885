#include "code_editor/file/file_service.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/text_chunk.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace code_editor {

namespace {

// The none line end ("Unknown") stands for no choice; writing with it would
// join every line to the next. A document always carries a real one: the
// default's.
FileIO withRealEol(FileIO io)
{
    if (io.eol == EOL::none)
        io.eol = FileIO{}.eol;
    return io;
}

// The line end a line is written with.
FileLine::OwnLineEnd effectiveLineEnd(const FileLine& line, const EOL& documentEol)
{
    if (line.ownLineEnd() != FileLine::OwnLineEnd::document)
        return line.ownLineEnd();
    if (documentEol == EOL::lf)
        return FileLine::OwnLineEnd::lf;
    if (documentEol == EOL::cr)
        return FileLine::OwnLineEnd::cr;
    return FileLine::OwnLineEnd::crlf;
}

// Whether `lines` would write the same text as the document: the same
// contents, null lines and line ends, the last line's end aside (none is
// written after it).
bool sameLines(const TextManager& document, const EOL& documentEol, const std::vector<FileLine>& lines,
               const EOL& linesEol)
{
    const int count = document.lineCount();
    if (static_cast<std::size_t>(count) != std::max<std::size_t>(lines.size(), 1))
        return false;
    if (lines.empty())
        return count == 1 && document.line(0).length() == 0 && !document.line(0).isNullLine();
    for (int i = 0; i < count; ++i) {
        const FileLine& have = document.line(i);
        const FileLine& read = lines[static_cast<std::size_t>(i)];
        if (!(have == read))
            return false;
        if (i + 1 < count && effectiveLineEnd(have, documentEol) != effectiveLineEnd(read, linesEol))
            return false;
    }
    return true;
}

} // namespace

FileService::FileService(FileSystem* fs)
    : fs_(fs ? fs : &localFileSystem())
    , textManager_(std::make_unique<TextManager>())
{
}

std::unique_ptr<FileService> FileService::openContentSync(const QByteArray& bytes, std::optional<FileIO> fileIO,
                                                          FileIOState state, bool tempFile,
                                                          std::optional<QString> linkedPath, FileSystem* fs)
{
    const FileIO given = fileIO.value_or(FileIO{});
    // Of the given FileIO only the preference counts; the rest comes from
    // the bytes. Decoding first means no service exists when it fails.
    DecodedLines decoded = FileReader::decodeLines(bytes, state, given.favUtf8);
    std::unique_ptr<FileService> service(new FileService(fs));
    service->tempFile_ = tempFile;
    service->fileIO_ = decoded.fileIO;
    service->textManager_->loadLines(std::move(decoded.chunks));
    service->textManager_->resetHistory();
    service->textManager_->resetTextChange();
    if (linkedPath) {
        service->linkedPath_ = linkedPath;
        if (const auto status = service->fs_->status(*linkedPath))
            service->lastModified_ = status->modified;
    }
    return service;
}

std::unique_ptr<FileService> FileService::newFile(const FileIO& fileIO, FileSystem* fs)
{
    std::unique_ptr<FileService> service(new FileService(fs));
    service->fileIO_ = withRealEol(fileIO);
    service->textManager_->insert(Position(0, 0), QString());
    service->textManager_->resetHistory();
    service->textManager_->resetTextChange();
    return service;
}

std::unique_ptr<FileService> FileService::fromLines(const std::vector<FileLine>& lines, const FileIO& fileIO,
                                                    FileSystem* fs)
{
    std::unique_ptr<FileService> service(new FileService(fs));
    service->fileIO_ = withRealEol(fileIO);
    service->textManager_->setAllFileLines(lines, true);
    service->textManager_->resetHistory();
    service->textManager_->resetTextChange();
    return service;
}

bool FileService::hasChange() const
{
    return textManager_->changed() || (!linkedPath_ && textManager_->isNotEmpty());
}

void FileService::save()
{
    if (!linkedPath_)
        throw EditorError(QStringLiteral("No path set for save"));
    write();
}

void FileService::saveAs(const QString& path)
{
    FileIOState state = FileIOState::writable;
    if (const auto status = fs_->status(path))
        state = isReadOnly(*status) ? FileIOState::readonly : FileIOState::writable;
    fileIO_ = fileIO_.copyWith(std::nullopt, std::nullopt, state);
    linkedPath_ = path;
    write();
}

void FileService::write()
{
    try {
        FileWriter::saveDocument(*linkedPath_, *textManager_, withRealEol(fileIO_).eol, fileIO_.encoding, *fs_,
                                 flushToDisk_, fileIO_.utf8Mark);
        if (const auto status = fs_->status(*linkedPath_))
            lastModified_ = status->modified;
        textManager_->resetTextChange();
    } catch (const EditorError& e) {
        qDebug().noquote() << QStringLiteral("Error while saving: ") + e.message();
        throw;
    }
}

void FileService::reloadContent()
{
    if (!linkedPath_)
        throw EditorError(QStringLiteral("This file service doesn't have a path"));
    OpenedFile opened = FileReader::openFile(*linkedPath_, fileIO_.favUtf8, *fs_);
    std::vector<FileLine> lines;
    reserveAdvised(lines, opened.content.lineCount());
    for (auto& chunk : opened.content.chunks) {
        std::move(chunk.begin(), chunk.end(), std::back_inserter(lines));
        std::vector<FileLine>().swap(chunk);
    }
    const EOL documentEol = withRealEol(fileIO_).eol;
    lastModified_ = opened.modified;
    // A file that reads as the document already is (the disk check found
    // only a new time) adds no undo step: the tab is simply in step with
    // the file again. Its lines keep their line ends, which are relative to
    // the document's line end, so that one stays too.
    if (sameLines(*textManager_, documentEol, lines, withRealEol(opened.content.fileIO).eol)) {
        fileIO_ = opened.content.fileIO.copyWith(std::nullopt, fileIO_.eol);
    } else {
        fileIO_ = opened.content.fileIO;
        // The lines keep the line ends they have in the file, so that an
        // unchanged file saves byte-identical. One undo step takes the
        // reload back, so the edits it replaced are never lost for good.
        TextManager::ReplaceLinesOptions options;
        options.keepLineEnds = true;
        options.directNotify = true;
        textManager_->replaceLines(0, std::max(0, textManager_->lineCount() - 1), std::move(lines), options);
    }
    textManager_->resetTextChange();
}

FileChanged FileService::checkFileDiskChanged()
{
    if (!linkedPath_)
        return FileChanged::unchanged;
    if (const auto status = fs_->status(*linkedPath_)) {
        if (!lastModified_ || *lastModified_ != status->modified) {
            lastModified_ = status->modified;
            textManager_->forceTextChange();
            return FileChanged::changed;
        }
        return FileChanged::unchanged;
    }
    linkedPath_.reset();
    lastModified_.reset();
    textManager_->forceTextChange();
    return FileChanged::notExistAnymore;
}

void FileService::changeEOL(const EOL& eol)
{
    // "Unknown" chooses nothing: the document keeps its line end.
    fileIO_ = fileIO_.copyWith(std::nullopt, eol == EOL::none ? fileIO_.eol : eol);
    textManager_->normalizeLineEnds();
    textManager_->forceTextChange();
}

void FileService::changeEncoding(const FileEncoding& encoding)
{
    fileIO_ = fileIO_.copyWith(encoding);
    textManager_->forceTextChange();
}

} // namespace code_editor
