/*
 * Turns the four input texts into n and vf and formats them for display. A changed text runs
 * _recalculate(), which parses the inputs, computes n, derives vf from n and notifies; the labels
 * are formatted only when asked for. Nothing is computed or subscribed before init().
 */
#include "veltra_edit/features/machining_calculator/machining_calculator_widget_model.h"

#include <charconv>
#include <cmath>
#include <string>

namespace veltra_edit::machining {

namespace {

constexpr double kPi = 3.141592653589793;

// One decimal, halves away from zero, locale-free (the program's fr_CH
// number locale would write a comma).
QString _fixed(double value, int decimals)
{
    // Handles 0 or 1 decimals only; another count would still be rounded to tenths. Rounding comes
    // first because to_chars alone sends exact halves to the even digit: 2.5 would print as 2,
    // here it becomes 3.
    const double scale = decimals == 0 ? 1 : 10;
    const double rounded = std::round(value * scale) / scale;
    // Fixed notation writes out each digit: the largest double has 309 before the point, which
    // fits with sign, point and one decimal.
    char buffer[400];
    // Adding 0.0 turns a negative zero into a plain one, so "-0" is not printed.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded + 0.0, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    std::string s = text.trimmed().toStdString();
    for (char &c : s) {
        if (c == ',') {
            c = '.';
        }
    }
    const char *begin = s.data();
    const char *end = s.data() + s.size();
    if (begin != end && *begin == '+') {
        ++begin; // from_chars takes no plus sign
        // from_chars accepts a minus itself, so without this test "+-3" would be read as -3.
        if (begin != end && (*begin == '-' || *begin == '+')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // Rejects an empty text or a lone "+", a number out of range, leftover characters ("10x" stops
    // at the x), and "inf" or "nan", which from_chars reads as valid values.
    if (begin == end || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Works like parseDecimal() but leaves the comma alone, so "4,5" and "4.0" both stop at the
// separator and give nothing. Negative numbers pass here; _recalculate() sorts them out.
std::optional<long long> parseWhole(const QString &text)
{
    const std::string s = text.trimmed().toStdString();
    const char *begin = s.data();
    const char *end = s.data() + s.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+')) {
            return std::nullopt;
        }
    }
    long long value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (begin == end || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

MachiningCalculatorWidgetModel::MachiningCalculatorWidgetModel() = default;

void MachiningCalculatorWidgetModel::init()
{
    if (_initialised) {
        return; // a second subscription would compute and notify twice
    }
    _initialised = true;
    for (threading::TextController *holder : {&_diameterText, &_cuttingSpeedText, &_teethText, &_feedPerToothText}) {
        holder->addListener([this] { _recalculate(); });
    }
    _recalculate();
}

void MachiningCalculatorWidgetModel::_recalculate()
{
    // Unreadable inputs count as 0, so their result shows "—".
    const double D = parseDecimal(_diameterText.text()).value_or(0);
    const double Vc = parseDecimal(_cuttingSpeedText.text()).value_or(0);
    const long long z = parseWhole(_teethText.text()).value_or(0);
    const double fz = parseDecimal(_feedPerToothText.text()).value_or(0);
    // Both results are cleared first, so an input that has become invalid cannot leave an earlier
    // result standing.
    _n.reset();
    _vf.reset();
    if (D > 0 && Vc > 0) {
        // The factor 1000 turns metres into millimetres: Vc 150 and D 10 give 150000 / 31.416 =
        // 4774.65.
        const double n = (Vc * 1000) / (D * kPi);
        // An extreme input can overflow to infinity; that is no speed to show.
        if (std::isfinite(n)) {
            _n = n;
        }
    }
    // n can underflow to 0 with a tiny Vc and a huge D, hence the test. vf uses the unrounded n:
    // 0.1 * 4 * 4774.65 gives 1909.9, while the displayed 4775 would give 1910.0.
    if (_n && *_n > 0 && z > 0 && fz > 0) {
        const double vf = (fz * static_cast<double>(z)) * *_n;
        if (std::isfinite(vf)) {
            _vf = vf;
        }
    }
    notifyListeners();
}

QString MachiningCalculatorWidgetModel::nLabel() const
{
    return _n ? _fixed(*_n, 0) : QString(QChar(0x2014));
}

QString MachiningCalculatorWidgetModel::vfLabel() const
{
    return _vf ? _fixed(*_vf, 1) : QString(QChar(0x2014));
}

} // namespace veltra_edit::machining
