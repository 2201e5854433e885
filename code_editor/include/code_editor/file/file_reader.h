#pragma once

#include "code_editor/file/file_io.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/file_system.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace code_editor {

// Both limits: 64 Mi bytes read, 64 Mi UTF-16 units written.
inline constexpr qint64 fileSizeLimit = 67'108'864;

struct DecodedText {
    QString text;
    FileIO fileIO;
};

// The decoded file already cut into lines: each line knows its own line end
// when it differs from the detected one, so that a file with mixed line ends
// is written back byte-identical.
struct DecodedLines {
    // The lines in order, in groups of LineStore::blockSize that become the
    // document's blocks as they are (joining them would cost a second copy
    // of the line table at the memory peak). Their texts are slices of
    // shared chunks (text_chunk.h).
    std::vector<std::vector<FileLine>> chunks;
    FileIO fileIO;

    std::size_t lineCount() const
    {
        std::size_t n = 0;
        for (const auto& c : chunks)
            n += c.size();
        return n;
    }
};

struct OpenedFile {
    DecodedLines content;
    QDateTime modified;
};

// Decoding and opening files. Stateless. Failures throw EditorError with the
// fixed messages ("File decoding failed: ...", "File doesn't exist at path
// ...", "File is bigger than the limit", "File is not readable").
class FileReader {
public:
    // Tries UTF-8 then the system code page with preferUtf8, else the other
    // way round; Latin-1 is never tried. The line end is detected on the text.
    static DecodedText decode(const QByteArray& bytes, FileIOState state, bool preferUtf8);
    // decode() and EOL::splitLines in one pass over the bytes, without
    // building the whole text (a line break byte never occurs inside a
    // multi-byte character of the supported encodings).
    static DecodedLines decodeLines(const QByteArray& bytes, FileIOState state, bool preferUtf8);

    // Synchronous: callers run it on a worker.
    static OpenedFile openFile(const QString& path, bool preferUtf8, const FileSystem& fs = localFileSystem());
};

struct EncodedText {
    QByteArray bytes;
    // The encoding actually written: the requested one, or UTF-8 when the
    // text holds a character the requested one cannot represent.
    FileEncoding encoding;
};

class TextManager;

class FileWriter {
public:
    static EncodedText encode(QStringView text, FileEncoding encoding);
    // encode() of document.fileText(eol), encoded in batches straight from
    // the lines into one buffer, without building the text first.
    static EncodedText encodeDocument(const TextManager& document, const EOL& eol, FileEncoding encoding);
    // document.fileText(eol) in `encoding` only (see unencodable_text.h),
    // after the UTF-8 mark when utf8Mark is set and the encoding is UTF-8.
    static FileEncoding saveDocument(const QString& path, const TextManager& document, const EOL& eol,
                                     FileEncoding encoding, FileSystem& fs = localFileSystem(),
                                     bool flushToDisk = true, bool utf8Mark = false);
    // Writes atomically (see FileSystem::writeAll) and returns the encoding
    // actually written. Throws "File is bigger than the limit" for bytes
    // over the read limit, or the system's failure.
    static FileEncoding saveFile(const QString& path, QStringView text, FileEncoding encoding,
                                 FileSystem& fs = localFileSystem(), bool flushToDisk = true);
};

} // namespace code_editor
