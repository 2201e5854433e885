#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>

// The highlighters' rule tables are written as ECMAScript expressions; this
// is the bridge onto PCRE2 (QRegularExpression). PCRE2 agrees with ECMAScript
// on everything the tables use except:
//  - `\s`: ECMAScript also counts U+00A0, U+1680, U+2000..U+200A, U+2028,
//    U+2029, U+202F, U+205F, U+3000 and U+FEFF; PCRE2 (without Unicode
//    properties) only ASCII white space;
//  - `.`: ECMAScript excludes CR, U+2028 and U+2029 as well as LF;
//  - `$`: PCRE2 also matches before a final LF;
//  - case-insensitive matching: PCRE2 lets the ASCII letters k and s match
//    U+212A KELVIN SIGN and U+017F LONG S, ECMAScript (without the u flag)
//    does not;
//  - look-behind of unbounded length, which PCRE2 cannot compile: the
//    highlighters that need it compile the rest of the expression and put a
//    MatchGuard in front (see highlighter.h).
// `\w`, `\d` and `\b` are ASCII in both as long as Unicode properties stay off.
namespace code_editor::ecma {

// Rewrites `\s`, `.` and `$` (outside and inside character classes as
// appropriate) into their PCRE2 equivalents; everything else is kept as is.
QString toPcrePattern(QStringView ecmaPattern);

// Compiles an ECMAScript pattern; the result is JIT-optimised up front.
// An invalid pattern is a programming error (asserted in debug builds).
QRegularExpression compile(QStringView ecmaPattern, bool caseInsensitive);

// The line as the engine should see it, same length and positions as `line`
// (returned itself, shared, when nothing needs replacing):
//  - the two characters on which PCRE2's case folding differs are replaced
//    by U+FFFD, which no rule matches other than through `.` or negated
//    classes, exactly as the originals are matched;
//  - unpaired surrogates are replaced by U+FFFD too, so that the subject is
//    valid UTF-16 and can be matched with kMatchOptions (an ECMAScript
//    engine treats a lone surrogate as one more non-ASCII code unit, as it
//    does U+FFFD).
QString matchSubject(const QString& line);

// Match options for subjects prepared by matchSubject: PCRE2 would otherwise
// validate the whole subject on every call, which makes the global matching
// of a long line quadratic.
inline constexpr QRegularExpression::MatchOptions kMatchOptions =
    QRegularExpression::DontCheckSubjectStringMatchOption;

bool isWhiteSpace(QChar c);
bool isLineTerminator(QChar c);

} // namespace code_editor::ecma
