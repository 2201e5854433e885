/*
 * Turns one line such as "25H7" into five result texts or one message. The line is split into size
 * and class code, the code picks the bore or shaft table, the size picks a range in it, and the
 * two deviations found there are added to the size and formatted. State is cleared at the start of
 * each parse, and listeners are told only once the new state is complete.
 */
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget_model.h"

#include "veltra_edit/features/iso_tolerance/data/tolerance_bore.h"
#include "veltra_edit/features/iso_tolerance/data/tolerance_shaft.h"
#include "veltra_edit/i18n/strings.g.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace veltra_edit::iso_tolerance {

using veltra_edit::i18n::t;

QString toString(ToleranceType type)
{
    return type == ToleranceType::bore ? QStringLiteral("ToleranceType.bore") : QStringLiteral("ToleranceType.shaft");
}

QString formatDouble(double x)
{
    if (std::isnan(x)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(x)) {
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (x == 0) {
        x = 0; // -0 is written "0", as the precision conversion does
    }
    constexpr int digits = 10;
    // Far larger than needed: with ten digits and exponents from -6 to 9 in fixed notation, no
    // text here reaches twenty characters.
    char buffer[400];
    // The decimal exponent after rounding to ten significant digits decides
    // between fixed and exponential notation, as the precision conversion does.
    auto sci = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, digits - 1);
    const std::string scientific(buffer, sci.ptr);
    const int exponent = std::stoi(scientific.substr(scientific.find('e') + 1));
    QString text;
    if (exponent < -6 || exponent >= digits) {
        const std::string mantissa = scientific.substr(0, scientific.find('e'));
        text = QString::fromStdString(mantissa) + QStringLiteral("e") + (exponent >= 0 ? QStringLiteral("+") : QString())
            + QString::number(exponent);
    } else {
        // The number of decimals makes up ten significant digits. 25.0105 has exponent 1, so 8
        // decimals give "25.01050000", which is trimmed below to "25.0105".
        auto fixed = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, digits - 1 - exponent);
        text = QString::fromLatin1(buffer, static_cast<qsizetype>(fixed.ptr - buffer));
    }
    // Both tests protect zeros that carry value: 1000000000 has no point and would shrink to "1",
    // and the exponent in "e+10" would become "e+1".
    if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
        text.remove(trailingZeros);
    }
    return text;
}

IsoToleranceWidgetModel::IsoToleranceWidgetModel() : _message(t().features.isoTolerance.messages.insertValue) {}

void IsoToleranceWidgetModel::parseInput()
{
    const QString input = _controller.text().trimmed();
    // ASCII digits and letters only: \d would also accept other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)([a-zA-Z]+[0-9]+)$"));
    // Clearing first means a rejected line can't leave the previous result behind; each early
    // return then only sets its message and notifies.
    _message.clear();
    emptyToleranceData();
    if (input.isEmpty()) {
        _message = t().features.isoTolerance.messages.insertValue;
        notifyListeners();
        return;
    }
    const QRegularExpressionMatch match = pattern.match(input);
    if (!match.hasMatch()) {
        _message = t().features.isoTolerance.messages.formatInvalid;
        notifyListeners();
        return;
    }
    const std::string digits = match.captured(1).toStdString();
    double size = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (parsed.ec == std::errc::result_out_of_range) {
        // A digit string beyond the double range is larger than every range
        // key; it must not fall back to 0 (the first range).
        size = std::numeric_limits<double>::infinity();
    } else if (parsed.ec != std::errc()) {
        _message = t().features.isoTolerance.messages.diameterInvalid;
        notifyListeners();
        return;
    }
    const QString code = match.captured(2);
    const bool known = tolerancesShaft().contains(code) || tolerancesBore().contains(code);
    if (!known) {
        _message = t().features.isoTolerance.messages.codeUnknown(code);
        notifyListeners();
        return;
    }
    // The first letter is enough to choose the table, since bore codes start in upper case and
    // shaft codes in lower case. The code is known by now, so the at() that follows finds it.
    const bool upper = code.front().isUpper();
    _toleranceType = upper ? ToleranceType::bore : ToleranceType::shaft;
    _buildToleranceResult(code, upper ? tolerancesBore() : tolerancesShaft(), size);
    notifyListeners();
}

void IsoToleranceWidgetModel::_buildToleranceResult(const QString &code, const ToleranceTable &table, double size)
{
    const SizeRangeMap &ranges = table.at(code);
    std::vector<int> keys;
    keys.reserve(ranges.size());
    for (const auto &entry : ranges) {
        keys.push_back(entry.first);
    }
    std::sort(keys.begin(), keys.end());
    // The upper limit belongs to its range: 30H7 still gets 0.021, while 31H7 moves on to 0.025. A
    // size below the first range a class has takes that first range, as 10t6 does.
    const auto key = std::find_if(keys.begin(), keys.end(), [size](int k) { return !(size > k); });
    if (key == keys.end()) {
        // The caller has already set the type, so it is dropped again here to leave the message
        // standing alone.
        emptyToleranceData();
        _message = t().features.isoTolerance.messages.diameterTooBig;
        return;
    }
    const ToleranceCell &cell = ranges.at(*key);
    if (_toleranceType) {
        calculateAlesageToleranceData(cell[0], cell[1], size);
    }
}

// The deviations carry their sign, so bores and shafts share this arithmetic. For 25H7, 21 and 0
// µm give 0.021 and 0, diameters 25.021 and 25, and centre 25.0105. Only the data is set; type,
// message and notification stay with the caller.
void IsoToleranceWidgetModel::calculateAlesageToleranceData(double upper, double lower, double size)
{
    const double u = upper / 1000;
    const double l = lower / 1000;
    ToleranceData data;
    data.upperLimit = formatDouble(u);
    data.lowerLimit = formatDouble(l);
    data.maxDiameter = formatDouble(size + u);
    data.minDiameter = formatDouble(size + l);
    data.toleranceCenter = formatDouble(((size + u) + (size + l)) / 2);
    _toleranceData = data;
}

// Leaves the message as it is and doesn't notify, so it can be used in the middle of a parse.
void IsoToleranceWidgetModel::emptyToleranceData()
{
    _toleranceData = ToleranceData{};
    _toleranceType.reset();
}

} // namespace veltra_edit::iso_tolerance
