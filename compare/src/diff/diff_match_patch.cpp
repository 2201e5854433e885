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

DiffList DiffMatchPatch::diffMain(const QString &text1, const QString &text2, bool checkLines,
                                  std::optional<Clock::time_point> deadline) const {
    if (!deadline) {
        // A NaN limit never expires, as in the reference.
        const bool limited = diffTimeout > 0 && !std::isnan(diffTimeout);
        deadline = Clock::now()
            + (limited ? std::chrono::milliseconds(static_cast<long long>(diffTimeout * 1000))
                       : std::chrono::milliseconds(std::chrono::hours(24 * 365)));
    }

    if (text1 == text2) {
        if (text1.isEmpty()) {
            return {};
        }
        return {Diff{Operation::equal, text1}};
    }
    return _diffMain(text1, text2, checkLines, *deadline);
}

// The recursion works on views of the caller's texts: a text is copied only
// into the difference that holds it, never into the parts handed down.
DiffList DiffMatchPatch::_diffMain(QStringView text1, QStringView text2, bool checkLines,
                                   Clock::time_point deadline) const {
    if (text1 == text2) {
        if (text1.isEmpty()) {
            return {};
        }
        return {Diff{Operation::equal, text1.toString()}};
    }

    const int prefixLength = diffCommonPrefix(text1, text2);
    const int suffixLength = diffCommonSuffix(text1.mid(prefixLength), text2.mid(prefixLength));
    DiffList diffs;
    // Room for the common ends, a split's two halves and the merge's closing
    // equality, so that a short pair's list is allocated once.
    diffs.reserve(8);
    if (prefixLength != 0) {
        diffs.push_back(Diff{Operation::equal, text1.left(prefixLength).toString()});
    }
    _diffCompute(text1.mid(prefixLength, text1.size() - prefixLength - suffixLength),
                 text2.mid(prefixLength, text2.size() - prefixLength - suffixLength), checkLines, deadline, diffs);
    if (suffixLength != 0) {
        diffs.push_back(Diff{Operation::equal, text1.right(suffixLength).toString()});
    }
    diffCleanupMerge(diffs);
    return diffs;
}

namespace {

void _append(DiffList &diffs, DiffList &&more) {
    diffs.insert(diffs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

} // namespace

void DiffMatchPatch::_diffCompute(QStringView text1, QStringView text2, bool checkLines,
                                  Clock::time_point deadline, DiffList &diffs) const {
    if (text1.isEmpty()) {
        diffs.push_back(Diff{Operation::insert, text2.toString()});
        return;
    }
    if (text2.isEmpty()) {
        diffs.push_back(Diff{Operation::delete_, text1.toString()});
        return;
    }

    const bool firstLonger = text1.size() > text2.size();
    const QStringView longText = firstLonger ? text1 : text2;
    const QStringView shortText = firstLonger ? text2 : text1;
    const qsizetype i = longText.indexOf(shortText);
    if (i != -1) {
        // Empty outer parts stay in the list; the caller's merge removes them.
        const Operation op = firstLonger ? Operation::delete_ : Operation::insert;
        diffs.push_back(Diff{op, longText.left(i).toString()});
        diffs.push_back(Diff{Operation::equal, shortText.toString()});
        diffs.push_back(Diff{op, longText.mid(i + shortText.size()).toString()});
        return;
    }

    if (shortText.size() == 1) {
        diffs.push_back(Diff{Operation::delete_, text1.toString()});
        diffs.push_back(Diff{Operation::insert, text2.toString()});
        return;
    }

    if (const std::optional<HalfMatch> hm = _diffHalfMatch(text1, text2)) {
        DiffList diffsA = _diffMain(hm->text1A, hm->text2A, checkLines, deadline);
        DiffList diffsB = _diffMain(hm->text1B, hm->text2B, checkLines, deadline);
        _append(diffs, std::move(diffsA));
        diffs.push_back(Diff{Operation::equal, hm->midCommon.toString()});
        _append(diffs, std::move(diffsB));
        return;
    }

    if (checkLines && text1.size() > 100 && text2.size() > 100) {
        _append(diffs, _diffLineMode(text1.toString(), text2.toString(), deadline));
        return;
    }
    _diffBisect(text1, text2, deadline, diffs);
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

void DiffMatchPatch::_diffBisect(QStringView text1, QStringView text2, Clock::time_point deadline,
                                 DiffList &diffs) const {
    const int length1 = int(text1.size());
    const int length2 = int(text2.size());
    const int maxD = (length1 + length2 + 1) / 2;
    // Step d of the search walks at most 2d + 2 diagonals. The clock is read
    // once some kClockBudget diagonals have been walked since the last
    // reading, not before every step: a refinement is mostly searches of a
    // few steps each, where the readings cost more than the search. One that
    // cannot walk that many at all (maxD <= 16) never reads it; any other
    // reads it first, before touching memory, which matters when a
    // whole-file diff has already run out of time.
    constexpr long kClockBudget = 256;
    auto coarse = [&] {
        diffs.push_back(Diff{Operation::delete_, text1.toString()});
        diffs.push_back(Diff{Operation::insert, text2.toString()});
    };
    if (long(maxD) * maxD > kClockBudget && Clock::now() > deadline) {
        coarse();
        return;
    }
    const int vLength = 2 * maxD;

    // Both vectors live in one scratch buffer reused by the recursion (the
    // split happens after the search is over), so a long diff does not pay a
    // fresh page-faulting allocation per call. Very large ones allocate
    // their own so the thread does not keep the memory afterwards.
    constexpr size_t kScratchLimit = size_t(4) << 20;
    thread_local std::vector<int> scratch;
    std::vector<int> own;
    const size_t needed = 2 * size_t(vLength);
    std::vector<int> &buffer = needed <= kScratchLimit ? scratch : own;
    if (buffer.size() < needed) {
        buffer.resize(needed);
    }
    const char16_t *s1 = text1.utf16();
    const char16_t *s2 = text2.utf16();
    const std::optional<detail::SnakeSplit> split = detail::middleSnake(
        length1, length2, buffer.data(), vLength,
        [deadline, step = 0L, walked = 0L]() mutable {
            walked += 2 * step++;
            if (walked < kClockBudget) {
                return false;
            }
            walked = 0;
            return Clock::now() > deadline;
        },
        [s1, s2](int x, int y, int n) { return _matchForward(s1 + x, s2 + y, n); },
        [s1, s2, length1, length2](int x, int y, int n) {
            return _matchBackward(s1 + length1 - x, s2 + length2 - y, n);
        });
    if (split) {
        _diffBisectSplit(text1, text2, split->x, split->y, deadline, diffs);
        return;
    }
    // Out of time, or no commonality at all.
    coarse();
}

void DiffMatchPatch::_diffBisectSplit(QStringView text1, QStringView text2, int x, int y,
                                      Clock::time_point deadline, DiffList &diffs) const {
    DiffList diffsA = _diffMain(text1.left(x), text2.left(y), false, deadline);
    DiffList diffsB = _diffMain(text1.mid(x), text2.mid(y), false, deadline);
    _append(diffs, std::move(diffsA));
    _append(diffs, std::move(diffsB));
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

namespace {

// Whether the first pass of diffCleanupMerge would leave `diffs` as it is:
// no empty text, no equality next to another, and every run of edits either
// a single edit or one deletion followed by one insertion that share neither
// end. Most lists the recursion hands back are like that already, and the
// pass would rebuild every group to get the same list.
bool _isMerged(const DiffList &diffs) {
    const std::ptrdiff_t n = std::ssize(diffs);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const Diff &diff = diffs[k];
        if (diff.text.isEmpty()) {
            return false;
        }
        if (diff.operation == Operation::equal) {
            if (k + 1 < n && diffs[k + 1].operation == Operation::equal) {
                return false;
            }
            continue;
        }
        if (k + 1 == n || diffs[k + 1].operation == Operation::equal) {
            continue;
        }
        // A run of at least two edits.
        if (diff.operation != Operation::delete_ || diffs[k + 1].operation != Operation::insert
            || (k + 2 < n && diffs[k + 2].operation != Operation::equal)) {
            return false;
        }
        const QString &deleted = diff.text;
        const QString &inserted = diffs[k + 1].text;
        if (deleted.isEmpty() || inserted.isEmpty() || deleted.front() == inserted.front()
            || deleted.back() == inserted.back()) {
            return false;
        }
        ++k;
    }
    return true;
}

} // namespace

void DiffMatchPatch::diffCleanupMerge(DiffList &diffs) const {
    if (!_isMerged(diffs)) {
        _diffCleanupMergeGroups(diffs);
    }

    // Second pass: shift single edits surrounded by equalities sideways to
    // eliminate an equality, e.g. A<ins>BA</ins>C -> <ins>AB</ins>AC.
    bool changes = false;
    std::ptrdiff_t pointer = 1;
    while (pointer < std::ssize(diffs) - 1) {
        if (diffs[pointer - 1].operation == Operation::equal
            && diffs[pointer + 1].operation == Operation::equal) {
            const QString &previous = diffs[pointer - 1].text;
            const QString &next = diffs[pointer + 1].text;
            QString &edit = diffs[pointer].text;
            if (edit.endsWith(previous)) {
                edit = previous + edit.left(edit.size() - previous.size());
                diffs[pointer + 1].text = previous + next;
                _erase(diffs, pointer - 1);
                changes = true;
            } else if (edit.startsWith(next)) {
                diffs[pointer - 1].text += next;
                edit = edit.mid(next.size()) + next;
                _erase(diffs, pointer + 1);
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) {
        diffCleanupMerge(diffs);
    }
}

void DiffMatchPatch::_diffCleanupMergeGroups(DiffList &diffs) {
    // A dummy equality closes the last group of edits.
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
            ++pointer;
            break;
        case Operation::delete_:
            ++countDelete;
            textDelete += diffs[pointer].text;
            ++pointer;
            break;
        case Operation::equal:
            if (countDelete + countInsert > 1) {
                if (countDelete != 0 && countInsert != 0) {
                    // Factor out a common prefix.
                    int common = diffCommonPrefix(textInsert, textDelete);
                    if (common != 0) {
                        const std::ptrdiff_t before = pointer - countDelete - countInsert - 1;
                        if (before >= 0 && diffs[before].operation == Operation::equal) {
                            diffs[before].text += QStringView(textInsert).left(common);
                        } else {
                            _insert(diffs, 0, Diff{Operation::equal, textInsert.left(common)});
                            ++pointer;
                        }
                        textInsert.remove(0, common);
                        textDelete.remove(0, common);
                    }
                    // Factor out a common suffix.
                    common = diffCommonSuffix(textInsert, textDelete);
                    if (common != 0) {
                        diffs[pointer].text.prepend(QStringView(textInsert).right(common));
                        textInsert.chop(common);
                        textDelete.chop(common);
                    }
                }
                // Replace the group by at most one deletion and one insertion.
                pointer -= countDelete + countInsert;
                _erase(diffs, pointer, countDelete + countInsert);
                if (!textDelete.isEmpty()) {
                    _insert(diffs, pointer, Diff{Operation::delete_, textDelete});
                    ++pointer;
                }
                if (!textInsert.isEmpty()) {
                    _insert(diffs, pointer, Diff{Operation::insert, textInsert});
                    ++pointer;
                }
                ++pointer;
            } else if (pointer != 0 && diffs[pointer - 1].operation == Operation::equal) {
                diffs[pointer - 1].text += diffs[pointer].text;
                _erase(diffs, pointer);
            } else {
                ++pointer;
            }
            countInsert = 0;
            countDelete = 0;
            textDelete.clear();
            textInsert.clear();
            break;
        }
    }
    if (!diffs.empty() && diffs.back().text.isEmpty()) {
        diffs.pop_back();
    }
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
