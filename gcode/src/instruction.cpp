/*
 * Gives instructions their text form, their equality and an owned copy of a line's words.
 */
#include "gcode/instruction.h"

#include "gcode/line_parser.h"

#include <typeinfo>

namespace gcode {

QString toString(InstructionType type) {
    switch (type) {
    case InstructionType::none:
        return QStringLiteral("InstructionType.none");
    case InstructionType::param:
        return QStringLiteral("InstructionType.param");
    case InstructionType::action:
        return QStringLiteral("InstructionType.action");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// typeid compares the run-time classes, so two different instructions on the same line are
// unequal; beyond that only index and text count, not computed positions.
bool Instruction::equals(const Instruction &other) const {
    return typeid(*this) == typeid(other) && _info == other._info;
}

QString Instruction::toString() const {
    return QStringLiteral("Instruction{type: ") + gcode::toString(type()) + QStringLiteral(", line: ") +
           QString::number(_info.line) + QStringLiteral(" code: ") + _info.code + QLatin1Char('}');
}

std::vector<Word> Instruction::parseLine(const LineInfo &info) {
    LineParser parser;
    std::vector<Word> words;
    for (const WordView &w : parser.parse(info)) {
        // Copies the letters and numbers, as the views must not outlive the text they point into.
        words.push_back({w.letter.toString(), w.number.toString()});
    }
    return words;
}

QStringList NoneInstruction::explain() const { return {QStringLiteral("No instruction found on this line")}; }

}  // namespace gcode
