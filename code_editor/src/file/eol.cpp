/*
 * Detects a text's line ending, names it and splits text into lines. Detection looks no further
 * than the first break, while splitting accepts all three kinds mixed, whatever kind the object
 * holds.
 */
#include "code_editor/file/eol.h"

namespace code_editor {

const EOL EOL::crlf{EOL::Kind::crlf};
const EOL EOL::lf{EOL::Kind::lf};
const EOL EOL::cr{EOL::Kind::cr};
const EOL EOL::none{EOL::Kind::none};

QString EOL::sequence() const
{
    switch (kind_) {
    case Kind::crlf: return QStringLiteral("\r\n");
    case Kind::lf: return QStringLiteral("\n");
    case Kind::cr: return QStringLiteral("\r");
    case Kind::none: break;
    }
    return QString();
}

QString EOL::label() const
{
    switch (kind_) {
    case Kind::crlf: return QStringLiteral("CRLF (Windows)");
    case Kind::lf: return QStringLiteral("LF (Unix)");
    case Kind::cr: return QStringLiteral("CR (Mac)");
    case Kind::none: break;
    }
    return QStringLiteral("Unknown");
}

// A CR counts as crlf only if an LF follows directly. Text without a break is taken as lf.
EOL EOL::test(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r')
            return (i + 1 < n && text[i + 1] == u'\n') ? crlf : cr;
        if (c == u'\n')
            return lf;
    }
    return lf;
}

QStringList EOL::splitLines(QStringView text) const
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The rest after the last break is added even when empty, so a, CR LF, b, LF gives three lines
    // and empty text gives one.
    lines.append(text.mid(start).toString());
    return lines;
}

} // namespace code_editor
