#include "gcode/src/program.h"

#include "gcode/src/exceptions.h"
#include "gcode/src/line_parser.h"

#include <QHash>

#include <charconv>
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

}  // namespace

const std::vector<WordView> &LineParser::parse(const LineInfo &info) {
    _words.clear();
    _spans.clear();
    _upper.clear();
    _text.clear();

    const QString &code = info.code;
    const qsizetype n = code.size();
    const char16_t *src = reinterpret_cast<const char16_t *>(code.constData());
    bool ascii = true;
    _upper.reserve(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = src[i];
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        }
        _upper.push_back(c);
    }
    size_t begin = 0;
    size_t end = 0;
    if (ascii) {
        end = _upper.size();
        while (begin < end && _isAsciiSpace(_upper[begin])) {
            ++begin;
        }
        while (end > begin && _isAsciiSpace(_upper[end - 1])) {
            --end;
        }
    } else {
        // Full Unicode case mapping and white space only for the rare line
        // that needs it; "ß" becomes "SS" exactly as elsewhere in the editor.
        const QString up = code.toUpper().trimmed();
        _upper.assign(reinterpret_cast<const char16_t *>(up.constData()), static_cast<size_t>(up.size()));
        end = _upper.size();
    }
    if (begin == end) {
        return _words;
    }
    const char16_t first = _upper[begin];
    if (first == u'\'' || first == u':' || first == u'O' || first == u'%') {
        return _words;
    }

    // Word texts are copied compactly into _text: spaces inside a word are
    // skipped, so a word need not be contiguous in the line.
    _text.reserve(end - begin);
    constexpr size_t none = static_cast<size_t>(-1);
    size_t letter = none, letterLen = 0, number = none, numberLen = 0;
    bool comment = false;
    auto closeWord = [&] {
        if (letter != none && number != none) {
            _spans.push_back({letter, letterLen, number, numberLen});
        } else if (letter != none || number != none) {
            throw InstructionException(info, QStringLiteral("unmatched word"));
        }
        letter = number = none;
        letterLen = numberLen = 0;
    };
    for (size_t i = begin; i < end; ++i) {
        const char16_t c = _upper[i];
        if (c == u'(' || c == u')') {
            closeWord();
            if (c == u'(') {
                comment = true;
            } else if (!comment) {
                throw InstructionException(info, QStringLiteral("unmatched parenthesis"));
            } else {
                comment = false;
            }
            continue;
        }
        if (comment || c == u' ') {
            continue;
        }
        if (c >= u'A' && c <= u'Z') {
            if (letter != none && number != none) {
                _spans.push_back({letter, letterLen, number, numberLen});
                letter = none;
            }
            if (letter == none) {
                letter = _text.size();
                letterLen = 0;
            }
            _text.push_back(c);
            ++letterLen;
            number = none;  // a number without a letter is dropped
            numberLen = 0;
            continue;
        }
        if (c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')) {
            if (number == none) {
                number = _text.size();
                numberLen = 0;
            }
            _text.push_back(c);
            ++numberLen;
            continue;
        }
        throw InstructionException(info, QStringLiteral("Unknown character \"") + QChar(c) + QLatin1Char('"'));
    }
    if (letter != none && number != none) {
        _spans.push_back({letter, letterLen, number, numberLen});
    } else if (letter != none || number != none) {
        throw InstructionException(info, QStringLiteral("unmatched word"));
    }
    _words.reserve(_spans.size());
    for (const _Span &s : _spans) {
        _words.push_back({QStringView(_text.data() + s.letter, static_cast<qsizetype>(s.letterLen)),
                          QStringView(_text.data() + s.number, static_cast<qsizetype>(s.numberLen))});
    }
    return _words;
}

double parseNumber(QStringView text, const LineInfo &info) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 0x80) {
        ++i;
        ++intDigits;
    }
    const qsizetype intEnd = i;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            ++i;
            ++fracDigits;
        }
    }
    if (i != n || intDigits + fracDigits == 0) {
        throw InstructionException(info, QStringLiteral("Invalid number \"") + text.toString() + QLatin1Char('"'));
    }
    std::string ascii;
    ascii.reserve(static_cast<size_t>(n - digitsStart) + 1);
    if (negative) {
        ascii.push_back('-');
    }
    for (qsizetype k = digitsStart; k < n; ++k) {
        ascii.push_back(static_cast<char>(text[k].unicode()));
    }
    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        bool bigInteger = false;
        for (qsizetype k = digitsStart; k < intEnd; ++k) {
            if (text[k] != u'0') {
                bigInteger = true;
                break;
            }
        }
        value = bigInteger ? HUGE_VAL : 0.0;
        return negative ? -value : value;
    }
    return value;
}

}  // namespace gcode
