#pragma once

// Readable failure messages for the value types the controller tests compare.

#include "code_editor/controllers/position.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace code_editor {
inline void PrintTo(const Position& p, std::ostream* os)
{
    *os << p.toString().toStdString();
}
} // namespace code_editor
