#pragma once

// Runs small programs through a machine for the interpreter tests.

#include "qt_printers.h"
#include "gcode/exceptions.h"
#include "gcode/milling_machine.h"
#include "gcode/turning_machine.h"

#include <QStringList>

#include <initializer_list>

namespace gcode::testing {

inline Program program(std::initializer_list<const char *> lines) {
    Program p;
    for (const char *line : lines) {
        p.lines << QString::fromUtf8(line);
    }
    return p;
}

// The error text of a failed run ("line N: " + text form), or "" on success.
template <class Machine>
QString runError(Machine &machine, const Program &p) {
    try {
        machine.executeProgramMap(p);
    } catch (const InstructionException &e) {
        return QStringLiteral("line %1: ").arg(e.info().line + 1) + e.toString();
    }
    return {};
}

inline Tool tool(const char *name, double diameter) { return Tool{QString::fromLatin1(name), diameter, 0, 0}; }

}  // namespace gcode::testing
