/*
 * Converts between QColor and hexadecimal text in the order alpha, red, green, blue.
 */
#include "gtools/hex_color.h"

#include <cstdint>

namespace gtools {

// Text of 6 or 7 characters gets an opaque alpha in front: "#1e90ff" is read as ff1e90ff. Other
// lengths are taken as they are, so "#fff" becomes 00000fff with alpha 0. An empty text or a lone
// "#" throws.
QColor HexColor::fromHex(const QString& text)
{
    QString buffer;
    if (text.size() == 6 || text.size() == 7)
        buffer = QStringLiteral("ff");
    QString rest = text;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.remove(hash, 1);
    buffer += rest;

    if (buffer.isEmpty())
        throw HexFormatError("Invalid radix-16 number: \"" + text.toStdString() + "\"");
    // Only the low 32 bits make the colour, so longer numbers wrap instead of
    // overflowing.
    std::uint32_t value = 0;
    for (const QChar c : buffer) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            throw HexFormatError("Invalid radix-16 number: \"" + text.toStdString() + "\"");
        value = (value << 4) | std::uint32_t(digit);
    }
    return QColor::fromRgba(value);
}

// Pads to eight digits with alpha included, so fromHex reads the same value back.
QString HexColor::toHex(const QColor& color)
{
    return QStringLiteral("#%1").arg(quint32(color.rgba()), 8, 16, QLatin1Char('0'));
}

}  // namespace gtools
