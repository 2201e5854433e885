#pragma once

// The shared core of the word-address highlighters (ISO G-code, Siemens):
// the colours both dialects give the same, the rules both have, the address
// letter styles and the rule table built on first use. A dialect supplies
// its colour set and its table; the table is data, a list of rows made of
// the dialect's own expressions and the shared rules.

#include "code_editor/highlight/colour_helpers.h"
#include "code_editor/highlight/highlighter.h"

#include <QRegularExpression>
#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace code_editor {

// The colours every word-address dialect shares. The letter table holds
// the address letters of both dialects; a dialect may add its own.
struct AddressColors {
    HighlightData headerLine;
    HighlightData blockNumber;
    HighlightData comment;
    HighlightData quoteComment;
    HighlightData gCode;
    HighlightData mCode;
    LetterStyles letters;

    static AddressColors light();
    static AddressColors dark();
};

// The expressions of a dialect's table, compiled case-insensitively with
// the ECMAScript options. Initialise a function-local static with it, so
// that a dialect compiles its expressions once per process (C++ statics are
// initialised thread-safely) and all its highlighters share them.
std::vector<QRegularExpression> compileTablePatterns(std::initializer_list<QString> patterns);

class AddressHighlighter : public Highlighter {
public:
    // Built from _buildRules() on first use and kept.
    const RuleTable& regexType() const final;
    std::optional<HighlightData> headerHighlight() const final;

protected:
    // The rules both dialects have, each with the same expression and style.
    enum class SharedRule {
        start,        // "START", as a G code
        blockNumber,  // "N10" at the line start
        gCode,        // "G1", "G54.1"
        mCode,        // "M3", unless a G65 stands before it on the line
        percent,      // "%" or "%%" at the line start, as a G code
        quoteComment, // "'" to the line end
    };

    // The dialect's colour set; must live as long as the highlighter.
    virtual const AddressColors& _colors() const = 0;
    // The dialect's table, in application order (later rules win).
    virtual RuleTable _buildRules() const = 0;

    HighlightRule _shared(SharedRule rule) const;
    // An address word ("X-1.5", "R#12"): the letter and its value in the
    // letter table's styles; a letter without an entry (every lower-case
    // one: lookups use the matched letter unchanged) gets `unknownLetter`
    // for both.
    HighlightRule _addressWord(const HighlightData& unknownLetter) const;
    // The styles of group 1 as an address letter alone, `unknownLetter` for a
    // letter without an entry.
    StyleFunction _letterStyle(const HighlightData& unknownLetter) const;

    // One style for the whole match or its only group.
    static StyleFunction _style(const HighlightData& data);

private:
    mutable std::optional<RuleTable> _regex;
};

} // namespace code_editor
