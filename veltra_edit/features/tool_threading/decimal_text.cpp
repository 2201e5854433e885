#include "veltra_edit/features/tool_threading/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace veltra_edit::threading {

QString shortestDecimal(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buffer[400];
    // Fixed notation keeps small values readable ("0.0004"); very large ones
    // would give hundreds of digits, so they take the general form.
    const auto format = std::fabs(value) < 1e21 ? std::chars_format::fixed : std::chars_format::general;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (text.find_first_of(".e") == std::string_view::npos) {
        out += QStringLiteral(".0");
    }
    return out;
}

} // namespace veltra_edit::threading
