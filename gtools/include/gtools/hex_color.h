#pragma once

// Colours as text: "#" and eight hexadecimal digits, alpha first (#aarrggbb).
// Used by the synchronisation and macro settings.

#include <QColor>
#include <QString>

#include <stdexcept>

namespace gtools {

class HexFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HexColor {
    // Six digits (with or without "#") give an opaque colour, eight keep
    // their alpha; any other length is read as a plain number, so "#fff" is
    // 0x00000FFF. Only the first "#" is dropped, wherever it stands. Throws
    // HexFormatError when what remains is not a hexadecimal number.
    static QColor fromHex(const QString& text);
    // Always nine characters, lower-case digits.
    static QString toHex(const QColor& color);
};

}  // namespace gtools
