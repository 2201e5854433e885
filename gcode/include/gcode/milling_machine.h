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

namespace milling {

// The snapshot attached to a milling motion; never changed after. The tool
// is the modal one (`modal->tool`).
struct ExtractedContext : SnapshotCore {
    // Where the tool centre ends: `end` moved by cutter compensation towards
    // the look-ahead point. Computed once when the line is interpreted (it
    // cannot change after).
    Vec3 position;
};

// The compensated end point of a move from `start` to `end` followed by a
// move towards `next` (the +X direction when absent): the corner of the two
// parallels at half the tool diameter, left (k = +1) or right (k = -1).
Vec3 compensatedPosition(const Vec3 &start, const Vec3 &end, const std::optional<Vec3> &next, CorrectorMode mode,
                         double toolDiameter);

}  // namespace milling

// Base of the four milling motions: the tool centre ends at the compensated
// position, and an arc's radius grows or shrinks by the compensation.
class MillingInstruction : public MachineInstruction<milling::ExtractedContext> {
public:
    using MachineInstruction::MachineInstruction;

protected:
    Vec3 _to() const { return context().position; }
    QString _toolName() const { return context().modal->tool ? context().modal->tool->name : QStringLiteral("null"); }
    // R under compensation: + half the diameter for left, - for right.
    double _adjustRadius(double r) const;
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

class MillingMachine final : public MachineCore {
public:
    explicit MillingMachine(MillingParam param);

    const MillingParam &param() const { return static_cast<const MillingParam &>(_options()); }

private:
    Vec3 _compensatedEnd(const LineInfo &info, const SnapshotCore &core, const ModalSnapshot &modal,
                         const NextPoint &next) const override;
    Instruction *_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core, const Vec3 &toolEnd,
                             const ArcParams &arc, InstructionArena *arena) const override;
    const Tool *_searchTool(const QString &name) const override { return param().searchTool(name); }
};

}  // namespace gcode
