#include "gtools/renumber_patterns.h"

#include <cstdint>
#include <cstring>

namespace gtools::renumber_patterns {

namespace {

bool _isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

qsizetype _skipSpaces(QStringView t, qsizetype k)
{
    while (k < t.size() && isSpace(t[k]))
        ++k;
    return k;
}

qsizetype _skipDigits(QStringView t, qsizetype k)
{
    while (k < t.size() && _isDigit(t[k]))
        ++k;
    return k;
}

bool _is(QStringView t, qsizetype k, char16_t upper)
{
    return k < t.size() && (t[k] == QChar(upper) || t[k] == QChar(upper + (u'a' - u'A')));
}

}  // namespace

// "^\s*(N\d+)?\s*[:O]\d+.*"
bool isProgramHeader(QStringView t)
{
    qsizetype k = _skipSpaces(t, 0);
    if (k + 1 < t.size() && t[k] == u'N' && _isDigit(t[k + 1]))
        k = _skipSpaces(t, _skipDigits(t, k + 1));
    return k + 1 < t.size() && (t[k] == u':' || t[k] == u'O') && _isDigit(t[k + 1]);
}

// "^\s*%{1,2}\s*(\(.*\))?\s*$"
bool isProgramSep(QStringView t)
{
    qsizetype k = _skipSpaces(t, 0);
    const qsizetype percents = k;
    while (k < t.size() && t[k] == u'%' && k - percents < 2)
        ++k;
    if (k == percents)
        return false;
    k = _skipSpaces(t, k);
    qsizetype end = t.size();
    while (end > k && isSpace(t[end - 1]))
        --end;
    return k == end || (end - k >= 2 && t[k] == u'(' && t[end - 1] == u')');
}

// The end of "^N([\d]+)\s*", or 0 when the line does not begin with a
// block number.
qsizetype blockNumberEnd(QStringView t)
{
    if (t.size() < 2 || t[0] != u'N' || !_isDigit(t[1]))
        return 0;
    return _skipSpaces(t, _skipDigits(t, 1));
}

// "^/[1-9]?\s*"
qsizetype blockSkipEnd(QStringView t)
{
    if (t.isEmpty() || t[0] != u'/')
        return 0;
    qsizetype k = 1;
    if (k < t.size() && t[k] >= u'1' && t[k] <= u'9')
        ++k;
    return _skipSpaces(t, k);
}

// ".*(M97|M99\s*P\d+|GOTO|G70|G71|G72|G73).*", case-insensitive, anywhere.
bool hasDynamicRef(QStringView t)
{
    // Every word starts with M or G and is at least three characters long,
    // and most blocks hold no M and only one G: eight characters at a time
    // are tested for either letter (the case bit set maps M and m, and only
    // them, to m; the same for G), and only a hit is looked at closely.
    using Units = std::uint16_t __attribute__((vector_size(16)));
    const char16_t* s = t.utf16();
    const qsizetype n = t.size();
    for (qsizetype k = 0; k + 2 < n; ++k) {
        while (k + 8 <= n) {
            Units v;
            std::memcpy(&v, s + k, sizeof v);
            v |= 0x20;
            const auto hits = (v == u'm') | (v == u'g');
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            if (halves[0] | halves[1])
                break;
            k += 8;
        }
        if (k + 2 >= n)
            break;
        const char16_t folded = s[k] | 0x20;
        if (folded != u'm' && folded != u'g')
            continue;
        if (folded == u'm' && t[k + 1] == u'9') {
            if (t[k + 2] == u'7')
                return true;
            if (t[k + 2] == u'9') {
                const qsizetype p = _skipSpaces(t, k + 3);
                if (_is(t, p, u'P') && p + 1 < t.size() && _isDigit(t[p + 1]))
                    return true;
            }
        } else if (folded == u'g') {
            if (_is(t, k + 1, u'O') && _is(t, k + 2, u'T') && _is(t, k + 3, u'O'))
                return true;
            if (k + 2 < t.size() && t[k + 1] == u'7' && t[k + 2] >= u'0' && t[k + 2] <= u'3')
                return true;
        }
    }
    return false;
}

// "^\s*\(.*\)\s*$"
bool isCommentLine(QStringView t)
{
    const qsizetype k = _skipSpaces(t, 0);
    qsizetype end = t.size();
    while (end > k && isSpace(t[end - 1]))
        --end;
    return end - k >= 2 && t[k] == u'(' && t[end - 1] == u')';
}

}  // namespace gtools::renumber_patterns
