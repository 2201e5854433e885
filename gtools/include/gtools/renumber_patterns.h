#pragma once

// The five line patterns of renumbering, as scanners that accept exactly
// what the expressions accept on one line (a line holds no line break, so
// the multi-line mode of the header pattern changes nothing): running five
// regular expressions over each line of a 2 M-line program cost seconds.
// \s and \d are ASCII classes, as in the expressions.

#include <QChar>
#include <QStringView>

namespace gtools::renumber_patterns {

// \s: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
// "^\s*(N\d+)?\s*[:O]\d+.*"
bool isProgramHeader(QStringView t);
// "^\s*%{1,2}\s*(\(.*\))?\s*$"
bool isProgramSep(QStringView t);
// The end of "^N([\d]+)\s*", or 0 when the line does not begin with a block
// number.
qsizetype blockNumberEnd(QStringView t);
// The end of "^/[1-9]?\s*", the block-skip mark that opens a block (with
// its optional level, /2 to /9 on controls that have levels), or 0. A
// block-skip line's number stands after the mark.
qsizetype blockSkipEnd(QStringView t);
// ".*(M97|M99\s*P\d+|GOTO|G70|G71|G72|G73).*", case-insensitive: anywhere.
bool hasDynamicRef(QStringView t);
// "^\s*\(.*\)\s*$"
bool isCommentLine(QStringView t);

}  // namespace gtools::renumber_patterns
