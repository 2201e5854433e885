#pragma once

// The lathe interpreter: the shared machine core with X programmed as a
// diameter, G0-G3, the feed modes G94/G98 (per minute) and G95/G99 (per
// revolution, the mode a program starts in), G96/G97 (constant surface
// speed on and off) and G50 (S the spindle's highest speed) only (so
// absolute positions), no tools and no compensation. Its moves lie in the ZX plane: arcs are computed there
// (centre by R, or by I along X as a radius and K along Z) and boxes span Z
// and X.

#include "gcode/machine_core.h"

namespace gcode {

struct TurningParam : MachineParam {};

// The modal state of a turning run: the shared one, with the lathe's feed
// per revolution, constant surface speed and spindle limit.
struct TurningContext final : MachineContext {};

namespace turning {

// The snapshot of a turning motion: no look-ahead point, no tool, and `to`
// is `end`. The corrector mode is always none.
struct ExtractedContext : SnapshotCore {};

}  // namespace turning

class TurningInstruction : public MachineInstruction<turning::ExtractedContext> {
public:
    using MachineInstruction::MachineInstruction;

protected:
    // Arcs turn in the plane of the lathe's view, Z to the right and X (the
    // radius) up: a TG2 turns clockwise there.
    static constexpr ArcPlane _plane = ArcPlane::zx;
    Vec3 _to() const { return context().end; }
    const PathOffset *_offset() const { return nullptr; }
    double _toolRadius() const { return 0; }
    double _adjustRadius(double r, ArcDirection) const { return r; }
    QString _toolName() const { return QStringLiteral("null"); }
};

class TG0Instruction final : public LineMotion<TurningInstruction, true> {
public:
    using LineMotion::LineMotion;
    QString className() const override { return QStringLiteral("TG0Instruction"); }
};

class TG1Instruction final : public LineMotion<TurningInstruction, false> {
public:
    using LineMotion::LineMotion;
    QString className() const override { return QStringLiteral("TG1Instruction"); }
};

class TG2Instruction final : public ArcMotion<TurningInstruction, ArcDirection::clockwise> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("TG2Instruction"); }
};

// Duration computed like TG2's rather than reported as zero.
class TG3Instruction final : public ArcMotion<TurningInstruction, ArcDirection::counterclockwise> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("TG3Instruction"); }
};

class TurningMachine final : public MachineCore {
public:
    explicit TurningMachine(TurningParam param);

    const TurningParam &param() const { return static_cast<const TurningParam &>(_options()); }
    const TurningContext &context() const { return static_cast<const TurningContext &>(MachineCore::context()); }

private:
    Instruction *_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core, const Vec3 &toolEnd,
                             const ArcParams &arc, const PathOffset *offset, InstructionArena *arena) const override;
};

}  // namespace gcode
