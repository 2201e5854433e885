#include "gtools/gcode_analyser.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace gtools {

void MinMaxMut::update(double x)
{
    if (!min)
        min = x;
    if (!max)
        max = x;
    if (x > *max)
        max = x;
    if (x < *min)
        min = x;
}

std::optional<MinMax> MinMaxMut::toMinMax() const
{
    if (!min && !max)
        return std::nullopt;
    return MinMax{min.value_or(0), max.value_or(0)};
}

std::size_t GCodeProgram::hash() const
{
    std::size_t h = qHash(number) ^ qHash(description.value_or(QString())) ^ std::hash<std::int64_t>{}(start) ^
                    std::hash<std::int64_t>{}(end) ^ std::hash<std::int64_t>{}(lineCount) ^
                    std::hash<std::int64_t>{}(length);
    return h;
}

namespace {

bool _isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

struct Span {
    qsizetype start = -1;  // inclusive
    qsizetype end = -1;    // exclusive
    bool valid() const { return start >= 0; }
};

// "\((.*)\)" on one line: greedy, so the span runs from the first "(" to
// the last ")" when that ")" lies after it; at most one span per line.
Span _commentSpan(QStringView t)
{
    const qsizetype open = t.indexOf(u'(');
    if (open < 0)
        return {};
    const qsizetype close = t.lastIndexOf(u')');
    if (close <= open)
        return {};
    return {open, close + 1};
}

// "(O|:)[0-9]{1,8}": first match anywhere in the line.
Span _programNumber(QStringView t)
{
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if ((t[i] == u'O' || t[i] == u':') && _isDigit(t[i + 1])) {
            qsizetype e = i + 1;
            while (e < t.size() && e - i - 1 < 8 && _isDigit(t[e]))
                ++e;
            return {i, e};
        }
    }
    return {};
}

bool _isAxisLetter(QChar c)
{
    switch (c.unicode()) {
    case u'S': case u'F': case u'X': case u'Y': case u'Z': case u'A': case u'B': case u'C':
        return true;
    default:
        return false;
    }
}

// "(S|F|X|Y|Z|A|B|C)[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)" at position i;
// returns the end of the match or -1.
qsizetype _axisAt(QStringView t, qsizetype i)
{
    qsizetype p = i + 1;
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-'))
        ++p;
    if (p < t.size() && _isDigit(t[p])) {
        while (p < t.size() && _isDigit(t[p]))
            ++p;
        if (p < t.size() && t[p] == u'.') {
            ++p;
            while (p < t.size() && _isDigit(t[p]))
                ++p;
        }
        return p;
    }
    if (p + 1 < t.size() && t[p] == u'.' && _isDigit(t[p + 1])) {
        p += 2;
        while (p < t.size() && _isDigit(t[p]))
            ++p;
        return p;
    }
    return -1;
}

bool _inSpan(const Span& s, qsizetype start, qsizetype end)
{
    return s.valid() && s.start <= start && end <= s.end;
}

std::optional<double> _parseDouble(QStringView v)
{
    // The whole number is converted, however many digits it has: cutting it
    // at the buffer's size would give a value many decades too small. Short
    // numbers (nearly all) stay on the stack.
    char small[64];
    std::string large;
    char* buf = small;
    if (v.size() > qsizetype(sizeof small)) {
        large.resize(std::size_t(v.size()));
        buf = large.data();
    }
    qsizetype n = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (i == 0 && v[i] == u'+')
            continue;  // from_chars refuses a leading "+"
        buf[n++] = char(v[i].unicode());
    }
    double out = 0;
    auto r = std::from_chars(buf, buf + n, out);
    if (r.ptr != buf + n)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the doubles, the value is kept as the nearest one, so that a
        // coordinate too large for them still shows as the program's largest.
        // The words hold no exponent: a value out of range overflows when it
        // has a whole part and underflows when it has none.
        const bool negative = n > 0 && buf[0] == '-';
        const char* digits = buf + (negative ? 1 : 0);
        const char* end = buf + n;
        bool whole = false;
        for (const char* d = digits; d != end && *d != '.'; ++d)
            whole = whole || *d != '0';
        if (!whole)
            return 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (r.ec != std::errc())
        return std::nullopt;
    return out;
}

struct Accumulators {
    std::vector<std::pair<QChar, MinMaxMut>> axes;  // insertion order, at most six
    std::map<std::int64_t, std::vector<std::int64_t>> vars;
    std::vector<GCodeTool> tools;
    MinMaxMut speed;
    MinMaxMut feed;

    void clear()
    {
        axes.clear();
        vars.clear();
        tools.clear();
        speed = {};
        feed = {};
    }

    MinMaxMut& axis(QChar letter)
    {
        for (auto& [l, m] : axes)
            if (l == letter)
                return m;
        axes.emplace_back(letter, MinMaxMut{});
        return axes.back().second;
    }

    GCodeData take()
    {
        GCodeData d;
        for (auto& [number, lines] : vars)
            d.vars.push_back(GCodeVar{number, std::move(lines)});
        for (const auto& [letter, m] : axes)
            d.axes.push_back(GCodeAxis{QString(letter), m.toMinMax().value_or(MinMax{0, 0})});
        std::sort(d.axes.begin(), d.axes.end(),
                  [](const GCodeAxis& a, const GCodeAxis& b) { return a.letter < b.letter; });
        d.feed = feed.toMinMax();
        d.speed = speed.toMinMax();
        d.tools = std::move(tools);
        clear();
        return d;
    }
};

// The value of an address matched by _axisAt: digits with an optional
// point and sign. Nearly every NC value has at most 15 digits and a few
// decimals; those are exact doubles divided by an exact power of ten, which
// IEEE division rounds as correctly as a full conversion would. Others go
// through from_chars.
std::optional<double> _addressValue(QStringView v)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
    qsizetype p = 0;
    bool negative = false;
    if (p < v.size() && (v[p] == u'+' || v[p] == u'-')) {
        negative = v[p] == u'-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    qsizetype decimals = 0;
    bool point = false;
    for (; p < v.size(); ++p) {
        const char16_t c = v[p].unicode();
        if (c == u'.') {
            point = true;
            continue;
        }
        mantissa = mantissa * 10 + std::uint64_t(c - u'0');
        if (mantissa >= kExact)
            return _parseDouble(v);
        if (point)
            ++decimals;
    }
    if (decimals >= qsizetype(std::size(kPowers)))
        return _parseDouble(v);
    const double value = double(mantissa) / kPowers[decimals];
    return negative ? -value : value;
}

// One walk over the line for the three kinds of words: a variable "#(\d+)",
// an address (see _axisAt) and a tool "(T\d+)". What a match skips is only
// digits, signs and points, which start none of them, so one walk finds
// what three separate ones would.
void _readLine(QStringView t, std::int64_t index, Accumulators& acc)
{
    const Span comment = _commentSpan(t);
    const qsizetype n = t.size();
    auto digitsFrom = [&](qsizetype e) {
        while (e < n && _isDigit(t[e]))
            ++e;
        return e;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = t[i];
        if (c == u'#' && i + 1 < n && _isDigit(t[i + 1])) {
            const qsizetype e = digitsFrom(i + 1);
            if (!_inSpan(comment, i, e)) {
                bool ok = false;
                const std::int64_t number = t.sliced(i + 1, e - i - 1).toLongLong(&ok);
                // A number beyond 64 bits cannot name a variable; the
                // reference is skipped rather than failing the analysis.
                if (ok)
                    acc.vars[number].push_back(index + 1);
            }
            i = e;
        } else if (c == u'T' && i + 1 < n && _isDigit(t[i + 1])) {
            const qsizetype e = digitsFrom(i + 1);
            if (!_inSpan(comment, i, e))
                acc.tools.push_back(GCodeTool{t.sliced(i, e - i).toString(), index});
            i = e;
        } else if (_isAxisLetter(c)) {
            const qsizetype e = _axisAt(t, i);
            if (e < 0) {
                ++i;
                continue;
            }
            if (!_inSpan(comment, i, e)) {
                if (auto value = _addressValue(t.sliced(i + 1, e - i - 1))) {
                    if (c == u'S')
                        acc.speed.update(*value);
                    else if (c == u'F')
                        acc.feed.update(*value);
                    else
                        acc.axis(c).update(*value);
                }
            }
            i = e;
        } else {
            ++i;
        }
    }
}

template <typename Lines>
GCodeAnalyse _analyse(std::int64_t startLine, const Lines& lines, std::int64_t count)
{
    GCodeAnalyse result;
    std::int64_t i = std::max<std::int64_t>(startLine, 0);
    if (i >= count)
        return result;

    Accumulators acc;
    std::optional<GCodeProgram> current;
    std::int64_t c = 0;

    auto close = [&](std::int64_t end, std::int64_t lineCount, std::int64_t length) {
        current->end = end;
        current->lineCount = lineCount;
        current->length = length;
        current->data = acc.take();
        result.programs.push_back(std::move(*current));
        current.reset();
    };

    // Read without widening narrow lines: the lines may be a snapshot that
    // another thread's document shares (see FileLine::text).
    QString scratch;
    for (; i < count; ++i) {
        const code_editor::FileLine& line = lines[int(i)];
        const QStringView t = line.isNullLine() ? QStringView() : QStringView(line.text(scratch));
        c += t.size() + 1;

        bool header = false;
        if (!t.isEmpty() && (t[0] == u'O' || t[0] == u':')) {
            const Span num = _programNumber(t);
            if (num.valid()) {
                header = true;
                if (current)
                    close(i, i - current->start + 1, c - t.size());
                GCodeProgram p;
                p.number = t.sliced(num.start, num.end - num.start).toString();
                const Span comment = _commentSpan(t);
                if (comment.valid())
                    p.description = t.sliced(comment.start + 1, comment.end - comment.start - 2).toString();
                p.start = i;
                current = std::move(p);
                acc.clear();
                c = t.size();
            } else {
                // A candidate without a number is ignored completely.
                header = true;
            }
        }
        if (!header)
            _readLine(t, i, acc);

        if (i == count - 1 && current)
            close(i + 1, i - current->start + 2, c);
    }
    return result;
}

}  // namespace

bool isInComment(QStringView t, qsizetype start, qsizetype end)
{
    return _inSpan(_commentSpan(t), start, end);
}

GCodeAnalyse GCodeAnalyser::analysis(std::int64_t startLine, const std::vector<code_editor::FileLine>& lines)
{
    return _analyse(startLine, lines, std::int64_t(lines.size()));
}

GCodeAnalyse GCodeAnalyser::analysis(std::int64_t startLine, const code_editor::LinesView& lines)
{
    return _analyse(startLine, lines, std::int64_t(lines.size()));
}

}  // namespace gtools
