#include "code_editor/src/file/file_reader.h"

#include "code_editor/src/file/code_page.h"
#include "code_editor/src/file/editor_error.h"

#include <cstring>

namespace code_editor {
namespace {

EOL detectEol(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '\r')
            return (i + 1 < n && p[i + 1] == '\n') ? EOL::crlf : EOL::cr;
        if (p[i] == '\n')
            return EOL::lf;
    }
    return EOL::lf;
}

QString failureText(FileEncoding encoding, qsizetype offset)
{
    if (encoding == FileEncoding::utf8)
        return QStringLiteral("invalid UTF-8 sequence at byte %1").arg(offset);
    return QStringLiteral("the bytes cannot be converted from the system code page");
}

// Cuts the bytes into lines and decodes each; nothing when a line fails.
std::optional<std::vector<FileLine>> decodeLinesWith(const QByteArray& bytes, FileEncoding encoding, EOL eol,
                                                     qsizetype* errorOffset)
{
    const FileLine::OwnLineEnd documentEnd = FileLine::OwnLineEnd::document;
    std::vector<FileLine> lines;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    // ~36 bytes per NC block is typical; reserving avoids regrowth.
    lines.reserve(static_cast<std::size_t>(n / 32 + 1));
    qsizetype start = 0;
    auto take = [&](qsizetype end, FileLine::OwnLineEnd own) -> bool {
        std::optional<QString> text;
        qsizetype off = 0;
        if (encoding == FileEncoding::utf8)
            text = decodeUtf8Strict(p + start, end - start, &off);
        else
            text = encoding.decode(p + start, end - start);
        if (!text) {
            if (errorOffset)
                *errorOffset = start + off;
            return false;
        }
        lines.emplace_back(std::move(*text));
        if (own != documentEnd)
            lines.back().setOwnLineEnd(own);
        return true;
    };
    const FileLine::OwnLineEnd lf = eol == EOL::lf ? documentEnd : FileLine::OwnLineEnd::lf;
    const FileLine::OwnLineEnd cr = eol == EOL::cr ? documentEnd : FileLine::OwnLineEnd::cr;
    const FileLine::OwnLineEnd crlf = eol == EOL::crlf ? documentEnd : FileLine::OwnLineEnd::crlf;
    qsizetype i = 0;
    while (i < n) {
        // memchr finds the common LF quickly; a CR may stand before it.
        const void* hit = std::memchr(p + i, '\n', static_cast<std::size_t>(n - i));
        const qsizetype lfAt = hit ? static_cast<const char*>(hit) - p : n;
        const void* crHit = std::memchr(p + i, '\r', static_cast<std::size_t>(lfAt - i));
        if (crHit) {
            const qsizetype crAt = static_cast<const char*>(crHit) - p;
            if (hit && crAt + 1 == lfAt) {
                if (!take(crAt, crlf))
                    return std::nullopt;
                i = start = lfAt + 1;
            } else {
                if (!take(crAt, cr))
                    return std::nullopt;
                i = start = crAt + 1;
            }
            continue;
        }
        if (lfAt == n)
            break;
        if (!take(lfAt, lf))
            return std::nullopt;
        i = start = lfAt + 1;
    }
    if (!take(n, documentEnd))
        return std::nullopt;
    return lines;
}

} // namespace

DecodedText FileReader::decode(const QByteArray& bytes, FileIOState state, bool preferUtf8)
{
    const FileEncoding first = preferUtf8 ? FileEncoding::utf8 : FileEncoding::system;
    const FileEncoding second = preferUtf8 ? FileEncoding::system : FileEncoding::utf8;
    for (const FileEncoding enc : {first, second}) {
        qsizetype off = 0;
        std::optional<QString> text = enc == FileEncoding::utf8
            ? decodeUtf8Strict(bytes.constData(), bytes.size(), &off)
            : enc.decode(bytes);
        if (text) {
            const EOL eol = EOL::test(*text);
            return DecodedText{std::move(*text), FileIO{enc, preferUtf8, state, eol}};
        }
        if (enc == second)
            throw EditorError(QStringLiteral("File decoding failed: ") + failureText(enc, off));
    }
    Q_UNREACHABLE();
}

DecodedLines FileReader::decodeLines(const QByteArray& bytes, FileIOState state, bool preferUtf8)
{
    const FileEncoding first = preferUtf8 ? FileEncoding::utf8 : FileEncoding::system;
    const FileEncoding second = preferUtf8 ? FileEncoding::system : FileEncoding::utf8;
    const EOL eol = detectEol(bytes);
    for (const FileEncoding enc : {first, second}) {
        qsizetype off = 0;
        auto lines = decodeLinesWith(bytes, enc, eol, &off);
        if (lines)
            return DecodedLines{std::move(*lines), FileIO{enc, preferUtf8, state, eol}};
        if (enc == second)
            throw EditorError(QStringLiteral("File decoding failed: ") + failureText(enc, off));
    }
    Q_UNREACHABLE();
}

OpenedFile FileReader::openFile(const QString& path, bool preferUtf8, const FileSystem& fs)
{
    if (!fs.exists(path))
        throw EditorError(QStringLiteral("File doesn't exist at path ") + path);
    const std::optional<FileStatus> status = fs.status(path);
    if (!status)
        throw EditorError(QStringLiteral("File doesn't exist at path ") + path);
    if (status->size > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
    if (!isReadable(*status))
        throw EditorError(QStringLiteral("File is not readable"));
    const FileIOState state = isReadOnly(*status) ? FileIOState::readonly : FileIOState::writable;
    QByteArray bytes = fs.readAll(path);
    // The file may have grown between the status and the read.
    if (bytes.size() > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
    DecodedLines content = decodeLines(bytes, state, preferUtf8);
    return OpenedFile{std::move(content), status->modified};
}

EncodedText FileWriter::encode(QStringView text, FileEncoding encoding)
{
    if (auto bytes = encoding.encode(text))
        return EncodedText{std::move(*bytes), encoding};
    return EncodedText{text.toUtf8(), FileEncoding::utf8};
}

FileEncoding FileWriter::saveFile(const QString& path, QStringView text, FileEncoding encoding, FileSystem& fs,
                                  bool flushToDisk)
{
    if (text.size() > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
    EncodedText encoded = encode(text, encoding);
    fs.writeAll(path, encoded.bytes, flushToDisk);
    return encoded.encoding;
}

} // namespace code_editor
