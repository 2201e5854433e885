/*
 * Makes PCRE treat patterns and text the way ECMAScript regular expressions do. toPcrePattern()
 * rewrites the few constructs whose meaning differs and compile() turns the result into a
 * QRegularExpression. matchSubject() is the counterpart for the text: it replaces characters that
 * PCRE would handle differently, without changing any offset.
 */
#include "code_editor/highlight/ecma_regex.h"

namespace code_editor::ecma {

namespace {

const QString kWhiteSpaceClassBody =
    QStringLiteral("\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                   "\\x{3000}\\x{FEFF}");
// Excludes the same four characters that isLineTerminator() accepts; the two must stay in step.
const QString kDot = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");

} // namespace

// Tracks whether it is inside a character class, where `.` and `$` are plain characters and `\s`
// must expand without brackets of its own. `[\s.]$` thus becomes one class holding the white space
// list and a dot, followed by `\z`.
QString toPcrePattern(QStringView p)
{
    QString out;
    out.reserve(p.size() + 32);
    bool inClass = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\' && i + 1 < p.size()) {
            // An escape is consumed as a pair, so `\]` does not close a class and `\.` is not
            // expanded.
            const QChar next = p[++i];
            if (next == u's') {
                if (inClass) {
                    out += kWhiteSpaceClassBody;
                } else {
                    out += u'[' + kWhiteSpaceClassBody + u']';
                }
            } else if (next == u'S' && !inClass) {
                out += QStringLiteral("[^") + kWhiteSpaceClassBody + u']';
            } else {
                // A negated set cannot be spliced into a class as a list, so patterns must not use
                // it.
                Q_ASSERT_X(!(next == u'S' && inClass), "ecma::toPcrePattern", "\\S inside a class");
                out += c;
                out += next;
            }
            continue;
        }
        if (inClass) {
            if (c == u']') {
                inClass = false;
            }
            out += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            out += c;
        } else if (c == u'.') {
            out += kDot;
        } else if (c == u'$') {
            // In PCRE `$` also matches before a final line feed, which ECMAScript's does not.
            out += QStringLiteral("\\z");
        } else {
            out += c;
        }
    }
    return out;
}

QRegularExpression compile(QStringView ecmaPattern, bool caseInsensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (caseInsensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    QRegularExpression re(toPcrePattern(ecmaPattern), options);
    Q_ASSERT_X(re.isValid(), "ecma::compile", qPrintable(re.errorString() + u' ' + re.pattern()));
    re.optimize();
    return re;
}

// The long s and the Kelvin sign go because caseless PCRE folds them to s and k, so `[A-Z]` would
// accept them; unpaired surrogates go because they are not valid UTF-16. One unit replaces one
// unit, so match positions still fit the line.
QString matchSubject(const QString& line)
{
    constexpr char16_t kLongS = 0x017F;
    constexpr char16_t kKelvin = 0x212A;
    const auto needsReplacement = [&](qsizetype i) {
        const char16_t c = line[i].unicode();
        if (c == kLongS || c == kKelvin) {
            return true;
        }
        if (QChar::isHighSurrogate(c)) {
            return i + 1 >= line.size() || !QChar::isLowSurrogate(line[i + 1].unicode());
        }
        if (QChar::isLowSurrogate(c)) {
            return i == 0 || !QChar::isHighSurrogate(line[i - 1].unicode());
        }
        return false;
    };
    qsizetype first = 0;
    while (first < line.size() && !needsReplacement(first)) {
        ++first;
    }
    if (first == line.size()) {
        return line;
    }
    QString copy = line;
    for (qsizetype i = first; i < line.size(); ++i) {
        // The test reads line, not copy, so an earlier replacement cannot change the verdict on a
        // neighbouring unit.
        if (needsReplacement(i)) {
            copy[i] = QChar(0xFFFD);
        }
    }
    return copy;
}

// Must accept the same characters as kWhiteSpaceClassBody, since hand-written guards use it in
// place of `\s`.
bool isWhiteSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0D || u == 0x2028 || u == 0x2029;
}

} // namespace code_editor::ecma
