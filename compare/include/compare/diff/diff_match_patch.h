#pragma once

// The diff half of the published diff-match-patch algorithm (Myers' O(ND)
// bisection, line-level pre-pass, merge and semantic clean-ups) on UTF-16
// text. Results are meant to be identical, difference for difference, to the
// reference implementation: every choice below follows it, including its
// quirks (empty differences left behind by the overlap extraction). Texts
// are never converted through UTF-8: the line mode
// encodes line numbers as single code units, lone surrogates included.
//
// Not thread-affine: a DiffMatchPatch is a value with one setting and may be
// used on any thread, one thread at a time.

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace compare {

enum class Operation { delete_, insert, equal };

// "Operation.delete", "Operation.insert", "Operation.equal".
QString toString(Operation op);

struct Diff {
    Operation operation = Operation::equal;
    QString text;

    friend bool operator==(const Diff &, const Diff &) = default;
};

// "Diff(Operation.insert,"a¶b")": line feeds shown as pilcrows.
QString toString(const Diff &diff);
size_t qHash(const Diff &diff, size_t seed = 0) noexcept;

using DiffList = std::vector<Diff>;

// A difference by its length alone: its text is the next `length` code
// units of the first text (an equality or a deletion) or of the second (an
// equality or an insertion), counted from where the differences before it
// end there. A list of differences of two texts says as much as spans as it
// does with its strings.
struct DiffSpan {
    Operation operation = Operation::equal;
    int length = 0;

    friend bool operator==(const DiffSpan &, const DiffSpan &) = default;
};
using DiffSpans = std::vector<DiffSpan>;

class DiffMatchPatch {
public:
    using Clock = std::chrono::steady_clock;

    // Seconds the bisection may run; 0 or less means no limit.
    double diffTimeout = 1.0;

    // The differences that turn text1 into text2. checkLines allows the
    // line-level pre-pass on long texts; deadline bounds the whole call
    // (computed from diffTimeout when absent) and is handed down unchanged to
    // every recursive call.
    DiffList diffMain(const QString &text1, const QString &text2, bool checkLines = true,
                      std::optional<Clock::time_point> deadline = std::nullopt) const;
    // diffMain's differences as spans of the two texts: a short pair is
    // diffed without a string per difference.
    DiffSpans diffSpans(const QString &text1, const QString &text2, bool checkLines = true,
                        std::optional<Clock::time_point> deadline = std::nullopt) const;
    // The differences that `spans` of text1 against text2 stand for.
    static DiffList toDiffs(const QString &text1, const QString &text2, const DiffSpans &spans);

    void diffCleanupMerge(DiffList &diffs) const;
    void diffCleanupSemantic(DiffList &diffs) const;

    static int diffCommonPrefix(QStringView text1, QStringView text2);
    static int diffCommonSuffix(QStringView text1, QStringView text2);

    // Exposed for tests; not part of what callers need.
    struct LinesToChars {
        QString chars1;
        QString chars2;
        std::vector<QString> lineArray;
    };
    static LinesToChars _diffLinesToChars(const QString &text1, const QString &text2);
    static void _diffCharsToLines(DiffList &diffs, const std::vector<QString> &lineArray);
    static int _diffCommonOverlap(QStringView text1, QStringView text2);
    static int diffCleanupSemanticScore(QStringView one, QStringView two);
    void _diffCleanupSemanticLossless(DiffList &diffs) const;

private:
    // The recursion of diffMain, over spans of the two texts.
    class Search;

    DiffList _diffLineMode(const QString &text1, const QString &text2,
                           Clock::time_point deadline) const;

    // Views of the two texts handed to _diffHalfMatch.
    struct HalfMatch {
        QStringView text1A, text1B, text2A, text2B, midCommon;
    };
    std::optional<HalfMatch> _diffHalfMatch(QStringView text1, QStringView text2) const;
    static std::optional<HalfMatch> _diffHalfMatchI(QStringView longText, QStringView shortText, int i);
};

} // namespace compare
