#pragma once

// The milling interpreter: the shared machine core with the milling codes
// (G17, G40-G42, G49, G54, G80, G90, G91, M6), tools and cutter radius
// compensation (G41/G42).

#include "gcode/machine_core.h"

#include <QString>

#include <optional>
#include <vector>

namespace gcode {

// The interpreter's tool record; `name` is "T" + the number as typed ("T5").
// Only name and diameter (millimetres) are used: half the diameter is the
// compensation radius.
struct Tool {
    QString name;
    double diameter = 0;
    double angle = 0;
    double height = 0;

    friend bool operator==(const Tool &, const Tool &) = default;
    // "Tool{name: T5, diameter: 10.0, angle: 0.0, height: 0.0}".
    QString toString() const;
};

struct MillingParam : MachineParam {
    std::vector<Tool> tools;

    // The first tool whose name equals `name` exactly, or null.
    const Tool *searchTool(QStringView name) const;
};

// The modal state of a milling run: the shared one, with the tool and the
// cutter compensation in use.
struct MillingContext final : MachineContext {};

namespace milling {

// The snapshot attached to a milling motion; never changed after. The tool
// is the modal one (`modal->tool`).
struct ExtractedContext : SnapshotCore {
    // Where the tool centre ends: `end` under cutter compensation moved by
    // the tool radius to the left (G41) or right (G42) of the programmed
    // path. Computed once when the line is interpreted.
    Vec3 position;
    // How the offset path of a compensated arc, or of a move that turns
    // around an outside corner, begins; null for every other move.
    const PathOffset *offset = nullptr;
};

}  // namespace milling

// Base of the four milling motions: the tool centre ends at the compensated
// position, and an arc's radius grows or shrinks by the compensation.
class MillingInstruction : public MachineInstruction<milling::ExtractedContext> {
public:
    using MachineInstruction::MachineInstruction;

protected:
    Vec3 _to() const { return context().position; }
    const PathOffset *_offset() const { return context().offset; }
    double _toolRadius() const { return context().modal->tool ? context().modal->tool->diameter / 2 : 0.0; }
    QString _toolName() const { return context().modal->tool ? context().modal->tool->name : QStringLiteral("null"); }
    // The radius of the tool centre's circle for a programmed radius r:
    // the tool runs outside the arc (r + d/2) when it is left of a
    // clockwise or right of a counter-clockwise arc, inside (r - d/2)
    // otherwise. Raises when no tool is known or the tool does not fit in.
    double _adjustRadius(double r, ArcDirection direction) const;
};

class G0Instruction final : public LineMotion<MillingInstruction, true> {
public:
    using LineMotion::LineMotion;
    QString className() const override { return QStringLiteral("G0Instruction"); }
};

class G1Instruction final : public LineMotion<MillingInstruction, false> {
public:
    using LineMotion::LineMotion;
    QString className() const override { return QStringLiteral("G1Instruction"); }
};

class G2Instruction final : public ArcMotion<MillingInstruction, ArcDirection::clockwise> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("G2Instruction"); }
};

// Its duration is computed like the clockwise arc's (its length over the
// feed) rather than reported as zero, so that program times add up.
class G3Instruction final : public ArcMotion<MillingInstruction, ArcDirection::counterclockwise> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("G3Instruction"); }
};

// Cutter compensation (G41, G42) is the usual tool-centre offset: the tool
// centre runs half the tool's diameter to the left or right of the
// programmed path, on lines parallel to them and on arcs concentric with
// them. Where two moves meet:
// - tangentially, the offset paths meet too;
// - at an inside corner, both are cut at the point where they cross;
// - at an outside corner (also a reversal), the tool turns around the
//   corner on an arc of its own radius, which the second move begins with.
// The move that starts compensation runs from where the tool stands
// straight to its offset end (an arc first reaches its offset circle by a
// straight piece); the move after G40 runs from the offset end to its
// programmed end. A move without XY motion keeps the tool's XY.
class MillingMachine final : public MachineCore {
public:
    explicit MillingMachine(MillingParam param);

    const MillingParam &param() const { return static_cast<const MillingParam &>(_options()); }
    const MillingContext &context() const { return static_cast<const MillingContext &>(MachineCore::context()); }
    void reset() override;

private:
    Vec3 _toolEnd(const LineInfo &info, const PlannedMotion &motion, const SnapshotCore &core,
                  const ModalSnapshot &modal, LookAhead &lookAhead, InstructionArena *arena,
                  const PathOffset **offset) override;
    Instruction *_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core, const Vec3 &toolEnd,
                             const ArcParams &arc, const PathOffset *offset, InstructionArena *arena) const override;
    const Tool *_searchTool(const QString &name) const override { return param().searchTool(name); }

    // The last compensated move that moved in XY: its direction at its end,
    // for the corner with the next one.
    struct _Previous {
        bool valid = false;
        double tx = 0, ty = 0;  // unit tangent at the end
        CorrectorMode mode = CorrectorMode::none;
    };
    _Previous _previous;
};

}  // namespace gcode
