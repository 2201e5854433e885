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
#include <optional>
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

// The connection a move under cutter compensation makes from where the
// previous move left the tool (`from`) to where its own offset path begins:
// a straight piece (entering compensation on an arc), or an arc of the tool
// radius around the programmed corner (at an outside corner). In the XY plane.
struct MoveLead {
    Vec2 end;  // where the move's own path begins
    bool arc = false;
    Vec2 center;
    double radius = 0;
    ArcDirection direction = ArcDirection::clockwise;
    double sweep = 0;  // radians, in (0, pi] for an arc

    double length(const Vec2 &from) const { return arc ? sweep * radius : from.distanceTo(end); }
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
    // Path length in millimetres (with the lead).
    virtual double distance() const = 0;
    // The piece of path before the move's own one, under cutter
    // compensation; none where the move begins at `from`.
    virtual std::optional<MoveLead> lead() const { return std::nullopt; }
    // A move at the rapid feed (G0). A virtual call, not a type test: the
    // drawing asks it for every move of a program.
    virtual bool rapid() const { return false; }
};

class LineInstruction : public PositionalInstruction {};

// The plane an arc lies in, named by the (horizontal, vertical) axes of the
// view that draws it: XY on the mill; ZX on the lathe, Z along the spindle
// to the right and X (the radius) up. Clockwise and counter-clockwise are
// as seen in that view.
enum class ArcPlane : std::uint8_t { xy, zx };

// A point's coordinates in `plane`: (x, y) or (z, x).
inline Vec2 inArcPlane(ArcPlane plane, const Vec3 &p) {
    Vec2 v;
    v.x = plane == ArcPlane::zx ? p.z : p.x;
    v.y = plane == ArcPlane::zx ? p.x : p.y;
    return v;
}

class ArcInstruction : public PositionalInstruction {
public:
    // In plane() coordinates.
    virtual Vec2 center() const = 0;
    virtual double radius() const = 0;
    virtual ArcDirection direction() const = 0;
    virtual ArcPlane plane() const = 0;
    // The angle the arc turns through in its direction, radians: for an arc
    // given by its centre in (0, 2pi], a full circle when it ends where it
    // starts; for an arc given by R the one of at most pi through both ends.
    virtual double sweep() const = 0;
};

}  // namespace gcode
