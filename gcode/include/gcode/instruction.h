#pragma once

// The instruction base shared by milling and turning, and the capability
// interfaces of the motions.

#include "gcode/boundary_box.h"
#include "gcode/math_circle.h"
#include "gcode/program.h"
#include "gcode/vector.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace gcode {

enum class InstructionType { none, param, action };

// "InstructionType.none" / ".param" / ".action".
QString toString(InstructionType type);

class PositionalInstruction;
class LineInstruction;
class ArcInstruction;

// One interpreted line. Instructions are immutable once the interpreter has
// returned them, and safe to read from any thread.
class Instruction {
public:
    explicit Instruction(LineInfo info) : _info(std::move(info)) {}
    virtual ~Instruction() = default;

    const LineInfo &info() const { return _info; }
    // Fixed by the concrete class, so it is not stored: a million
    // instructions are kept at once.
    virtual InstructionType type() const = 0;

    // The explanation shown for the line, one entry per text line. May raise
    // the geometry errors of the motion (InstructionException).
    virtual QStringList explain() const = 0;

    // Cheap capability queries for hot loops (bounding box, drawing).
    virtual const PositionalInstruction *asPositional() const { return nullptr; }
    virtual const LineInstruction *asLine() const { return nullptr; }
    virtual const ArcInstruction *asArc() const { return nullptr; }

    // Name of the concrete class ("G1Instruction"), for listings.
    virtual QString className() const = 0;

    // Same concrete class and equal line.
    bool equals(const Instruction &other) const;
    size_t hash() const { return qHash(_info); }

    // "Instruction{type: InstructionType.action, line: 2 code: G1 X10}".
    QString toString() const;

    // The words of one line, in order; raises the grammar's
    // InstructionException.
    static std::vector<Word> parseLine(const LineInfo &info);

private:
    LineInfo _info;
};

// A line that yields nothing to draw.
class NoneInstruction final : public Instruction {
public:
    explicit NoneInstruction(LineInfo info) : Instruction(std::move(info)) {}
    InstructionType type() const override { return InstructionType::none; }
    QStringList explain() const override;
    QString className() const override { return QStringLiteral("NoneInstruction"); }
};

class PositionalInstruction {
public:
    virtual ~PositionalInstruction() = default;
    // Machine position before the line.
    virtual Vec3 from() const = 0;
    // Where the tool centre ends (milling: with cutter compensation).
    virtual Vec3 to() const = 0;
    // The union of `box` with the move's own box.
    virtual BoundaryBox boundaryBox(const BoundaryBox &box) const = 0;
    // Whole microseconds.
    virtual std::int64_t duration() const = 0;
    // Path length in millimetres.
    virtual double distance() const = 0;
    // A move at the rapid feed (G0). A virtual call, not a type test: the
    // drawing asks it for every move of a program.
    virtual bool rapid() const { return false; }
};

class LineInstruction : public PositionalInstruction {};

class ArcInstruction : public PositionalInstruction {
public:
    virtual Vec2 center() const = 0;
    virtual double radius() const = 0;
    virtual ArcDirection direction() const = 0;
};

}  // namespace gcode
