#include "veltra_edit/features/exportnc/export_conversion.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "gtools/gcode_formatter.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veltra_edit::exportnc {

using code_editor::EditorError;
using code_editor::FileEncoding;
using code_editor::FileLine;
using gtools::GCodeFormatter;
using veltra_edit::settings::exportnc::ExtensionType;

namespace {

// A check of the cancel flag, and the progress when permille is not -1.
void _step(ExportProgress *progress, int permille) {
    if (!progress) return;
    if (progress->cancelled.load(std::memory_order_relaxed)) throw ExportCancelled();
    if (permille >= 0) progress->permille.store(permille, std::memory_order_relaxed);
}

// One slice of the program's lines [from, to), converted into its own
// stretch of the result's storage, which starts at `out` and has room for
// the slice's lines as they came (no step lengthens a line).
struct _Slice {
    std::size_t from = 0, to = 0;
    QChar *out = nullptr;
    qsizetype length = 0;  // characters written from `out`
    std::vector<int> sources;
};

// The first touch of the result's fresh storage (some 128 MB for a 64 MiB
// program) was most of the conversion's time: a page fault every 4 KiB.
// Where the system offers large pages on request, asking for them made the
// conversion of the benchmark's program 30-45 % faster.
void _preferHugePages(void *data, qsizetype bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(huge - 1);
    // Only advice: where it is refused the pages are ordinary ones.
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

constexpr std::size_t _checkEvery = 16384;  // lines between two looks at the cancel flag

// The steps of the export for each line, in one walk: the editor comment,
// the comments (description lines kept), machine formatting and the empty
// lines, as removeEditorCommentLines, removeCommentLines and machineLines
// of the formatter make them one after the other. Every step looks at one
// line alone, so slices run side by side and join into the same text.
void _convertSlice(_Slice &slice, const std::vector<FileLine> &lines, const MachineConfig &machine,
                   QStringView eol, ExportProgress *progress, bool reportsProgress, std::size_t total) {
    namespace rules = gtools::lineRules;
    const gtools::MachineFormatCfg cfg{.preserveSpaceInComment = true,
                                               .preserveSpaceBeforeComment = true,
                                               .removeTrailingDot = false,
                                               .removeLeadingZero = false,
                                               .removeEmptyLine = machine.exportRemoveEmptyLine};
    QVarLengthArray<QChar, 256> scratch;
    QChar *out = slice.out;
    for (std::size_t i = slice.from; i < slice.to; ++i) {
        if ((i - slice.from) % _checkEvery == 0)
            _step(progress, reportsProgress ? 100 + int(550 * (i - slice.from) / std::max<std::size_t>(total, 1)) : -1);
        const FileLine &line = lines[i];
        // Filler lines only align documents on screen; the steps would turn
        // them into empty lines of the program.
        if (line.isNullLine()) continue;
        QStringView t = line.content();
        // A byte-order mark before the first line says how the file was
        // encoded; it is no character of the program (and Latin-1 or a
        // serial line cannot even carry it).
        if (i == 0 && t.startsWith(QChar(0xFEFF))) t = t.sliced(1);
        if (const qsizetype cut = rules::editorCommentStart(t); cut >= 0) {
            if (cut == 0 || rules::isBlank(t.first(cut))) continue;
            t = t.first(cut);
        }
        QChar *const lineStart = out;
        if (!slice.sources.empty()) out = std::copy(eol.begin(), eol.end(), out);
        if (machine.exportFormat) {
            if (machine.exportRemoveComments && !rules::isProgramHeader(t)) {
                if (scratch.size() < t.size()) scratch.resize(t.size());
                const QStringView kept(scratch.data(), rules::removeComment(t, scratch.data()) - scratch.data());
                if (!t.isEmpty() && rules::isBlank(kept)) {
                    out = lineStart;
                    continue;
                }
                t = kept;
            }
            QChar *const textStart = out;
            out = rules::machine(t, cfg, out);
            if (cfg.removeEmptyLine && rules::isBlank(QStringView(textStart, out - textStart))) {
                out = lineStart;
                continue;
            }
        } else {
            out = std::copy(t.begin(), t.end(), out);
        }
        slice.sources.push_back(int(i));
    }
    slice.length = out - slice.out;
}

}  // namespace

ExportedText exportText(std::vector<FileLine> lines, const MachineConfig &machine, ExportProgress *progress) {
    _step(progress, 20);
    // Null lines read as empty, never as START.
    std::size_t first = 0;
    if (const int start = GCodeFormatter::lastStartLine(lines); start >= 0) first = std::size_t(start) + 1;
    _step(progress, 100);

    const QString eol = machine.exportedEol().sequence();
    const std::size_t count = lines.size() - first;
    const std::size_t threads = std::clamp<std::size_t>(count / 20000, 1, std::max(1, QThread::idealThreadCount()));
    // Each slice writes into its own stretch of the result, as long as its
    // lines with a line end each; the stretches are closed up afterwards.
    std::vector<_Slice> slices(threads);
    qsizetype room = 0;
    std::vector<qsizetype> offsets(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        _Slice &slice = slices[t];
        slice.from = first + count * t / threads;
        slice.to = first + count * (t + 1) / threads;
        offsets[t] = room;
        for (std::size_t i = slice.from; i < slice.to; ++i) room += lines[i].length() + eol.size();
        slice.sources.reserve(slice.to - slice.from);
    }
    ExportedText out;
    out.text = QString(room, Qt::Uninitialized);
    _preferHugePages(out.text.data(), room * qsizetype(sizeof(QChar)));
    for (std::size_t t = 0; t < threads; ++t) slices[t].out = out.text.data() + offsets[t];

    std::vector<std::exception_ptr> failures(threads);
    const auto convert = [&](std::size_t t) {
        try {
            _convertSlice(slices[t], lines, machine, eol, progress, t == 0, slices[0].to - slices[0].from);
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    {
        std::vector<std::thread> running;
        for (std::size_t t = 1; t < threads; ++t) running.emplace_back(convert, t);
        convert(0);
        for (std::thread &r : running) r.join();
    }
    for (const std::exception_ptr &f : failures)
        if (f) std::rethrow_exception(f);
    lines = {};
    _step(progress, 650);

    std::size_t lineCount = 0;
    for (const _Slice &slice : slices) lineCount += slice.sources.size();
    out.sourceLines.reserve(lineCount);
    QChar *end = out.text.data();
    for (const _Slice &slice : slices) {
        if (slice.sources.empty()) continue;
        if (!out.sourceLines.empty()) end = std::copy(eol.begin(), eol.end(), end);
        // Never past the stretch's start (the text before it is no longer
        // than its room), but it may overlap it.
        std::memmove(static_cast<void *>(end), slice.out, std::size_t(slice.length) * sizeof(QChar));
        end += slice.length;
        out.sourceLines.insert(out.sourceLines.end(), slice.sources.begin(), slice.sources.end());
    }
    out.text.truncate(end - out.text.constData());
    // The editor writes no more characters than it can read back.
    if (out.text.size() > code_editor::fileSizeLimit) throw EditorError(QStringLiteral("File is bigger than the limit"));
    _step(progress, 750);
    return out;
}

namespace {

// The text encoded in pieces side by side (0.5 s on one thread for a 64 MiB
// program under load). Pieces end after a line end: no encoding carries a
// state over one, nor is a line end ever half of a surrogate pair.
std::optional<QByteArray> _encodeInPieces(QStringView text, FileEncoding encoding) {
    constexpr qsizetype minPiece = 1 << 20;
    const qsizetype pieces = std::clamp<qsizetype>(text.size() / minPiece, 1, std::max(1, QThread::idealThreadCount()));
    if (pieces == 1) return encoding.encode(text);
    std::vector<qsizetype> bounds{0};
    for (qsizetype p = 1; p < pieces; ++p) {
        qsizetype b = std::max(bounds.back(), text.size() * p / pieces);
        while (b < text.size() && text[b] != QLatin1Char('\n') && text[b] != QLatin1Char('\r')) ++b;
        while (b < text.size() && (text[b] == QLatin1Char('\n') || text[b] == QLatin1Char('\r'))) ++b;
        bounds.push_back(b);
    }
    bounds.push_back(text.size());
    std::vector<std::optional<QByteArray>> encoded(bounds.size() - 1);
    const auto encode = [&](std::size_t p) { encoded[p] = encoding.encode(text.sliced(bounds[p], bounds[p + 1] - bounds[p])); };
    {
        std::vector<std::thread> running;
        for (std::size_t p = 1; p < encoded.size(); ++p) running.emplace_back(encode, p);
        encode(0);
        for (std::thread &r : running) r.join();
    }
    qsizetype size = 0;
    for (const std::optional<QByteArray> &piece : encoded) {
        if (!piece) return std::nullopt;
        size += piece->size();
    }
    QByteArray out;
    out.resize(size);
    _preferHugePages(out.data(), size);
    char *to = out.data();
    for (const std::optional<QByteArray> &piece : encoded) to = std::copy(piece->begin(), piece->end(), to);
    return out;
}

}  // namespace

EncodedExport encodeExport(const ExportedText &text, FileEncoding encoding) {
    if (std::optional<QByteArray> bytes = _encodeInPieces(text.text, encoding))
        return {std::move(*bytes), std::nullopt};
    // Rare: found line by line only after the whole text failed.
    qsizetype from = 0;
    for (std::size_t line = 0;; ++line) {
        qsizetype end = from;
        while (end < text.text.size() && text.text[end] != QLatin1Char('\n') && text.text[end] != QLatin1Char('\r'))
            ++end;
        if (!encoding.encode(QStringView(text.text).mid(from, end - from)))
            return {{}, line < text.sourceLines.size() ? text.sourceLines[line] : 0};
        if (end >= text.text.size()) break;
        from = end + 1;
        if (text.text[end] == QLatin1Char('\r') && from < text.text.size() && text.text[from] == QLatin1Char('\n'))
            ++from;
    }
    // Only a lone surrogate half fails everywhere: no line to name.
    return {{}, 0};
}

void writeExport(const QString &path, const QByteArray &bytes, code_editor::FileSystem &fs) {
    if (bytes.size() > code_editor::fileSizeLimit) throw EditorError(QStringLiteral("File is bigger than the limit"));
    // A machine folder may be shared: a link planted under the export's
    // name would have the atomic replacement write the link's target,
    // wherever it points. The link itself is replaced instead: the new
    // bytes go to a fresh file beside it, which is then renamed over the
    // link (a rename replaces the name, never what a link points to).
    if (QFileInfo(path).isSymLink()) {
        const QFileInfo info(path);
        const QString fresh = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
        fs.writeAll(fresh, bytes, true);
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(fresh.toStdU16String()), std::filesystem::path(path.toStdU16String()), error);
        if (error) {
            QFile::remove(fresh);
            throw EditorError(QString::fromLocal8Bit(error.message()));
        }
        return;
    }
    fs.writeAll(path, bytes, true);
}

ExportFileName exportFileName(const QString &title, const QString &tabExtension, const MachineConfig &machine,
                              const QString &allFilesLabel) {
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? title : title.left(dot);
    QString extension;
    switch (machine.extensionType()) {
    case ExtensionType::keep:
        extension = tabExtension.startsWith(QLatin1Char('.')) ? tabExtension.mid(1) : tabExtension;
        break;
    case ExtensionType::custom: extension = machine.extension.value_or(QString()); break;
    case ExtensionType::none: break;
    }
    ExportFileName out;
    out.fileName = base;
    if (!extension.isEmpty()) {
        out.fileName += QLatin1Char('.') + extension;
        out.filters.emplace_back(extension.toUpper(), QStringList{extension});
    }
    out.filters.emplace_back(allFilesLabel, QStringList{QStringLiteral("*")});
    return out;
}

}  // namespace veltra_edit::exportnc
