#pragma once

// The line grammar. `LineParser` keeps its buffers between lines so that a
// run allocates nothing per line once the buffers have grown; the word views
// it returns stay valid until its next parse.

#include "gcode/program.h"

#include <QStringView>

#include <string>
#include <vector>

namespace gcode {

struct WordView {
    QStringView letter;
    QStringView number;
};

class LineParser {
public:
    // Upper-cases and trims the line, then splits it into words; raises
    // InstructionException("unmatched word" | "unmatched parenthesis" |
    // "Unknown character \"c\"") with the line. Lines that are empty or start
    // with "'", ":", "O" or "%" have no words.
    const std::vector<WordView> &parse(const LineInfo &info) { return parse(info.line, info.code); }
    // The same for line `line` with text `code`, without a LineInfo (whose
    // string copy costs two atomic count changes) unless an error needs it.
    const std::vector<WordView> &parse(int line, const QString &code);
    // The words of the last parse.
    const std::vector<WordView> &words() const { return _words; }

private:
    template <bool AsciiOnly>
    bool _scan(int line, const QString &code, const char16_t *src, size_t begin, size_t end);

    std::u16string _upper;  // the line with full case mapping, for non-ASCII lines only
    std::u16string _text;
    std::vector<WordView> _words;
};

// A code number as the tables compare it: the exact text, read as up to two
// decimal digits ("1" -> 1, "01" -> 101, "17" -> 17); -1 for any other text
// (three or more characters, a sign or a point). One- and two-digit texts are
// kept apart (1 vs 101) so that "1" and "01" can still be told from "001".
inline int codeNumber(QStringView n) {
    auto digit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9' ? c.unicode() - u'0' : -1; };
    if (n.size() == 1) {
        return digit(n[0]);
    }
    if (n.size() == 2) {
        const int a = digit(n[0]);
        const int b = digit(n[1]);
        return a < 0 || b < 0 ? -1 : 100 + a * 10 + b;
    }
    return -1;
}

// The decimal value of a word's number text: optional sign, digits with an
// optional point and further digits, or a point and digits. Anything else
// raises InstructionException("Invalid number \"text\"") with the line.
// Values beyond the double range become infinite, values below it zero.
double parseNumber(QStringView text, int line, const QString &code);
inline double parseNumber(QStringView text, const LineInfo &info) { return parseNumber(text, info.line, info.code); }

}  // namespace gcode
