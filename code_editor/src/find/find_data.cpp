/*
 * Turns a find query into the pattern text to compile, and prints queries and matches as short
 * strings.
 */
#include "code_editor/find/find_data.h"

#include <QRegularExpression>

namespace code_editor {

namespace {

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString FindData::pattern() const
{
    // QRegularExpression::escape quotes every non-word character, which PCRE2
    // reads as the literal character.
    QString p = regex ? text : QRegularExpression::escape(text);
    // Only letters and digits block a whole-word match, so "foo" is found in "foo_bar" but not in
    // "foo2".
    if (word)
        p = QStringLiteral("(?<![\\p{L}\\p{N}])") + p + QStringLiteral("(?![\\p{L}\\p{N}])");
    return p;
}

QString FindData::toString() const
{
    return QStringLiteral("FindData(text: ") + text + QStringLiteral(", caseSensitive: ") + boolText(caseSensitive)
           + QStringLiteral(", word: ") + boolText(word) + u')';
}

QString FindMatch::toString() const
{
    return QStringLiteral("FindMatch{line: %1, start: %2, end: %3}").arg(line).arg(start).arg(end);
}

} // namespace code_editor
