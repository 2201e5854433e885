#pragma once

// The program and line model shared by the milling and turning interpreters.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <functional>

namespace gcode {

// The lines of one program in document order, without line-end characters.
// The caller owns it; the interpreter only reads it.
struct Program {
    QStringList lines;

    // Splits a whole text at CRLF, LF or lone CR, so that files of every
    // line-end kind give the same lines.
    static Program fromText(const QString &text);
};

// One line of a program: its 0-based index and its text exactly as read.
struct LineInfo {
    int line = 0;
    QString code;

    friend bool operator==(const LineInfo &, const LineInfo &) = default;

    // "line 3: G1 X10" (1-based).
    QString toString() const;
};

size_t qHash(const LineInfo &info, size_t seed = 0) noexcept;

// One address word: upper-case letters and the number text that followed,
// kept as text until an instruction needs its value.
struct Word {
    QString letter;
    QString number;

    friend bool operator==(const Word &, const Word &) = default;
};

}  // namespace gcode

template <>
struct std::hash<gcode::LineInfo> {
    size_t operator()(const gcode::LineInfo &info) const noexcept { return gcode::qHash(info); }
};
