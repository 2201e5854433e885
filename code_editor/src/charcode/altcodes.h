#pragma once

#include <QString>

#include <optional>

namespace code_editor {

// Characters typed by number with Alt held on the numeric keypad.
class AltCodes {
public:
    // The character for a code as typed (digit text), or nothing.
    static std::optional<QString> from(const QString& code);
    static int size();
};

} // namespace code_editor
