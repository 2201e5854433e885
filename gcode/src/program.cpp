#include "gcode/program.h"

#include "gcode/exceptions.h"
#include "gcode/line_parser.h"

#include <QHash>

#include <charconv>
#include <cstdint>
#include <string>
#include <cmath>
#include <system_error>

namespace gcode {

Program Program::fromText(const QString &text) {
    Program program;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            program.lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A final line end does not open another line.
    if (start < n) {
        program.lines.append(text.mid(start));
    }
    return program;
}

QString LineInfo::toString() const { return QStringLiteral("line ") + QString::number(line + 1) + QStringLiteral(": ") + code; }

size_t qHash(const LineInfo &info, size_t seed) noexcept { return ::qHash(info.line, seed) ^ ::qHash(info.code, seed); }

namespace {

bool _isAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Exact powers of ten: a double holds 10^k exactly up to k = 22.
constexpr double _pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

const std::vector<WordView> &LineParser::parse(int line, const QString &code) {
    _words.clear();
    const auto *src = reinterpret_cast<const char16_t *>(code.constData());
    size_t begin = 0;
    size_t end = static_cast<size_t>(code.size());
    while (begin < end && _isAsciiSpace(src[begin])) {
        ++begin;
    }
    while (end > begin && _isAsciiSpace(src[end - 1])) {
        --end;
    }
    if (begin == end || _scan<true>(line, code, src, begin, end)) {
        return _words;
    }
    // Full Unicode case mapping and white space only for the rare line that
    // needs it; "ß" becomes "SS" exactly as elsewhere in the editor.
    _words.clear();
    const QString up = code.toUpper().trimmed();
    _upper.assign(reinterpret_cast<const char16_t *>(up.constData()), static_cast<size_t>(up.size()));
    if (!_upper.empty()) {
        _scan<false>(line, code, _upper.data(), 0, _upper.size());
    }
    return _words;
}

// One pass over the trimmed, non-empty range [begin, end) of `src`. In the
// ASCII pass, lower-case letters are upper-cased on the fly and the pass
// gives up (false) at the first character beyond ASCII, so that the caller
// can redo the line with full case mapping; errors met before that
// character are the same in both passes, since the text up to it is.
template <bool AsciiOnly>
bool LineParser::_scan(int line, const QString &code, const char16_t *src, size_t begin, size_t end) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c; };
    const char16_t first = upper(src[begin]);
    if (AsciiOnly && first >= 0x80) {
        return false;
    }
    if (first == u'\'' || first == u':' || first == u'O' || first == u'%') {
        return true;
    }
    // Word texts are copied compactly into _text, which never shrinks and is
    // sized for the whole line before the pass, so that the views taken
    // during the pass stay valid: spaces inside a word are skipped, so a word
    // need not be contiguous in the line.
    if (_text.size() < end - begin) {
        _text.resize(end - begin);
    }
    char16_t *const out = _text.data();
    size_t used = 0;
    constexpr size_t none = static_cast<size_t>(-1);
    size_t letter = none, number = none;
    bool comment = false;
    auto closeWord = [&] {
        if (letter != none && number != none) {
            _words.push_back({QStringView(out + letter, static_cast<qsizetype>(number - letter)),
                              QStringView(out + number, static_cast<qsizetype>(used - number))});
        } else if (letter != none || number != none) {
            throw InstructionException(LineInfo{line, code}, QStringLiteral("unmatched word"));
        }
        letter = number = none;
    };
    for (size_t i = begin; i < end; ++i) {
        const char16_t c = upper(src[i]);
        if (c >= u'A' && c <= u'Z') {
            if (comment) {
                continue;
            }
            if (letter != none && number != none) {
                closeWord();
            }
            if (letter == none) {
                letter = used;
            }
            number = none;  // a number without a letter is dropped
            out[used++] = c;
            continue;
        }
        if (c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')) {
            if (comment) {
                continue;
            }
            if (number == none) {
                number = used;
            }
            out[used++] = c;
            continue;
        }
        if (c == u' ') {
            continue;
        }
        if (AsciiOnly && c >= 0x80) {
            return false;
        }
        if (c == u'(' || c == u')') {
            closeWord();
            if (c == u'(') {
                comment = true;
            } else if (!comment) {
                throw InstructionException(LineInfo{line, code}, QStringLiteral("unmatched parenthesis"));
            } else {
                comment = false;
            }
            continue;
        }
        if (comment) {
            continue;
        }
        throw InstructionException(LineInfo{line, code}, QStringLiteral("Unknown character \"") + QChar(c) +
                                                          QLatin1Char('"'));
    }
    closeWord();
    return true;
}

double parseNumber(QStringView text, int line, const QString &code) {
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    const size_t n = static_cast<size_t>(text.size());
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const size_t digitsStart = i;
    // All digits as one integer (leading zeros dropped) over 10^fracDigits:
    // exact while it has at most 19 significant digits.
    std::uint64_t mantissa = 0;
    size_t significant = 0, intDigits = 0, fracDigits = 0;
    bool nonZeroInt = false;
    auto digit = [&](char16_t c) {
        const unsigned d = static_cast<unsigned>(c - u'0');
        if (mantissa != 0 || d != 0) {
            if (++significant <= 19) {
                mantissa = mantissa * 10 + d;
            }
        }
    };
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
        nonZeroInt = nonZeroInt || s[i] != u'0';
        digit(s[i]);
        ++i;
        ++intDigits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') {
            digit(s[i]);
            ++i;
            ++fracDigits;
        }
    }
    if (i != n || intDigits + fracDigits == 0) {
        throw InstructionException(LineInfo{line, code},
                                   QStringLiteral("Invalid number \"") + text.toString() + QLatin1Char('"'));
    }
    // Both operands exact and one correctly rounded division: the same value
    // as the full conversion below gives, without its cost.
    if (significant <= 19 && mantissa <= (std::uint64_t{1} << 53) && fracDigits <= 22) {
        const double value = static_cast<double>(mantissa) / _pow10[fracDigits];
        return negative ? -value : value;
    }
    std::string ascii;
    ascii.reserve(n - digitsStart + 1);
    if (negative) {
        ascii.push_back('-');
    }
    for (size_t k = digitsStart; k < n; ++k) {
        ascii.push_back(static_cast<char>(s[k]));
    }
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        value = nonZeroInt ? HUGE_VAL : 0.0;
        return negative ? -value : value;
    }
    return value;
}

}  // namespace gcode
