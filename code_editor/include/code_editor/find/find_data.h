#pragma once

#include "code_editor/controllers/position.h"

#include <QHashFunctions>
#include <QString>

namespace code_editor {

// One search as the find bar sets it. Immutable by convention.
struct FindData {
    QString text;
    QString replacement{};  // a search alone gives only its text
    bool caseSensitive = false;
    bool word = false;
    bool regex = false;

    // The PCRE2 pattern: the text escaped unless `regex`, wrapped in
    // letter/digit look-arounds for `word` (no group around it: with a
    // top-level alternation the look-behind binds to the first alternative
    // and the look-ahead to the last, as users of this search expect).
    QString pattern() const;
    // "FindData(text: ..., caseSensitive: ..., word: ...)".
    QString toString() const;

    friend bool operator==(const FindData&, const FindData&) = default;
};

inline std::size_t qHash(const FindData& d, std::size_t seed = 0) noexcept
{
    return seed ^ ::qHash(d.text) ^ ::qHash(d.replacement) ^ ::qHash(d.caseSensitive) ^ ::qHash(d.word)
           ^ ::qHash(d.regex);
}

// One match on one line; `end` is exclusive.
struct FindMatch {
    int line = 0;
    int start = 0;
    int end = 0;

    Position from() const { return Position(line, start); }
    Position to() const { return Position(line, end); }
    QString toString() const;

    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

} // namespace code_editor
