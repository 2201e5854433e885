/*
 * Turns the lines of an editor document into the text, bytes and file name of an export for one
 * machine. exportText leaves out filler lines and all up to the last start line, has threads
 * rewrite the rest in slices and joins the slices in order; encodeExport makes bytes of the text,
 * and writeExport stores them. A list of source line indexes travels beside the text, and a step
 * that drops a line must drop its index too, or encodeExport would name the wrong line. The slices
 * share nothing they write except the atomics for progress.
 */
#include "veltra_edit/features/exportnc/src/export_conversion.h"

#include "code_editor/src/file/editor_error.h"
#include "code_editor/src/file/file_reader.h"
#include "veltra_edit/features/format/gcode_formatter.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <thread>

namespace veltra::exportnc {

using code_editor::EditorError;
using code_editor::FileEncoding;
using code_editor::FileLine;
using veltra::gtools::FormattedLines;
using veltra::gtools::GCodeFormatter;
using veltra_edit::settings::exportnc::ExtensionType;

namespace {

// A check of the cancel flag, and the progress when permille is not -1.
void _step(ExportProgress *progress, int permille) {
    if (!progress) return;
    // Relaxed order is enough: the flag publishes no other data, it only has to be seen sooner or
    // later.
    if (progress->cancelled.load(std::memory_order_relaxed)) throw ExportCancelled();
    if (permille >= 0) progress->permille.store(permille, std::memory_order_relaxed);
}

// Keeps `sources` in step with a rewrite that dropped the lines `removed`.
void _dropRemoved(std::vector<int> &sources, const std::vector<int> &removed) {
    if (removed.empty()) return;
    std::vector<int> kept;
    kept.reserve(sources.size() - removed.size());
    std::size_t r = 0;
    // One pass is enough because `removed` is ascending: r waits at the next index to drop.
    // Sources {2, 3, 4, 5} with removed {1} become {2, 4, 5}. An index out of order would be
    // passed over and its entry kept.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (r < removed.size() && removed[r] == int(i)) {
            ++r;
            continue;
        }
        kept.push_back(sources[i]);
    }
    sources = std::move(kept);
}

void _apply(std::vector<FileLine> &lines, std::vector<int> &sources, FormattedLines result) {
    // The removed indexes count in the list as it was before this rewrite, so each result must be
    // applied before the next rewrite runs.
    _dropRemoved(sources, result.removed);
    lines = std::move(result.lines);
}

}  // namespace

namespace {

// One slice of the program through the line-by-line rewrites. Every rewrite
// looks at one line at a time, so slices can go through them side by side.
struct _Slice {
    std::vector<FileLine> lines;
    std::vector<int> sources;
    QString text;
};

// Runs on several threads at once: the slice belongs to one thread, while machine and eol are only
// read. Editor comments go in every case; the other rewrites depend on exportFormat.
void _convertSlice(_Slice &slice, const MachineConfig &machine, const QString &eol, ExportProgress *progress) {
    _apply(slice.lines, slice.sources, GCodeFormatter::removeEditorCommentLines(slice.lines));
    if (machine.exportFormat) {
        if (machine.exportRemoveComments) {
            _step(progress, -1);
            _apply(slice.lines, slice.sources, GCodeFormatter::removeCommentLines(slice.lines, {.keepDescription = true}));
        }
        _step(progress, -1);
        const veltra::gtools::MachineFormatCfg cfg{.preserveSpaceInComment = true,
                                                   .preserveSpaceBeforeComment = true,
                                                   .removeTrailingDot = false,
                                                   .removeLeadingZero = false,
                                                   .removeEmptyLine = machine.exportRemoveEmptyLine};
        _apply(slice.lines, slice.sources, GCodeFormatter::machineLines(slice.lines, cfg));
    }
    _step(progress, -1);
    qsizetype size = 0;
    for (const FileLine &l : slice.lines) size += l.length() + eol.size();
    slice.text.reserve(size);
    for (std::size_t i = 0; i < slice.lines.size(); ++i) {
        // Line ends stand between lines only, so a slice ends without one and exportText adds it
        // where two slices meet.
        if (i > 0) slice.text += eol;
        slice.text += slice.lines[i].content();
    }
    // Frees the lines while other slices may still be running; sources stays, as the join needs
    // it.
    slice.lines = {};
}

}  // namespace

ExportedText exportText(std::vector<FileLine> lines, const MachineConfig &machine, ExportProgress *progress) {
    _step(progress, 20);
    // Filler lines only align documents on screen; the rewrites below would
    // turn them into empty lines of the program.
    std::vector<int> sources;
    sources.reserve(lines.size());
    {
        // Compacts in place: kept is the next free position and never passes i. For A, filler, B
        // the lines become A, B and sources {0, 2}. The test before the move avoids moving a line
        // onto itself.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].isNullLine()) continue;
            if (kept != i) lines[kept] = std::move(lines[i]);
            sources.push_back(int(i));
            ++kept;
        }
        lines.resize(kept);
    }
    std::size_t first = 0;
    // A negative result means no start line, and the whole program is exported. A start line at
    // the very end gives first == lines.size(), hence one empty slice and an empty text.
    if (const int start = GCodeFormatter::lastStartLine(lines); start >= 0) first = std::size_t(start) + 1;
    _step(progress, 100);

    // A 64 MiB program has about 2 M lines; one thread takes several
    // seconds over the rewrites, which allocate a string per line.
    const std::size_t count = lines.size() - first;
    // One thread per 20000 lines, at least one and no more than the cores: 70000 lines give 3
    // threads on a machine with four cores.
    const std::size_t threads = std::clamp<std::size_t>(count / 20000, 1, std::max(1, QThread::idealThreadCount()));
    std::vector<_Slice> slices(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        // Multiplying before dividing makes the end of one slice the start of the next, with no
        // gap or overlap: 70000 lines in 3 slices split at 23333 and 46666.
        const std::size_t from = first + count * t / threads, to = first + count * (t + 1) / threads;
        slices[t].lines.assign(std::make_move_iterator(lines.begin() + std::ptrdiff_t(from)),
                               std::make_move_iterator(lines.begin() + std::ptrdiff_t(to)));
        slices[t].sources.assign(sources.begin() + std::ptrdiff_t(from), sources.begin() + std::ptrdiff_t(to));
    }
    lines = {};
    sources = {};
    const QString eol = machine.exportedEol().sequence();
    std::vector<std::exception_ptr> failures(threads);
    {
        std::vector<std::thread> running;
        for (std::size_t t = 1; t < threads; ++t)
            running.emplace_back([&, t] {
                try {
                    _convertSlice(slices[t], machine, eol, progress);
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept for the calling thread. Each thread writes only its own element.
                    failures[t] = std::current_exception();
                }
            });
        // Slice 0 runs on the calling thread. Its exception is held back too, so that the joins
        // below are reached: destroying a thread that is still joinable calls std::terminate.
        try {
            _convertSlice(slices[0], machine, eol, progress);
        } catch (...) {
            failures[0] = std::current_exception();
        }
        for (std::thread &r : running) r.join();
    }
    for (const std::exception_ptr &f : failures)
        if (f) std::rethrow_exception(f);
    _step(progress, 650);

    ExportedText out;
    qsizetype size = 0;
    std::size_t lineCount = 0;
    for (const _Slice &slice : slices) {
        size += slice.text.size() + eol.size();
        lineCount += slice.sources.size();
    }
    out.text.reserve(size);
    out.sourceLines.reserve(lineCount);
    bool any = false;
    for (_Slice &slice : slices) {
        // Asks sources and not text: a slice holding a single empty line has an empty text but
        // still counts as a line and needs its line end.
        if (slice.sources.empty()) continue;
        if (any) out.text += eol;
        any = true;
        out.text += slice.text;
        slice.text = {};
        out.sourceLines.insert(out.sourceLines.end(), slice.sources.begin(), slice.sources.end());
    }
    // The editor writes no more characters than it can read back.
    if (out.text.size() > code_editor::fileSizeLimit) throw EditorError(QStringLiteral("File is bigger than the limit"));
    _step(progress, 750);
    return out;
}

EncodedExport encodeExport(const ExportedText &text, FileEncoding encoding) {
    if (std::optional<QByteArray> bytes = encoding.encode(text.text)) return {std::move(*bytes), std::nullopt};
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
        // CR LF counts as one line end, so "A\r\nB" continues at index 3. Counted as two it would
        // shift the line number against sourceLines.
        if (text.text[end] == QLatin1Char('\r') && from < text.text.size() && text.text[from] == QLatin1Char('\n'))
            ++from;
    }
    // Only a lone surrogate half fails everywhere: no line to name.
    return {{}, 0};
}

void writeExport(const QString &path, const QByteArray &bytes, code_editor::FileSystem &fs) {
    // Checked again in bytes, because encoding can lengthen the text: one character outside ASCII
    // takes two or more bytes in UTF-8.
    if (bytes.size() > code_editor::fileSizeLimit) throw EditorError(QStringLiteral("File is bigger than the limit"));
    fs.writeAll(path, bytes, true);
}

ExportFileName exportFileName(const QString &title, const QString &tabExtension, const MachineConfig &machine,
                              const QString &allFilesLabel) {
    // Only the part after the last dot is replaced: "a.b.nc" has the base "a.b", and a title
    // without a dot is taken whole.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? title : title.left(dot);
    QString extension;
    switch (machine.extensionType()) {
    case ExtensionType::keep:
        // The dot is taken off here because it is added again below; the filter needs the bare
        // extension.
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

}  // namespace veltra::exportnc
