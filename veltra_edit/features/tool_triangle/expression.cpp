/*
 * Evaluates an arithmetic text to a double by recursive descent. evaluateExpression turns away
 * blank and over-long texts, then hands the rest to a parser that lives for one call. Sums call
 * products, products call unaries, and a unary calls itself, a bracketed sum or a number, so
 * precedence follows from the nesting. All levels share one read position, and an absent value
 * from any of them makes the whole result absent.
 */
#include "veltra_edit/features/tool_triangle/expression.h"

#include <QLocale>

#include <string>

namespace veltra_edit::triangle {

namespace {

// Recursive descent over the text; depth is bounded by the parentheses the
// user typed, and a text longer than any number input holds is refused.
class _Parser {
public:
    explicit _Parser(const QString &text) : _s(text) {}

    // Text left over after a complete sum is an error: "2 3" reads 2, stops at the 3 and gives
    // nothing.
    std::optional<double> parse() {
        auto v = _sum();
        _blanks();
        if (!v || _i != _s.size()) return std::nullopt;
        return v;
    }

private:
    void _blanks() {
        while (_i < _s.size() && _s[_i].isSpace()) ++_i;
    }
    bool _take(QChar c) {
        _blanks();
        if (_i < _s.size() && _s[_i] == c) {
            ++_i;
            return true;
        }
        return false;
    }
    // The loop folds from the left, so 5-2-1 is (5-2)-1 = 2. An operator without a right operand,
    // as in "1+", fails the whole text.
    std::optional<double> _sum() {
        auto v = _product();
        while (v) {
            if (_take(QLatin1Char('+'))) {
                auto r = _product();
                if (!r) return std::nullopt;
                *v += *r;
            } else if (_take(QLatin1Char('-'))) {
                auto r = _product();
                if (!r) return std::nullopt;
                *v -= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> _product() {
        auto v = _unary();
        while (v) {
            if (_take(QLatin1Char('*'))) {
                auto r = _unary();
                if (!r) return std::nullopt;
                *v *= *r;
            } else if (_take(QLatin1Char('/'))) {
                auto r = _unary();
                if (!r) return std::nullopt;
                *v /= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> _unary() {
        // Signs count as levels too: "--3" goes three deep. This return skips the decrement, which
        // does no harm because the failure ends the parse.
        if (++_depth > 64) return std::nullopt;
        std::optional<double> v;
        if (_take(QLatin1Char('-'))) {
            v = _unary();
            if (v) *v = -*v;
        } else if (_take(QLatin1Char('+'))) {
            v = _unary();
        } else if (_take(QLatin1Char('('))) {
            v = _sum();
            if (v && !_take(QLatin1Char(')'))) v.reset();
        } else {
            v = _number();
        }
        --_depth;
        return v;
    }
    std::optional<double> _number() {
        _blanks();
        std::string digits;
        bool point = false;
        while (_i < _s.size()) {
            const QChar c = _s[_i];
            // isDigit also accepts digits of other scripts; the bound keeps the cast to char
            // lossless.
            if (c.isDigit() && c.unicode() < 128) {
                // A second point ends the number, so "1..2" leaves ".2" behind and parse() refuses
                // it.
                digits += char(c.unicode());
            } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point) {
                point = true;
                digits += '.';
            } else {
                break;
            }
            ++_i;
        }
        if (digits.empty() || digits == ".") return std::nullopt;
        // The C locale: the process locale may read a comma, never a point.
        bool ok = false;
        const double v = QLocale::c().toDouble(QString::fromStdString(digits), &ok);
        if (!ok) return std::nullopt;
        return v;
    }

    const QString &_s;
    qsizetype _i = 0;
    int _depth = 0;
};

}  // namespace

std::optional<double> evaluateExpression(const QString &text) {
    if (text.trimmed().isEmpty() || text.size() > 200) return std::nullopt;
    return _Parser(text).parse();
}

}  // namespace veltra_edit::triangle
