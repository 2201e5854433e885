#pragma once

// Colouring of one document line for the PDF export.
//
// The export colours lines more simply than the editor (code_editor's
// Highlighter::parse): every group of a match takes the match's first style,
// there is no custom parsing, no header-line style and no underline, and a
// highlighter without rules leaves the line uncoloured even when it carries
// decorations. The result therefore differs from the editor's on purpose.
//
// Threading: pure functions of their arguments; they may run on a worker as
// long as the highlighter is not used by another thread at the same time.

#include "code_editor/file/line_decoration.h"
#include "code_editor/highlight/highlight_data.h"
#include "code_editor/highlight/highlighter.h"

#include <QList>
#include <QString>

#include <optional>

namespace veltra_edit {

// The resolved style of a piece of text on the page. Uncoloured text is
// opaque black without background.
struct PdfSpanStyle {
    code_editor::Argb foreground = 0xFF000000;
    std::optional<code_editor::Argb> background;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const PdfSpanStyle &, const PdfSpanStyle &) = default;
};

struct PdfSpan {
    QString text;
    PdfSpanStyle style;

    friend bool operator==(const PdfSpan &, const PdfSpan &) = default;
};

// One colouring record of a line: columns start to end, both inclusive
// (UTF-16 code units), and the style laid over them.
struct _LineDecoration {
    int start = 0;
    int end = 0;
    code_editor::HighlightData style;

    friend bool operator==(const _LineDecoration &, const _LineDecoration &) = default;
};

// The styled spans of one line. Without rules: one uncoloured span of the
// text. Otherwise the records of every rule (in table order) and then of the
// line's decorations are folded over the text plus one trailing blank, later
// records overriding earlier ones, and equal neighbouring styles are merged.
QList<PdfSpan> parsePdfLine(const code_editor::Highlighter &highlighter, const QString &text,
                            const QList<code_editor::LineDecoration> &decorations);

// The records parsePdfLine folds, in order (exposed for tests).
std::vector<_LineDecoration> pdfLineDecorations(const code_editor::Highlighter &highlighter, const QString &text,
                                                const QList<code_editor::LineDecoration> &decorations);

}  // namespace veltra_edit
