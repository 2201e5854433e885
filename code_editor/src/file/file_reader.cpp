#include "code_editor/file/file_reader.h"

#include "code_editor/src/file/code_page.h"
#include "code_editor/src/file/side_by_side.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_manager.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/file/unencodable_text.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Index just after the first line break at or after `from` (CR LF counts
// as one), or n.
qsizetype afterLineBreak(const char* p, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < n; ++i) {
        if (p[i] == '\n')
            return i + 1;
        if (p[i] == '\r')
            return (i + 1 < n && p[i + 1] == '\n') ? i + 2 : i + 1;
    }
    return n;
}

// The bytes decoded into one new string. The built-in decoders write into a
// buffer advised for huge pages; another code page (the Windows ANSI one, a
// test's) gives its own string.
std::optional<QString> decodePiece(FileEncoding encoding, const char* p, qsizetype n, qsizetype* errorOffset)
{
    const bool builtInSystem =
        encoding == FileEncoding::system && dynamic_cast<const Windows1252CodePage*>(&systemCodePage()) != nullptr;
    if (!(encoding == FileEncoding::utf8) && !(encoding == FileEncoding::latin1) && !builtInSystem)
        return encoding.decode(p, n);
    QString chunk = allocateChunk(n);
    char16_t* out = chunk.data_ptr().data();
    if (encoding == FileEncoding::utf8) {
        const std::optional<qsizetype> units = decodeUtf8Into(p, n, out, errorOffset);
        if (!units)
            return std::nullopt;
        chunk.truncate(*units);
    } else if (builtInSystem) {
        Windows1252CodePage::decodeInto(p, n, out);
    } else {
        decodeLatin1Into(p, n, out);
    }
    return chunk;
}

// Decoded input of ~this many bytes makes one shared chunk (4 MiB of UTF-16):
// small enough that a line copy kept somewhere pins little, large enough to
// hold whole huge pages.
constexpr qsizetype pieceBytes = 2 * 1024 * 1024;

// Decodes bytes [begin, end) piece by piece, each piece into one chunk whose
// lines are slices of it (see text_chunk.h), and appends them to `blocks` in
// groups of LineStore::blockSize. A range that is not the last ends right
// after a line break, and the empty text after that break belongs to the next
// range. False when the bytes do not decode; *errorOffset then says where.
bool decodeRange(const char* p, qsizetype begin, qsizetype end, bool last, FileEncoding encoding, EOL eol,
                 std::vector<std::vector<FileLine>>& blocks, qsizetype* errorOffset)
{
    using OwnLineEnd = FileLine::OwnLineEnd;
    const OwnLineEnd lf = eol == EOL::lf ? OwnLineEnd::document : OwnLineEnd::lf;
    const OwnLineEnd cr = eol == EOL::cr ? OwnLineEnd::document : OwnLineEnd::cr;
    const OwnLineEnd crlf = eol == EOL::crlf ? OwnLineEnd::document : OwnLineEnd::crlf;
    blocks.reserve(static_cast<std::size_t>((end - begin) / (36 * LineStore::blockSize) + 2));
    auto push = [&](QString&& content, OwnLineEnd own) {
        if (blocks.empty() || static_cast<int>(blocks.back().size()) == LineStore::blockSize) {
            blocks.emplace_back();
            blocks.back().reserve(LineStore::blockSize);
        }
        FileLine& line = blocks.back().emplace_back(std::move(content));
        if (own != OwnLineEnd::document)
            line.setOwnLineEnd(own);
    };
    qsizetype a = begin;
    while (a < end || (last && a == end)) {
        const qsizetype b = a + pieceBytes >= end ? end : afterLineBreak(p, a + pieceBytes, end);
        const bool finalPiece = last && b == end;
        qsizetype off = 0;
        std::optional<QString> decoded = decodePiece(encoding, p + a, b - a, &off);
        if (!decoded) {
            if (errorOffset)
                *errorOffset = a + off;
            return false;
        }
        QString& chunk = *decoded;
        // Declared after the chunk: its counts go back while the chunk is held.
        SliceCounts counts;
        const qsizetype n = chunk.size();
        if (n > 0 && (!chunk.data_ptr().d_ptr() || chunk.data_ptr().needsDetach()))
            chunk = QString(chunk.constData(), n); // raw or shared data from a decoder: own it
        // Raw access: the chunk is ours alone until the first slice, and the
        // units written are those no slice covers.
        char16_t* u = n > 0 ? chunk.data_ptr().data() : nullptr;
        qsizetype start = 0;
        while (start < n) {
            const qsizetype at = findLineBreak(u, start, n);
            if (at == n)
                break;
            OwnLineEnd own;
            qsizetype next;
            if (u[at] == u'\r') {
                const bool pair = at + 1 < n && u[at + 1] == u'\n';
                own = pair ? crlf : cr;
                next = pair ? at + 2 : at + 1;
            } else {
                own = lf;
                next = at + 1;
            }
            u[at] = u'\0';
            push(sliceChunk(chunk, start, at - start, &counts), own);
            start = next;
        }
        if (finalPiece) {
            // The text after the last line break (possibly empty) is the last
            // line; the terminator goes after the decoded units.
            if (start < n)
                chunk.data_ptr().data()[n] = u'\0';
            push(start < n ? sliceChunk(chunk, start, n - start, &counts) : QString(), OwnLineEnd::document);
            break;
        }
        a = b;
    }
    return true;
}

// Index of the first CR or LF in bytes [from, to), or `to`; *high says
// whether a byte of 0x80 or more comes before it.
qsizetype findByteLineBreak(const char* p, qsizetype from, qsizetype to, bool* high)
{
    qsizetype i = from;
    unsigned any = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= to; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        const auto hi = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (breaks != 0) {
            const int at = __builtin_ctz(breaks);
            *high = (any | (hi & ((1u << at) - 1))) != 0;
            return i + at;
        }
        any |= hi;
    }
#endif
    for (; i < to; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '\n' || c == '\r')
            break;
        any |= c & 0x80u;
    }
    *high = any != 0;
    return i;
}

// Whether a byte of 0x80-0x9F occurs: there Windows-1252 differs from Latin-1.
bool hasC1Byte(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 && c < 0xA0)
            return true;
    }
    return false;
}

// Whether decodeRangeNarrow handles `encoding`: one whose lines of plain
// bytes are their own Latin-1 text.
bool decodesNarrow(FileEncoding encoding)
{
    return encoding == FileEncoding::utf8 || encoding == FileEncoding::latin1
        || (encoding == FileEncoding::system && dynamic_cast<const Windows1252CodePage*>(&systemCodePage()) != nullptr);
}

// decodeRange for the encodings of decodesNarrow, straight from the file's
// bytes into lines: a line whose bytes read the same as Latin-1 (ASCII in
// UTF-8, no 0x80-0x9F in Windows-1252, any in Latin-1) is a narrow slice of
// `bytes` itself, with no copy and no decoding; only the other lines are
// decoded, into shared UTF-16 chunks.
bool decodeRangeNarrow(const QByteArray& bytes, qsizetype begin, qsizetype end, bool last, FileEncoding encoding,
                       EOL eol, std::vector<std::vector<FileLine>>& blocks, qsizetype* errorOffset)
{
    using OwnLineEnd = FileLine::OwnLineEnd;
    const OwnLineEnd lf = eol == EOL::lf ? OwnLineEnd::document : OwnLineEnd::lf;
    const OwnLineEnd cr = eol == EOL::cr ? OwnLineEnd::document : OwnLineEnd::cr;
    const OwnLineEnd crlf = eol == EOL::crlf ? OwnLineEnd::document : OwnLineEnd::crlf;
    const bool utf8 = encoding == FileEncoding::utf8;
    const bool latin1 = encoding == FileEncoding::latin1;
    const char* p = bytes.constData();
    blocks.reserve(static_cast<std::size_t>((end - begin) / (36 * LineStore::blockSize) + 2));
    ChunkWriter writer;
    // The bytes are shared by every reader thread: one count per line of
    // them would be an atomic word that all of them write (see SliceCounts).
    // `bytes` outlives these counts.
    SliceCounts counts;
    std::vector<char16_t> wide;
    // One line [s, e) of the file; false when it does not decode.
    auto push = [&](qsizetype s, qsizetype e, bool high, OwnLineEnd own) {
        if (blocks.empty() || static_cast<int>(blocks.back().size()) == LineStore::blockSize) {
            blocks.emplace_back();
            blocks.back().reserve(LineStore::blockSize);
        }
        FileLine* line = nullptr;
        if (e == s) {
            line = &blocks.back().emplace_back();
        } else if (!high || latin1 || (!utf8 && !hasC1Byte(p + s, e - s))) {
            line = &blocks.back().emplace_back(FileLine::fromLatin1(sliceBytes(bytes, s, e - s, &counts)));
        } else {
            wide.resize(static_cast<std::size_t>(e - s));
            qsizetype units = e - s;
            if (utf8) {
                qsizetype off = 0;
                const std::optional<qsizetype> n = decodeUtf8Into(p + s, e - s, wide.data(), &off);
                if (!n) {
                    if (errorOffset)
                        *errorOffset = s + off;
                    return false;
                }
                units = *n;
            } else {
                Windows1252CodePage::decodeInto(p + s, e - s, wide.data());
            }
            line = &blocks.back().emplace_back(writer.add(QStringView(wide.data(), units)));
        }
        if (own != OwnLineEnd::document)
            line->setOwnLineEnd(own);
        return true;
    };
    qsizetype a = begin;
    for (;;) {
        bool high = false;
        const qsizetype at = findByteLineBreak(p, a, end, &high);
        if (at == end) {
            // A range that is not the last ends right after a line break;
            // the text after the last one (possibly empty) is the last line.
            assert(last || a == end);
            return !last || push(a, end, high, OwnLineEnd::document);
        }
        OwnLineEnd own = lf;
        qsizetype next = at + 1;
        if (p[at] == '\r') {
            const bool pair = at + 1 < end && p[at + 1] == '\n';
            own = pair ? crlf : cr;
            next = pair ? at + 2 : at + 1;
        }
        if (!push(a, at, high, own))
            return false;
        a = next;
    }
}

// Decodes pieces of about pieceBytes, cut after line breaks, on several
// threads that each take the next piece still to do: on a loaded machine a
// thread that gets little CPU holds up one piece, not an eighth of the file.
// Each piece makes its own chunk and blocks, so the pieces join in order
// without copying any line.
std::optional<std::vector<std::vector<FileLine>>> decodeLinesWith(const QByteArray& bytes, FileEncoding encoding,
                                                                  EOL eol, qsizetype* errorOffset, qsizetype start)
{
    // Narrow lines are slices of the bytes, which must then own their
    // storage (not wrap raw data); sharing them is fine, nothing is written.
    const bool narrow = decodesNarrow(encoding);
    QByteArray owned = bytes;
    if (narrow && !owned.isEmpty() && !owned.data_ptr().d_ptr())
        owned = QByteArray(bytes.constData(), bytes.size());
    const char* p = owned.constData();
    const qsizetype n = owned.size();
    std::vector<qsizetype> bounds{start};
    for (qsizetype at = start + pieceBytes; at < n;) {
        const qsizetype cut = afterLineBreak(p, std::max(bounds.back(), at), n);
        if (cut >= n)
            break;
        bounds.push_back(cut);
        at = cut + pieceBytes;
    }
    bounds.push_back(n);
    const int ranges = static_cast<int>(bounds.size()) - 1;
    std::vector<std::vector<std::vector<FileLine>>> parts(ranges);
    std::vector<char> ok(ranges, 0);
    std::vector<qsizetype> offsets(ranges, 0);
    // Pieces after the first failing one need not be decoded: the error
    // reported is the first in the file, and every piece before it is done.
    std::atomic<int> firstFailure{ranges};
    runSideBySide(ranges, fileWorkThreads(), [&](int r) {
        if (r > firstFailure.load(std::memory_order_relaxed))
            return;
        ok[r] = narrow ? decodeRangeNarrow(owned, bounds[r], bounds[r + 1], r == ranges - 1, encoding, eol, parts[r],
                                           &offsets[r])
                       : decodeRange(p, bounds[r], bounds[r + 1], r == ranges - 1, encoding, eol, parts[r],
                                     &offsets[r]);
        if (!ok[r]) {
            int seen = firstFailure.load();
            while (r < seen && !firstFailure.compare_exchange_weak(seen, r)) {
            }
        }
    });
    if (const int failed = firstFailure.load(); failed < ranges) {
        if (errorOffset)
            *errorOffset = offsets[failed];
        return std::nullopt;
    }
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<std::vector<FileLine>> blocks;
    blocks.reserve(total);
    for (auto& part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(blocks));
    return blocks;
}

} // namespace

namespace {

// A file that starts with the UTF-8 byte-order mark says what it is: it is
// tried as UTF-8 first whatever the preference (read as the code page it
// would show "ï»¿" and mojibake, and a save would encode that twice).
bool hasUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

constexpr qsizetype utf8MarkBytes = 3;

} // namespace

DecodedText FileReader::decode(const QByteArray& bytes, FileIOState state, bool preferUtf8)
{
    const bool utf8First = preferUtf8 || hasUtf8Bom(bytes);
    const FileEncoding first = utf8First ? FileEncoding::utf8 : FileEncoding::system;
    const FileEncoding second = utf8First ? FileEncoding::system : FileEncoding::utf8;
    for (const FileEncoding enc : {first, second}) {
        qsizetype off = 0;
        std::optional<QString> text = enc == FileEncoding::utf8
            ? decodeUtf8Strict(bytes.constData(), bytes.size(), &off)
            : enc.decode(bytes);
        if (text) {
            // Read as UTF-8, the mark is the file's, not the text's.
            const bool mark = enc == FileEncoding::utf8 && hasUtf8Bom(bytes);
            if (mark)
                text->remove(0, 1);
            const EOL eol = EOL::test(*text);
            return DecodedText{std::move(*text), FileIO{enc, preferUtf8, state, eol, mark}};
        }
        if (enc == second)
            throw EditorError(QStringLiteral("File decoding failed: ") + failureText(enc, off));
    }
    Q_UNREACHABLE();
}

DecodedLines FileReader::decodeLines(const QByteArray& bytes, FileIOState state, bool preferUtf8)
{
    const bool utf8First = preferUtf8 || hasUtf8Bom(bytes);
    const FileEncoding first = utf8First ? FileEncoding::utf8 : FileEncoding::system;
    const FileEncoding second = utf8First ? FileEncoding::system : FileEncoding::utf8;
    const EOL eol = detectEol(bytes);
    for (const FileEncoding enc : {first, second}) {
        qsizetype off = 0;
        // Read as UTF-8, the mark is the file's, not the first line's.
        const bool mark = enc == FileEncoding::utf8 && hasUtf8Bom(bytes);
        auto lines = decodeLinesWith(bytes, enc, eol, &off, mark ? utf8MarkBytes : 0);
        if (lines)
            return DecodedLines{std::move(*lines), FileIO{enc, preferUtf8, state, eol, mark}};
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

namespace {

constexpr qsizetype saveBatchUnits = 256 * 1024;

// The bytes of `document` in `encoding`, or nothing when a character has no
// form in it. One-byte encodings of our own write straight into a buffer of
// the final size; other encoders convert batch by batch.
std::optional<QByteArray> encodeBatches(const TextManager& document, const EOL& eol, FileEncoding encoding,
                                        qsizetype units, bool lossyUtf8, QByteArrayView prefix = {})
{
    const bool builtInSystem =
        encoding == FileEncoding::system && dynamic_cast<const Windows1252CodePage*>(&systemCodePage()) != nullptr;
    const bool oneByte = !lossyUtf8 && (builtInSystem || encoding == FileEncoding::latin1);
    QByteArray out;
    bool ok = true;
    if (oneByte) {
        out = QByteArray(units, Qt::Uninitialized);
        adviseHugePages(out.data(), static_cast<std::size_t>(out.size()));
        char* at = out.data();
        document.fileTextBatches(eol, saveBatchUnits, [&](QStringView batch) {
            if (!ok)
                return;
            if (builtInSystem) {
                ok = Windows1252CodePage::encodeInto(batch, at);
            } else {
                char16_t any = 0;
                const char16_t* in = batch.utf16();
                for (qsizetype i = 0; i < batch.size(); ++i) {
                    any |= in[i] & 0xFF00;
                    at[i] = char(in[i]);
                }
                ok = any == 0;
            }
            at += batch.size();
        });
    } else {
        out.reserve(prefix.size() + units + units / 8);
        out += prefix;
        document.fileTextBatches(eol, saveBatchUnits, [&](QStringView batch) {
            if (!ok)
                return;
            if (lossyUtf8) {
                out += batch.toUtf8();
            } else if (std::optional<QByteArray> bytes = encoding.encode(batch)) {
                out += *bytes;
            } else {
                ok = false;
            }
        });
    }
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

EncodedText FileWriter::encodeDocument(const TextManager& document, const EOL& eol, FileEncoding encoding)
{
    const qsizetype units = document.fileTextLength(eol);
    if (std::optional<QByteArray> bytes = encodeBatches(document, eol, encoding, units, false))
        return EncodedText{std::move(*bytes), encoding};
    return EncodedText{*encodeBatches(document, eol, FileEncoding::utf8, units, true), FileEncoding::utf8};
}

std::optional<int> firstUnencodableLine(const TextManager& document, FileEncoding encoding)
{
    // UTF-8 writes everything (see saveDocument). The whole text is tried
    // at once first, as a save does; only a failure looks line by line.
    if (encoding == FileEncoding::utf8)
        return std::nullopt;
    if (encodeBatches(document, EOL::lf, encoding, document.fileTextLength(EOL::lf), false))
        return std::nullopt;
    const int count = document.lineCount();
    for (int i = 0; i < count; ++i) {
        const LineReader& line = document.line(i);
        if (!line.isNullLine() && !encoding.encode(line.content()))
            return i;
    }
    return std::nullopt;
}

namespace {

// The read limit counts bytes, so the write limit does too: a file written
// above it could not be opened again.
void checkWrittenSize(const QByteArray& bytes)
{
    if (bytes.size() > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
}

} // namespace

FileEncoding FileWriter::saveDocument(const QString& path, const TextManager& document, const EOL& eol,
                                      FileEncoding encoding, FileSystem& fs, bool flushToDisk, bool utf8Mark)
{
    // More units than the limit always make more bytes: refused before the
    // cost of encoding.
    if (document.fileTextLength(eol) > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
    const qsizetype units = document.fileTextLength(eol);
    // Only UTF-8 has the mark; another encoding writes the text alone.
    const QByteArrayView mark = utf8Mark && encoding == FileEncoding::utf8 ? QByteArrayView("\xEF\xBB\xBF")
                                                                          : QByteArrayView();
    std::optional<QByteArray> bytes = encodeBatches(document, eol, encoding, units, false, mark);
    if (!bytes) {
        // UTF-8 fails only on a lone surrogate half, which no encoding can
        // write; it goes out replaced, as the UTF-8 conversion does.
        if (!(encoding == FileEncoding::utf8)) {
            const std::optional<int> line = firstUnencodableLine(document, encoding);
            throw UnencodableTextError(line.value_or(0), encoding.label());
        }
        bytes = encodeBatches(document, eol, FileEncoding::utf8, units, true, mark);
    }
    checkWrittenSize(*bytes);
    fs.writeAll(path, *bytes, flushToDisk);
    return encoding;
}

FileEncoding FileWriter::saveFile(const QString& path, QStringView text, FileEncoding encoding, FileSystem& fs,
                                  bool flushToDisk)
{
    if (text.size() > fileSizeLimit)
        throw EditorError(QStringLiteral("File is bigger than the limit"));
    EncodedText encoded = encode(text, encoding);
    checkWrittenSize(encoded.bytes);
    fs.writeAll(path, encoded.bytes, flushToDisk);
    return encoded.encoding;
}

} // namespace code_editor
