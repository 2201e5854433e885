#include "compare/diff/diff_match_patch.h"

#include "compare/src/diff/middle_snake.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace compare {

namespace {

using Clock = DiffMatchPatch::Clock;

// Character classes of the semantic score. They mirror the reference's
// regular expressions exactly: "[^a-zA-Z0-9]" is ASCII only, while "\s" is the
// ECMAScript white-space set (Unicode spaces, BOM and line separators), which
// no QRegularExpression option reproduces, hence plain functions.
bool _isAlphaNumeric(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool _isWhiteSpace(QChar c) {
    switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

// Length of the common run of a and b, reading forward from a[0], b[0]; at
// most n. Eight code units are compared at a time: the snakes of a line-mode
// diff are long runs of equal lines.
int _matchForward(const char16_t *a, const char16_t *b, int n) {
    // Most snakes of a character diff are empty: settle those on one unit.
    if (n == 0 || a[0] != b[0]) {
        return 0;
    }
    int i = 0;
    while (i + 4 <= n) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            break;
        }
        i += 4;
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Length of the common run of the texts ending just before aEnd and bEnd,
// reading backward; at most n.
int _matchBackward(const char16_t *aEnd, const char16_t *bEnd, int n) {
    if (n == 0 || aEnd[-1] != bEnd[-1]) {
        return 0;
    }
    int i = 0;
    while (i + 4 <= n) {
        uint64_t x, y;
        std::memcpy(&x, aEnd - i - 4, 8);
        std::memcpy(&y, bEnd - i - 4, 8);
        if (x != y) {
            break;
        }
        i += 4;
    }
    while (i < n && aEnd[-i - 1] == bEnd[-i - 1]) {
        ++i;
    }
    return i;
}

bool _isLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// "\n\r?\n$"
bool _endsWithBlankLine(QStringView s) {
    return s.endsWith(u"\n\n") || s.endsWith(u"\n\r\n");
}

// "^\r?\n\r?\n"
bool _startsWithBlankLine(QStringView s) {
    return s.startsWith(u"\n\n") || s.startsWith(u"\n\r\n") || s.startsWith(u"\r\n\n")
        || s.startsWith(u"\r\n\r\n");
}

void _insert(DiffList &diffs, std::ptrdiff_t at, Diff diff) {
    diffs.insert(diffs.begin() + at, std::move(diff));
}

void _erase(DiffList &diffs, std::ptrdiff_t at, std::ptrdiff_t count = 1) {
    diffs.erase(diffs.begin() + at, diffs.begin() + at + count);
}

} // namespace

QString toString(Operation op) {
    switch (op) {
    case Operation::delete_: return QStringLiteral("Operation.delete");
    case Operation::insert: return QStringLiteral("Operation.insert");
    case Operation::equal: return QStringLiteral("Operation.equal");
    }
    return {};
}

QString toString(const Diff &diff) {
    QString text = diff.text;
    text.replace(u'\n', QChar(0x00B6));
    return QStringLiteral("Diff(") + toString(diff.operation) + QStringLiteral(",\"") + text + QStringLiteral("\")");
}

size_t qHash(const Diff &diff, size_t seed) noexcept {
    return ::qHash(static_cast<int>(diff.operation), seed) ^ ::qHash(diff.text, seed);
}

namespace {

// The search and the merge handle differences as spans of the two texts
// (DiffSpan) and read the texts where the lengths put them, never copying a
// character: a short replaced line would otherwise cost a string for every
// difference of every step of the recursion, many times the search itself.

const char16_t *_units(const QString &text) { return reinterpret_cast<const char16_t *>(text.constData()); }

// Moves the places (p1 in the first text, p2 in the second) past `span`.
void _advance(const DiffSpan &span, int &p1, int &p2) {
    if (span.operation != Operation::insert) {
        p1 += span.length;
    }
    if (span.operation != Operation::delete_) {
        p2 += span.length;
    }
}

int _commonPrefix(const char16_t *a, int n1, const char16_t *b, int n2) {
    const int n = std::min(n1, n2);
    int i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

int _commonSuffix(const char16_t *a, int n1, const char16_t *b, int n2) {
    const int n = std::min(n1, n2);
    int i = 0;
    while (i < n && a[n1 - 1 - i] == b[n2 - 1 - i]) {
        ++i;
    }
    return i;
}

bool _sameUnits(const char16_t *a, const char16_t *b, int n) {
    return n == 0 || std::memcmp(a, b, size_t(n) * sizeof(char16_t)) == 0;
}

// Whether the first pass of the merge would leave diffs[base, end) of
// a against b as it is: no empty text, no equality next to another, and
// every run of edits either a single edit or one deletion followed by one
// insertion that share neither end. Most lists the recursion hands back are
// like that already, and the pass would rebuild every group to get the same
// list.
bool _isMerged(const char16_t *a, const char16_t *b, const DiffSpans &diffs, size_t base) {
    const size_t n = diffs.size();
    int p1 = 0;
    int p2 = 0;
    for (size_t k = base; k < n; ++k) {
        const DiffSpan &diff = diffs[k];
        if (diff.length == 0) {
            return false;
        }
        if (diff.operation == Operation::equal) {
            if (k + 1 < n && diffs[k + 1].operation == Operation::equal) {
                return false;
            }
            _advance(diff, p1, p2);
            continue;
        }
        if (k + 1 == n || diffs[k + 1].operation == Operation::equal) {
            _advance(diff, p1, p2);
            continue;
        }
        // A run of at least two edits.
        const DiffSpan &inserted = diffs[k + 1];
        if (diff.operation != Operation::delete_ || inserted.operation != Operation::insert
            || (k + 2 < n && diffs[k + 2].operation != Operation::equal)) {
            return false;
        }
        if (inserted.length == 0 || a[p1] == b[p2] || a[p1 + diff.length - 1] == b[p2 + inserted.length - 1]) {
            return false;
        }
        _advance(diff, p1, p2);
        _advance(inserted, p1, p2);
        ++k;
    }
    return true;
}

// The merge's first pass over diffs[base, end) of a against b: every run
// of edits between equalities becomes at most one deletion and one
// insertion, common ends factored out into the equalities around.
void _mergeGroups(const char16_t *a, const char16_t *b, DiffSpans &diffs, size_t base) {
    // A dummy equality closes the last group of edits.
    diffs.push_back(DiffSpan{Operation::equal, 0});
    size_t pointer = base;
    int countDelete = 0;
    int countInsert = 0;
    int lengthDelete = 0;
    int lengthInsert = 0;
    // Where diffs[pointer] starts in each text, and where the current
    // group's deleted and inserted texts start.
    int p1 = 0;
    int p2 = 0;
    int group1 = 0;
    int group2 = 0;
    while (pointer < diffs.size()) {
        const DiffSpan diff = diffs[pointer];
        if (diff.operation != Operation::equal) {
            if (countDelete + countInsert == 0) {
                group1 = p1;
                group2 = p2;
            }
            if (diff.operation == Operation::insert) {
                ++countInsert;
                lengthInsert += diff.length;
            } else {
                ++countDelete;
                lengthDelete += diff.length;
            }
            _advance(diff, p1, p2);
            ++pointer;
            continue;
        }
        if (countDelete + countInsert > 1) {
            if (countDelete != 0 && countInsert != 0) {
                // Factor out a common prefix.
                int common = _commonPrefix(b + group2, lengthInsert, a + group1, lengthDelete);
                if (common != 0) {
                    const std::ptrdiff_t before = std::ptrdiff_t(pointer) - countDelete - countInsert - 1;
                    if (before >= std::ptrdiff_t(base) && diffs[size_t(before)].operation == Operation::equal) {
                        diffs[size_t(before)].length += common;
                    } else {
                        diffs.insert(diffs.begin() + std::ptrdiff_t(base), DiffSpan{Operation::equal, common});
                        ++pointer;
                    }
                    group1 += common;
                    group2 += common;
                    lengthInsert -= common;
                    lengthDelete -= common;
                }
                // Factor out a common suffix.
                common = _commonSuffix(b + group2, lengthInsert, a + group1, lengthDelete);
                if (common != 0) {
                    diffs[pointer].length += common;
                    lengthInsert -= common;
                    lengthDelete -= common;
                }
            }
            // Replace the group by at most one deletion and one insertion.
            pointer -= size_t(countDelete + countInsert);
            diffs.erase(diffs.begin() + std::ptrdiff_t(pointer),
                        diffs.begin() + std::ptrdiff_t(pointer) + countDelete + countInsert);
            if (lengthDelete != 0) {
                diffs.insert(diffs.begin() + std::ptrdiff_t(pointer), DiffSpan{Operation::delete_, lengthDelete});
                ++pointer;
            }
            if (lengthInsert != 0) {
                diffs.insert(diffs.begin() + std::ptrdiff_t(pointer), DiffSpan{Operation::insert, lengthInsert});
                ++pointer;
            }
            p1 = group1 + lengthDelete + diffs[pointer].length;
            p2 = group2 + lengthInsert + diffs[pointer].length;
            ++pointer;
        } else if (pointer != base && diffs[pointer - 1].operation == Operation::equal) {
            diffs[pointer - 1].length += diff.length;
            _advance(diff, p1, p2);
            diffs.erase(diffs.begin() + std::ptrdiff_t(pointer));
        } else {
            _advance(diff, p1, p2);
            ++pointer;
        }
        countInsert = 0;
        countDelete = 0;
        lengthDelete = 0;
        lengthInsert = 0;
    }
    if (diffs.size() > base && diffs.back().length == 0) {
        diffs.pop_back();
    }
}

// The reference's diff_cleanupMerge of diffs[base, end), the differences
// of a against b.
void _merge(const char16_t *a, const char16_t *b, DiffSpans &diffs, size_t base) {
    if (!_isMerged(a, b, diffs, base)) {
        _mergeGroups(a, b, diffs, base);
    }

    // Second pass: shift single edits surrounded by equalities sideways to
    // eliminate an equality, e.g. A<ins>BA</ins>C -> <ins>AB</ins>AC.
    bool changes = false;
    size_t pointer = base + 1;
    // Where diffs[pointer - 1] starts in each text.
    int p1 = 0;
    int p2 = 0;
    while (pointer + 1 < diffs.size()) {
        if (diffs[pointer - 1].operation == Operation::equal && diffs[pointer + 1].operation == Operation::equal) {
            const int previousLength = diffs[pointer - 1].length;
            const DiffSpan edit = diffs[pointer];
            const int nextLength = diffs[pointer + 1].length;
            // The middle one is an edit but in lists handed in, where it may
            // be an equality too: it is then in both texts.
            const bool inFirst = edit.operation != Operation::insert;
            const char16_t *previous = a + p1;
            const char16_t *editText = inFirst ? a + p1 + previousLength : b + p2 + previousLength;
            const char16_t *next = a + p1 + previousLength + (inFirst ? edit.length : 0);
            if (edit.length >= previousLength
                && _sameUnits(editText + edit.length - previousLength, previous, previousLength)) {
                diffs[pointer + 1].length = previousLength + nextLength;
                diffs.erase(diffs.begin() + std::ptrdiff_t(pointer) - 1);
                changes = true;
            } else if (edit.length >= nextLength && _sameUnits(editText, next, nextLength)) {
                diffs[pointer - 1].length += nextLength;
                diffs.erase(diffs.begin() + std::ptrdiff_t(pointer) + 1);
                changes = true;
            }
        }
        _advance(diffs[pointer - 1], p1, p2);
        ++pointer;
    }
    if (changes) {
        _merge(a, b, diffs, base);
    }
}

} // namespace

// The recursion of diff_main over spans of the two texts given to
// diffMain (see DiffSpan): each call appends the differences of its part to
// the one list, and merges only what it appended, as the reference merges
// each call's own list.
class DiffMatchPatch::Search {
public:
    Search(const DiffMatchPatch &dmp, Clock::time_point deadline) : dmp_(dmp), deadline_(deadline) {}

    void main(const char16_t *a, int n1, const char16_t *b, int n2, bool checkLines, DiffSpans &diffs) const {
        if (n1 == n2 && _sameUnits(a, b, n1)) {
            if (n1 != 0) {
                diffs.push_back(DiffSpan{Operation::equal, n1});
            }
            return;
        }
        const int prefix = _commonPrefix(a, n1, b, n2);
        const int suffix = _commonSuffix(a + prefix, n1 - prefix, b + prefix, n2 - prefix);
        const size_t base = diffs.size();
        if (prefix != 0) {
            diffs.push_back(DiffSpan{Operation::equal, prefix});
        }
        compute(a + prefix, n1 - prefix - suffix, b + prefix, n2 - prefix - suffix, checkLines, diffs);
        if (suffix != 0) {
            diffs.push_back(DiffSpan{Operation::equal, suffix});
        }
        _merge(a, b, diffs, base);
    }

private:
    void compute(const char16_t *a, int n1, const char16_t *b, int n2, bool checkLines, DiffSpans &diffs) const {
        if (n1 == 0) {
            diffs.push_back(DiffSpan{Operation::insert, n2});
            return;
        }
        if (n2 == 0) {
            diffs.push_back(DiffSpan{Operation::delete_, n1});
            return;
        }
        const QStringView text1(a, n1);
        const QStringView text2(b, n2);
        const bool firstLonger = n1 > n2;
        const QStringView longText = firstLonger ? text1 : text2;
        const QStringView shortText = firstLonger ? text2 : text1;
        const qsizetype i = longText.indexOf(shortText);
        if (i != -1) {
            // Empty outer parts stay in the list; the caller's merge removes them.
            const Operation op = firstLonger ? Operation::delete_ : Operation::insert;
            diffs.push_back(DiffSpan{op, int(i)});
            diffs.push_back(DiffSpan{Operation::equal, int(shortText.size())});
            diffs.push_back(DiffSpan{op, int(longText.size() - i - shortText.size())});
            return;
        }
        if (shortText.size() == 1) {
            diffs.push_back(DiffSpan{Operation::delete_, n1});
            diffs.push_back(DiffSpan{Operation::insert, n2});
            return;
        }
        if (const std::optional<HalfMatch> hm = dmp_._diffHalfMatch(text1, text2)) {
            // Each text is its A part, the common middle and its B part.
            main(a, int(hm->text1A.size()), b, int(hm->text2A.size()), checkLines, diffs);
            diffs.push_back(DiffSpan{Operation::equal, int(hm->midCommon.size())});
            main(hm->text1B.utf16(), int(hm->text1B.size()), hm->text2B.utf16(), int(hm->text2B.size()), checkLines,
                 diffs);
            return;
        }
        if (checkLines && n1 > 100 && n2 > 100) {
            for (const Diff &diff : dmp_._diffLineMode(text1.toString(), text2.toString(), deadline_)) {
                diffs.push_back(DiffSpan{diff.operation, int(diff.text.size())});
            }
            return;
        }
        bisect(a, n1, b, n2, diffs);
    }

    void bisect(const char16_t *a, int n1, const char16_t *b, int n2, DiffSpans &diffs) const {
        const int maxD = (n1 + n2 + 1) / 2;
        // Step d of the search walks at most 2d + 2 diagonals. The clock is
        // read once some kClockBudget diagonals have been walked since the
        // last reading, not before every step: a refinement is mostly
        // searches of a few steps each, where the readings cost more than
        // the search. One that cannot walk that many at all (maxD <= 16)
        // never reads it; any other reads it first, before touching memory,
        // which matters when a whole-file diff has already run out of time.
        constexpr long kClockBudget = 256;
        auto coarse = [&] {
            diffs.push_back(DiffSpan{Operation::delete_, n1});
            diffs.push_back(DiffSpan{Operation::insert, n2});
        };
        const Clock::time_point deadline = deadline_;
        if (long(maxD) * maxD > kClockBudget && Clock::now() > deadline) {
            coarse();
            return;
        }
        const int vLength = 2 * maxD;

        // Both vectors live in one scratch buffer reused by the recursion
        // (the split happens after the search is over), so a long diff does
        // not pay a fresh page-faulting allocation per call. Very large ones
        // allocate their own so the thread does not keep the memory
        // afterwards.
        constexpr size_t kScratchLimit = size_t(4) << 20;
        thread_local std::vector<int> scratch;
        std::vector<int> own;
        const size_t needed = 2 * size_t(vLength);
        std::vector<int> &buffer = needed <= kScratchLimit ? scratch : own;
        if (buffer.size() < needed) {
            buffer.resize(needed);
        }
        const std::optional<detail::SnakeSplit> split = detail::middleSnake(
            n1, n2, buffer.data(), vLength,
            [deadline, step = 0L, walked = 0L]() mutable {
                walked += 2 * step++;
                if (walked < kClockBudget) {
                    return false;
                }
                walked = 0;
                return Clock::now() > deadline;
            },
            [a, b](int x, int y, int n) { return _matchForward(a + x, b + y, n); },
            [a, b, n1, n2](int x, int y, int n) { return _matchBackward(a + n1 - x, b + n2 - y, n); });
        if (split) {
            main(a, split->x, b, split->y, false, diffs);
            main(a + split->x, n1 - split->x, b + split->y, n2 - split->y, false, diffs);
            return;
        }
        // Out of time, or no commonality at all.
        coarse();
    }

    const DiffMatchPatch &dmp_;
    Clock::time_point deadline_;
};

DiffList DiffMatchPatch::diffMain(const QString &text1, const QString &text2, bool checkLines,
                                  std::optional<Clock::time_point> deadline) const {
    return toDiffs(text1, text2, diffSpans(text1, text2, checkLines, deadline));
}

DiffSpans DiffMatchPatch::diffSpans(const QString &text1, const QString &text2, bool checkLines,
                                    std::optional<Clock::time_point> deadline) const {
    if (!deadline) {
        // A NaN limit never expires, as in the reference.
        const bool limited = diffTimeout > 0 && !std::isnan(diffTimeout);
        deadline = Clock::now()
            + (limited ? std::chrono::milliseconds(static_cast<long long>(diffTimeout * 1000))
                       : std::chrono::milliseconds(std::chrono::hours(24 * 365)));
    }
    DiffSpans spans;
    if (text1 == text2) {
        if (!text1.isEmpty()) {
            spans.push_back(DiffSpan{Operation::equal, int(text1.size())});
        }
        return spans;
    }
    // Room for the common ends, a split's two halves and the merge's
    // closing equality, so that a short pair's list is allocated once.
    spans.reserve(16);
    Search(*this, *deadline)
        .main(_units(text1), int(text1.size()), _units(text2), int(text2.size()), checkLines, spans);
    return spans;
}

DiffList DiffMatchPatch::toDiffs(const QString &text1, const QString &text2, const DiffSpans &spans) {
    // Each text is shared with the one it is all of, else copied out of it.
    DiffList diffs;
    diffs.reserve(spans.size());
    int p1 = 0;
    int p2 = 0;
    for (const DiffSpan &span : spans) {
        const bool second = span.operation == Operation::insert;
        const QString &whole = second ? text2 : text1;
        const int at = second ? p2 : p1;
        diffs.push_back(Diff{span.operation, at == 0 && span.length == whole.size()
                                                 ? whole
                                                 : QString(whole.constData() + at, span.length)});
        _advance(span, p1, p2);
    }
    return diffs;
}

DiffList DiffMatchPatch::_diffLineMode(const QString &text1, const QString &text2,
                                       Clock::time_point deadline) const {
    const LinesToChars encoded = _diffLinesToChars(text1, text2);
    DiffList diffs = diffMain(encoded.chars1, encoded.chars2, false, deadline);
    _diffCharsToLines(diffs, encoded.lineArray);
    diffCleanupSemantic(diffs);

    // Re-diff every replaced block character by character. A dummy equality
    // closes the last block.
    diffs.push_back(Diff{Operation::equal, QString()});
    std::ptrdiff_t pointer = 0;
    int countDelete = 0;
    int countInsert = 0;
    QString textDelete;
    QString textInsert;
    while (pointer < std::ssize(diffs)) {
        switch (diffs[pointer].operation) {
        case Operation::insert:
            ++countInsert;
            textInsert += diffs[pointer].text;
            break;
        case Operation::delete_:
            ++countDelete;
            textDelete += diffs[pointer].text;
            break;
        case Operation::equal:
            if (countDelete >= 1 && countInsert >= 1) {
                _erase(diffs, pointer - countDelete - countInsert, countDelete + countInsert);
                pointer = pointer - countDelete - countInsert;
                DiffList sub = diffMain(textDelete, textInsert, false, deadline);
                diffs.insert(diffs.begin() + pointer, std::make_move_iterator(sub.begin()),
                             std::make_move_iterator(sub.end()));
                pointer += std::ssize(sub);
            }
            countInsert = 0;
            countDelete = 0;
            textDelete.clear();
            textInsert.clear();
            break;
        }
        ++pointer;
    }
    diffs.pop_back();
    return diffs;
}


DiffMatchPatch::LinesToChars DiffMatchPatch::_diffLinesToChars(const QString &text1,
                                                               const QString &text2) {
    LinesToChars result;
    // Number 0 stands for the empty string so that no line maps to it.
    result.lineArray.emplace_back();
    std::unordered_map<QString, int> lineHash;

    auto munge = [&](const QString &text, int maxLines) {
        QString chars;
        qsizetype lineStart = 0;
        qsizetype lineEnd = -1;
        while (lineEnd < text.size() - 1) {
            lineEnd = text.indexOf(u'\n', lineStart);
            if (lineEnd == -1) {
                lineEnd = text.size() - 1;
            }
            QString line = text.mid(lineStart, lineEnd + 1 - lineStart);
            if (auto it = lineHash.find(line); it != lineHash.end()) {
                chars += QChar(char16_t(it->second));
            } else {
                if (int(result.lineArray.size()) == maxLines) {
                    // The table is full: the rest of the text is one last entry.
                    line = text.mid(lineStart);
                    lineEnd = text.size();
                }
                const int number = int(result.lineArray.size());
                chars += QChar(char16_t(number));
                lineHash.emplace(line, number);
                result.lineArray.push_back(std::move(line));
            }
            lineStart = lineEnd + 1;
        }
        return chars;
    };

    result.chars1 = munge(text1, 40000);
    result.chars2 = munge(text2, 65535);
    return result;
}

void DiffMatchPatch::_diffCharsToLines(DiffList &diffs, const std::vector<QString> &lineArray) {
    for (Diff &diff : diffs) {
        QString text;
        for (QChar c : std::as_const(diff.text)) {
            text += lineArray[c.unicode()];
        }
        diff.text = std::move(text);
    }
}

int DiffMatchPatch::diffCommonPrefix(QStringView text1, QStringView text2) {
    const qsizetype n = std::min(text1.size(), text2.size());
    const QChar *a = text1.data();
    const QChar *b = text2.data();
    qsizetype i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return int(i);
}

int DiffMatchPatch::diffCommonSuffix(QStringView text1, QStringView text2) {
    const qsizetype length1 = text1.size();
    const qsizetype length2 = text2.size();
    const qsizetype n = std::min(length1, length2);
    qsizetype i = 0;
    while (i < n && text1[length1 - 1 - i] == text2[length2 - 1 - i]) {
        ++i;
    }
    return int(i);
}

int DiffMatchPatch::_diffCommonOverlap(QStringView text1, QStringView text2) {
    const qsizetype length1 = text1.size();
    const qsizetype length2 = text2.size();
    if (length1 == 0 || length2 == 0) {
        return 0;
    }
    if (length1 > length2) {
        text1 = text1.right(length2);
    } else if (length1 < length2) {
        text2 = text2.left(length1);
    }
    const qsizetype textLength = std::min(length1, length2);
    if (text1 == text2) {
        return int(textLength);
    }
    qsizetype best = 0;
    qsizetype length = 1;
    while (true) {
        const QStringView pattern = text1.right(length);
        const qsizetype found = text2.indexOf(pattern);
        if (found == -1) {
            return int(best);
        }
        length += found;
        if (found == 0 || text1.right(length) == text2.left(length)) {
            best = length;
            ++length;
        }
    }
}

std::optional<DiffMatchPatch::HalfMatch> DiffMatchPatch::_diffHalfMatch(QStringView text1,
                                                                      QStringView text2) const {
    if (diffTimeout <= 0) {
        // Without a limit the minimal difference is wanted; the half-match
        // could give a non-minimal one.
        return std::nullopt;
    }
    const bool firstLonger = text1.size() > text2.size();
    const QStringView longText = firstLonger ? text1 : text2;
    const QStringView shortText = firstLonger ? text2 : text1;
    const qsizetype l = longText.size();
    if (l < 4 || shortText.size() * 2 < l) {
        return std::nullopt;
    }
    // Seeds at ceil(L / 4) and ceil(L / 2), as the published algorithm takes
    // them: any other split point gives other (equally valid) differences on
    // similar real programs.
    const int seed1 = int((l + 3) / 4);
    const int seed2 = int((l + 1) / 2);
    auto hm1 = _diffHalfMatchI(longText, shortText, seed1);
    auto hm2 = _diffHalfMatchI(longText, shortText, seed2);
    std::optional<HalfMatch> hm;
    if (!hm1 && !hm2) {
        return std::nullopt;
    } else if (!hm2) {
        hm = std::move(hm1);
    } else if (!hm1) {
        hm = std::move(hm2);
    } else {
        hm = hm1->midCommon.size() > hm2->midCommon.size() ? std::move(hm1) : std::move(hm2);
    }

    // The I-function answers in long/short terms; put them back in 1/2 terms.
    if (firstLonger) {
        return hm;
    }
    return HalfMatch{hm->text2A, hm->text2B, hm->text1A, hm->text1B, hm->midCommon};
}

std::optional<DiffMatchPatch::HalfMatch>
DiffMatchPatch::_diffHalfMatchI(QStringView longText, QStringView shortText, int i) {
    const QStringView seed = longText.mid(i, longText.size() / 4);
    qsizetype j = -1;
    int bestLength = 0;
    qsizetype bestJ = 0;
    int bestPrefix = 0;
    int bestSuffix = 0;
    while ((j = shortText.indexOf(seed, j + 1)) != -1) {
        const int prefixLength = diffCommonPrefix(longText.mid(i), shortText.mid(j));
        const int suffixLength = diffCommonSuffix(longText.left(i), shortText.left(j));
        if (bestLength < suffixLength + prefixLength) {
            bestLength = suffixLength + prefixLength;
            bestJ = j;
            bestPrefix = prefixLength;
            bestSuffix = suffixLength;
        }
    }
    if (bestLength * 2 < longText.size()) {
        return std::nullopt;
    }
    return HalfMatch{longText.left(i - bestSuffix), longText.mid(i + bestPrefix),
                     shortText.left(bestJ - bestSuffix), shortText.mid(bestJ + bestPrefix),
                     shortText.mid(bestJ - bestSuffix, bestLength)};
}

void DiffMatchPatch::diffCleanupMerge(DiffList &diffs) const {
    // The texts the list turns one into the other, and the list as their
    // spans: one merge for the search's lists and for lists handed in.
    QString text1;
    QString text2;
    DiffSpans spans;
    spans.reserve(diffs.size() + 1);
    for (const Diff &diff : diffs) {
        if (diff.operation != Operation::insert) {
            text1 += diff.text;
        }
        if (diff.operation != Operation::delete_) {
            text2 += diff.text;
        }
        spans.push_back(DiffSpan{diff.operation, int(diff.text.size())});
    }
    _merge(_units(text1), _units(text2), spans, 0);
    diffs = toDiffs(text1, text2, spans);
}



void DiffMatchPatch::diffCleanupSemantic(DiffList &diffs) const {
    bool changes = false;
    // The stack of equalities is a counter over a sparse array, exactly as in
    // the reference: after an elimination at the bottom the counter goes
    // below zero and the entries written there are forgotten by later
    // eliminations. A plain stack would re-evaluate different equalities.
    std::unordered_map<long long, std::ptrdiff_t> equalities;
    long long equalitiesLength = 0;
    // An empty equality counts as none, as in the reference.
    QString lastEquality;
    bool haveLastEquality = false;
    std::ptrdiff_t pointer = 0;
    qsizetype insertions1 = 0, deletions1 = 0, insertions2 = 0, deletions2 = 0;
    while (pointer < std::ssize(diffs)) {
        if (diffs[pointer].operation == Operation::equal) {
            equalities[equalitiesLength++] = pointer;
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = 0;
            deletions2 = 0;
            lastEquality = diffs[pointer].text;
            haveLastEquality = true;
        } else {
            if (diffs[pointer].operation == Operation::insert) {
                insertions2 += diffs[pointer].text.size();
            } else {
                deletions2 += diffs[pointer].text.size();
            }
            if (haveLastEquality && !lastEquality.isEmpty()
                && lastEquality.size() <= std::max(insertions1, deletions1)
                && lastEquality.size() <= std::max(insertions2, deletions2)) {
                const std::ptrdiff_t at = equalities[equalitiesLength - 1];
                _insert(diffs, at, Diff{Operation::delete_, lastEquality});
                diffs[at + 1].operation = Operation::insert;
                // Drop the equality just removed and the previous one, which
                // needs to be evaluated again.
                equalitiesLength -= 2;
                pointer = equalitiesLength > 0 ? equalities[equalitiesLength - 1] : -1;
                insertions1 = deletions1 = insertions2 = deletions2 = 0;
                haveLastEquality = false;
                lastEquality.clear();
                changes = true;
            }
        }
        ++pointer;
    }

    if (changes) {
        diffCleanupMerge(diffs);
    }
    _diffCleanupSemanticLossless(diffs);

    // Extract overlaps between a deletion and the insertion that follows it.
    // The shortened texts may become empty; they stay, as in the reference.
    pointer = 1;
    while (pointer < std::ssize(diffs)) {
        if (diffs[pointer - 1].operation == Operation::delete_
            && diffs[pointer].operation == Operation::insert) {
            const QString deletion = diffs[pointer - 1].text;
            const QString insertion = diffs[pointer].text;
            const int overlap1 = _diffCommonOverlap(deletion, insertion);
            const int overlap2 = _diffCommonOverlap(insertion, deletion);
            if (overlap1 >= overlap2) {
                if (2 * overlap1 >= deletion.size() || 2 * overlap1 >= insertion.size()) {
                    _insert(diffs, pointer, Diff{Operation::equal, insertion.left(overlap1)});
                    diffs[pointer - 1].text = deletion.left(deletion.size() - overlap1);
                    diffs[pointer + 1].text = insertion.mid(overlap1);
                    ++pointer;
                }
            } else if (2 * overlap2 >= deletion.size() || 2 * overlap2 >= insertion.size()) {
                _insert(diffs, pointer, Diff{Operation::equal, deletion.left(overlap2)});
                diffs[pointer - 1] = Diff{Operation::insert, insertion.left(insertion.size() - overlap2)};
                diffs[pointer + 1] = Diff{Operation::delete_, deletion.mid(overlap2)};
                ++pointer;
            }
            ++pointer;
        }
        ++pointer;
    }
}

int DiffMatchPatch::diffCleanupSemanticScore(QStringView one, QStringView two) {
    if (one.isEmpty() || two.isEmpty()) {
        return 6;
    }
    const QChar char1 = one.back();
    const QChar char2 = two.front();
    const bool nonAlphaNumeric1 = !_isAlphaNumeric(char1);
    const bool nonAlphaNumeric2 = !_isAlphaNumeric(char2);
    const bool whiteSpace1 = nonAlphaNumeric1 && _isWhiteSpace(char1);
    const bool whiteSpace2 = nonAlphaNumeric2 && _isWhiteSpace(char2);
    const bool lineBreak1 = whiteSpace1 && _isLineBreak(char1);
    const bool lineBreak2 = whiteSpace2 && _isLineBreak(char2);
    const bool blankLine1 = lineBreak1 && _endsWithBlankLine(one);
    const bool blankLine2 = lineBreak2 && _startsWithBlankLine(two);
    if (blankLine1 || blankLine2) {
        return 5;
    }
    if (lineBreak1 || lineBreak2) {
        return 4;
    }
    if (nonAlphaNumeric1 && !whiteSpace1 && whiteSpace2) {
        return 3;
    }
    if (whiteSpace1 || whiteSpace2) {
        return 2;
    }
    if (nonAlphaNumeric1 || nonAlphaNumeric2) {
        return 1;
    }
    return 0;
}

void DiffMatchPatch::_diffCleanupSemanticLossless(DiffList &diffs) const {
    std::ptrdiff_t pointer = 1;
    while (pointer < std::ssize(diffs) - 1) {
        if (diffs[pointer - 1].operation == Operation::equal
            && diffs[pointer + 1].operation == Operation::equal) {
            QString equality1 = diffs[pointer - 1].text;
            QString edit = diffs[pointer].text;
            QString equality2 = diffs[pointer + 1].text;

            // First shift the edit as far left as possible.
            const int commonOffset = diffCommonSuffix(equality1, edit);
            if (commonOffset != 0) {
                const QString common = edit.right(commonOffset);
                equality1.chop(commonOffset);
                edit = common + edit.left(edit.size() - commonOffset);
                equality2 = common + equality2;
            }

            // Then step right one character at a time, keeping the best fit;
            // the later position wins a tie.
            QString bestEquality1 = equality1;
            QString bestEdit = edit;
            QString bestEquality2 = equality2;
            int bestScore = diffCleanupSemanticScore(equality1, edit)
                + diffCleanupSemanticScore(edit, equality2);
            while (!edit.isEmpty() && !equality2.isEmpty() && edit.front() == equality2.front()) {
                equality1 += edit.front();
                edit = edit.mid(1) + equality2.front();
                equality2.remove(0, 1);
                const int score = diffCleanupSemanticScore(equality1, edit)
                    + diffCleanupSemanticScore(edit, equality2);
                if (score >= bestScore) {
                    bestScore = score;
                    bestEquality1 = equality1;
                    bestEdit = edit;
                    bestEquality2 = equality2;
                }
            }

            if (diffs[pointer - 1].text != bestEquality1) {
                if (!bestEquality1.isEmpty()) {
                    diffs[pointer - 1].text = bestEquality1;
                } else {
                    _erase(diffs, pointer - 1);
                    --pointer;
                }
                diffs[pointer].text = bestEdit;
                if (!bestEquality2.isEmpty()) {
                    diffs[pointer + 1].text = bestEquality2;
                } else {
                    _erase(diffs, pointer + 1);
                    --pointer;
                }
            }
        }
        ++pointer;
    }
}

} // namespace compare
