#pragma once

// How the rewrites read and write whole documents' lines. A 64 MiB program
// is some 2 M lines, nearly always held narrow (a byte a character): reading
// a line through content() would widen it in place, and writing each new
// line as a QString of its own costs an allocation and twice the bytes per
// line. So a line is read through a reused scratch string, an unchanged line
// is the source line again (its storage shared), and a changed one is laid
// down in large shared chunks, narrow when it can be.

#include "code_editor/file/file_line.h"
#include "code_editor/file/text_chunk.h"
#include "gtools/line_range.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace gtools::lines {

// The text of a line without widening it; a filler line reads as empty.
// The view lasts until the next call.
class Reader {
public:
    QStringView operator()(const code_editor::FileLine &l) {
        return l.isNullLine() ? QStringView() : QStringView(l.text(_scratch));
    }

private:
    QString _scratch;
};

// Units of all the lines' texts, for sizing the writer's chunks.
inline qsizetype totalLength(const LineRange &lines) {
    qsizetype n = 0;
    lines.forEach([&n](int, const code_editor::FileLine &l) { n += l.length(); });
    return n;
}

class Writer {
public:
    explicit Writer(qsizetype expectedUnits) : _narrow(std::max<qsizetype>(expectedUnits, 1)) {}

    // An ordinary line holding `text`, with the error, highlight and
    // decorations of `source`.
    code_editor::FileLine rebuilt(const code_editor::FileLine &source, QStringView text) {
        code_editor::FileLine l = code_editor::isLatin1(text) ? code_editor::FileLine::fromLatin1(_narrow.addLatin1(text))
                                                              : code_editor::FileLine(_wide.add(text));
        // Nearly every line has no marks: nothing to look up then.
        if (source.isPlain()) return l;
        if (source.hasError()) l.setError(source.error());
        if (const auto h = source.highlight()) l.setHighlight(h);
        QList<code_editor::LineDecoration> d = source.decorations();
        if (!d.isEmpty()) l.setDecorations(std::move(d));
        return l;
    }

    // `source` as an ordinary line with its own text, shared: a filler line
    // becomes an empty line.
    static code_editor::FileLine kept(const code_editor::FileLine &source) {
        if (source.isNullLine()) return source.copyWith(QString());
        code_editor::FileLine l = source;
        l.setOwnLineEnd(code_editor::FileLine::OwnLineEnd::document);
        return l;
    }

    // kept(source) when `text` is the source's whole text, else rebuilt.
    code_editor::FileLine line(const code_editor::FileLine &source, QStringView text, bool unchanged) {
        return unchanged ? kept(source) : rebuilt(source, text);
    }

private:
    // Sized for the whole text; wide lines are rare and get small chunks.
    code_editor::ChunkWriter _narrow;
    code_editor::ChunkWriter _wide;
};

}  // namespace gtools::lines
