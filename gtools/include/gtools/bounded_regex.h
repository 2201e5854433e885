#pragma once

// Regular expressions typed by users (sync rules, split patterns of
// imported configurations), run with a bounded match budget so that a
// runaway pattern ("(a+)+$" against a long line) ends in an error the
// caller can show instead of a frozen editor.
//
// Matching is on UTF-16 code units, case-sensitive unless asked, without
// multi-line mode, the dot not matching a line end, and not Unicode-aware
// (\d is an ASCII digit): the leftmost match, greedy as usual. Positions are
// QString indexes.
//
// A BoundedRegex owns its scratch space, so one object serves one thread at
// a time; copies share the compiled pattern but not the scratch space.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace gtools {

// An invalid pattern (the engine's message with the offset of the fault), or
// a search that used up its budget.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RegexMatch {
    struct Group {
        qsizetype start = -1;  // -1: the group took no part in the match
        qsizetype end = -1;
        bool matched() const { return start >= 0; }
    };
    Group whole;
    std::vector<Group> groups;  // groups[0] is capture group 1
};

class BoundedRegex {
public:
    // Steps of the engine one search may take (its match limit). Ordinary
    // patterns over NC lines need a few hundred; a backtracking explosion
    // reaches this within milliseconds.
    static constexpr unsigned defaultBudget = 200'000;

    // Throws RegexError for an invalid pattern.
    explicit BoundedRegex(const QString& pattern, bool caseInsensitive = false, unsigned budget = defaultBudget);
    BoundedRegex(const BoundedRegex& other);
    BoundedRegex& operator=(const BoundedRegex& other);
    BoundedRegex(BoundedRegex&&) noexcept;
    BoundedRegex& operator=(BoundedRegex&&) noexcept;
    ~BoundedRegex();

    // The message a user sees for an invalid pattern, or none when it compiles.
    static std::optional<QString> validate(const QString& pattern, bool caseInsensitive = false);

    // The first match in text, or none. Throws RegexError when the search
    // runs out of budget.
    std::optional<RegexMatch> match(QStringView text) const;
    bool hasMatch(QStringView text) const { return match(text).has_value(); }

    int captureCount() const;
    const QString& pattern() const { return _pattern; }

private:
    struct Code;
    struct Scratch;
    void _initScratch();
    QString _pattern;
    std::shared_ptr<const Code> _code;
    std::unique_ptr<Scratch> _scratch;
    unsigned _budget;
};

}  // namespace gtools
