/*
 * Renders highlighting results as plain text. dumpHighlighting splits a document into lines, has
 * the given highlighter turn them into styled runs, and formatRuns writes one row per run. The
 * dark flag passed to the dump only picks the default style, so the highlighter must have been
 * made with the same flag for one consistent theme.
 */
#include "code_editor/src/highlight/highlight_dump.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/highlight/heidenhain_highlighter.h"
#include "code_editor/highlight/siemens_highlighter.h"
#include "code_editor/highlight/template_highlighter.h"
#include "code_editor/highlight/visual_basic_highlighter.h"
#include "code_editor/theme/editor_fonts.h"

#include <QRegularExpression>
#include <QStringList>

namespace code_editor {

// Names are compared exactly, case included, so "GCode" gives null. Test the result before
// dereferencing it for dumpHighlighting.
std::unique_ptr<Highlighter> makeHighlighter(QStringView dialect, bool dark)
{
    if (dialect == u"gcode") {
        return std::make_unique<GCodeHighlighter>(dark);
    }
    if (dialect == u"siemens") {
        return std::make_unique<SiemensHighlighter>(dark);
    }
    if (dialect == u"heidenhain") {
        return std::make_unique<HeidenhainHighlighter>(dark);
    }
    if (dialect == u"visualbasic") {
        return std::make_unique<VisualBasicHighlighter>(dark);
    }
    if (dialect == u"template") {
        return std::make_unique<TemplateHighlighter>(dark);
    }
    if (dialect == u"default") {
        return std::make_unique<DefaultHighlighter>();
    }
    return nullptr;
}

HighlightData painterDefaultStyle(bool dark)
{
    return HighlightData{dark ? Argb{0xE6FFFFFF} : Argb{0xFF000000}, Argb{0x00000000}, 400, FontStyle::normal, false};
}

namespace {

QString hex(Argb argb)
{
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            // A tab becomes \x09, so control characters cannot break a row.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

} // namespace

QString formatRuns(const QList<StyledRun>& runs)
{
    QString out;
    qsizetype column = 0;
    for (const StyledRun& run : runs) {
        QString colours = hex(run.style.color);
        if (run.style.backgroundColor != 0) {
            colours += u'/' + hex(run.style.backgroundColor);
        }
        const QString flags = QString(run.style.fontWeight >= 700 ? u'b' : u'-')
            + QChar(run.style.italic ? u'i' : u'-') + QChar(run.style.underline ? u'u' : u'-');
        // A colour pair such as #FF000000/#14000000 takes 9 + 1 + 9 = 19 characters, hence that
        // width. The run's text goes in with the last arg call, so a percent sequence in it is not
        // taken for a placeholder.
        out += QStringLiteral("  %1 %2 %3 %4 %5\n")
                   .arg(column, 4)
                   .arg(run.text.size(), 4)
                   .arg(colours, -19)
                   .arg(flags, quoted(run.text));
        column += run.text.size();
    }
    return out;
}

QString dumpHighlighting(const Highlighter& highlighter, const QString& text, bool dark)
{
    // CRLF stands first so that it counts as one line end; with CR tried first it would split
    // twice.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineEnd);
    // A final line end does not open another line.
    if (lines.size() > 1 && lines.back().isEmpty()) {
        lines.removeLast();
    }
    const qsizetype start = lines.lastIndexOf(QStringLiteral("START"));
    TextStyle base = ligatureCodeStyle();
    const HighlightData defaults = painterDefaultStyle(dark);
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += QStringLiteral("%1| %2\n").arg(i + 1).arg(lines[i]);
        out += formatRuns(highlighter.parse({}, base, defaults, i < start, lines[i]));
    }
    return out;
}

} // namespace code_editor
