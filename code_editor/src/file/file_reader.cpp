#include "code_editor/src/file/file_reader.h"

#include "code_editor/src/file/code_page.h"
#include "code_editor/src/file/editor_error.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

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

// Cuts bytes [begin, n) into lines and decodes each; false when a line
// fails. A chunk that is not the last ends right after a line feed, and the
// empty piece after it belongs to the next chunk.
bool decodeChunk(const char* p, qsizetype begin, qsizetype n, bool last, FileEncoding encoding, EOL eol,
                 std::vector<FileLine>& lines, qsizetype* errorOffset)
{
    const FileLine::OwnLineEnd documentEnd = FileLine::OwnLineEnd::document;
    // ~36 bytes per NC block is typical; reserving avoids regrowth.
    lines.reserve(static_cast<std::size_t>((n - begin) / 32 + 1));
    qsizetype start = begin;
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
    qsizetype i = begin;
    while (i < n) {
        // memchr finds the common LF quickly; a CR may stand before it.
        const void* hit = std::memchr(p + i, '\n', static_cast<std::size_t>(n - i));
        const qsizetype lfAt = hit ? static_cast<const char*>(hit) - p : n;
        const void* crHit = std::memchr(p + i, '\r', static_cast<std::size_t>(lfAt - i));
        if (crHit) {
            const qsizetype crAt = static_cast<const char*>(crHit) - p;
            if (hit && crAt + 1 == lfAt) {
                if (!take(crAt, crlf))
                    return false;
                i = start = lfAt + 1;
            } else {
                if (!take(crAt, cr))
                    return false;
                i = start = crAt + 1;
            }
            continue;
        }
        if (lfAt == n)
            break;
        if (!take(lfAt, lf))
            return false;
        i = start = lfAt + 1;
    }
    if (last && !take(n, documentEnd))
        return false;
    return true;
}

// Decodes in parallel chunks split after line feeds: per-line allocation
// dominates opening, and each worker thread allocates from its own arena.
std::optional<std::vector<std::vector<FileLine>>> decodeLinesWith(const QByteArray& bytes, FileEncoding encoding, EOL eol,
                                                     qsizetype* errorOffset)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    constexpr qsizetype minChunk = 4 * 1024 * 1024;
    const int workers = static_cast<int>(std::clamp<qsizetype>(
        std::min<qsizetype>(std::thread::hardware_concurrency(), n / minChunk), 1, 8));
    std::vector<qsizetype> bounds{0};
    for (int w = 1; w < workers; ++w) {
        const qsizetype nominal = std::max(bounds.back(), n * w / workers);
        const void* lf = std::memchr(p + nominal, '\n', static_cast<std::size_t>(n - nominal));
        if (!lf)
            break;
        bounds.push_back(static_cast<const char*>(lf) - p + 1);
    }
    bounds.push_back(n);
    const int chunks = static_cast<int>(bounds.size()) - 1;
    std::vector<std::vector<FileLine>> parts(chunks);
    std::vector<char> ok(chunks, 0);
    std::vector<qsizetype> offsets(chunks, 0);
    auto run = [&](int c) {
        ok[c] = decodeChunk(p, bounds[c], bounds[c + 1], c == chunks - 1, encoding, eol, parts[c], &offsets[c]);
    };
    std::vector<std::thread> threads;
    for (int c = 1; c < chunks; ++c)
        threads.emplace_back(run, c);
    run(0);
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < chunks; ++c) {
        if (!ok[c]) {
            if (errorOffset)
                *errorOffset = offsets[c];
            return std::nullopt;
        }
    }
    for (auto& part : parts)
        part.shrink_to_fit();
    return parts;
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
