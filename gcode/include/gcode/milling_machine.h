#pragma once

// The milling interpreter: words to instructions, modal state, programmed
// position, snapshots and cutter radius compensation (G41/G42).

#include "gcode/line_parser.h"
#include "gcode/motion.h"
#include "gcode/vm.h"

#include <QString>

#include <memory>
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

struct MillingParam {
    FeedRate feedRate;
    std::vector<Tool> tools;
    bool ignoreParamNotConsumed = false;
    bool ignoreUnknownGCode = false;
    bool ignoreUnknownMCode = false;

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

// What a line without its own motion repeats.
enum class MillingMotion : std::uint8_t { g0, g1, g2, g3 };

// The modal state of a running program, changed in place line by line.
struct MillingContext {
    const MillingParam *param = nullptr;
    Vec3 position;
    double feed = 0;
    double spindleSpeed = 0;
    CorrectorMode correctorMode = CorrectorMode::none;
    PositionMode positionMode = PositionMode::absolute;
    OriginMode originMode = OriginMode::machine;
    const Tool *tool = nullptr;
    std::optional<MillingMotion> lastMotion;

    void updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z);
};

// Base of the four milling motions (all modal, all of type action).
class MillingInstruction : public Instruction {
public:
    MillingInstruction(LineInfo info, milling::ExtractedContext context)
        : Instruction(std::move(info)), _context(std::move(context)) {}

    InstructionType type() const override { return InstructionType::action; }
    const milling::ExtractedContext &context() const { return _context; }
    bool isModal() const { return true; }

protected:
    const SnapshotCore &_core() const { return _context; }
    Vec3 _to() const { return _context.position; }
    // R under compensation: + half the diameter for left, - for right.
    double _adjustRadius(double r) const;
    QString _toolName() const { return _context.modal->tool ? _context.modal->tool->name : QStringLiteral("null"); }

private:
    milling::ExtractedContext _context;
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

// An I/J clockwise arc's radius is its centre's distance from the start.
class G2Instruction final : public ArcMotion<MillingInstruction, ArcDirection::clockwise, true, true> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("G2Instruction"); }
};

// An I/J counter-clockwise arc has a centre but no radius ("unsupported
// center"). Its duration is computed like the clockwise arc's (its length
// from the centre's distance over the feed) rather than reported as zero,
// so that program times add up.
class G3Instruction final : public ArcMotion<MillingInstruction, ArcDirection::counterclockwise, false, true> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("G3Instruction"); }
};

class MillingMachine final : public VM {
public:
    explicit MillingMachine(MillingParam param);

    const MillingParam &param() const { return *_param; }
    const MillingContext &context() const { return _context; }

    // execute(): one line: its motion, the repeated last motion, or a NoneInstruction.
    // Parameter-only codes (G17, G40-G42, G49, G54, G80, G90, G91, M6, T and
    // skipped codes) are applied to the modal state as they are met and are
    // never returned, so they are not built as objects. Their diagnostic
    // console lines are not written: nobody reads them, and a worker
    // printing per line would slow long programs down.
    void reset() override;

private:
    Instruction *_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) override;
    std::shared_ptr<const void> _sharedOptions() const override { return _param; }

    enum class _Code : std::uint8_t { g0, g1, g2, g3, g17, g40, g41, g42, g49, g54, g80, g90, g91, m6, skip };

    std::shared_ptr<const MillingParam> _param;
    MillingContext _context;
    std::optional<milling::ExtractedContext> _last;  // snapshot of the last returned motion
    std::vector<_Code> _codes;
};

}  // namespace gcode
