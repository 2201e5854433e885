#pragma once

// The lathe interpreter: the milling interpreter's steps with X programmed
// as a diameter, absolute positions only, no tools and no compensation.

#include "gcode/line_parser.h"
#include "gcode/motion.h"
#include "gcode/vm.h"

#include <memory>
#include <optional>

namespace gcode {

struct TurningParam {
    FeedRate feedRate;
    bool ignoreParamNotConsumed = false;
    bool ignoreUnknownGCode = false;
    bool ignoreUnknownMCode = false;
};

namespace turning {

// The snapshot of a turning motion: no look-ahead point, no tool, and `to`
// is `end`. The corrector mode is always none.
struct ExtractedContext : SnapshotCore {};

}  // namespace turning

enum class TurningMotion : std::uint8_t { tg0, tg1, tg2, tg3 };

struct TurningContext {
    const TurningParam *param = nullptr;
    Vec3 position;  // x holds the radius (half the programmed diameter)
    double feed = 0;
    double spindleSpeed = 0;
    CorrectorMode correctorMode = CorrectorMode::none;
    PositionMode positionMode = PositionMode::absolute;
    OriginMode originMode = OriginMode::machine;
    std::optional<TurningMotion> lastMotion;

    void updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
        position = withAbsolute(position, x, y, z);
    }
};

class TurningInstruction : public Instruction {
public:
    TurningInstruction(LineInfo info, turning::ExtractedContext context)
        : Instruction(std::move(info)), _context(std::move(context)) {}

    InstructionType type() const override { return InstructionType::action; }
    const turning::ExtractedContext &context() const { return _context; }
    bool isModal() const { return true; }

protected:
    const SnapshotCore &_core() const { return _context; }
    Vec3 _to() const { return _context.end; }
    double _adjustRadius(double r) const { return r; }
    QString _toolName() const { return QStringLiteral("null"); }

private:
    turning::ExtractedContext _context;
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

// Turning arcs take their radius only from R; an I/J arc has a centre but
// its radius, length and duration raise "unsupported center".
class TG2Instruction final : public ArcMotion<TurningInstruction, ArcDirection::clockwise, false, false> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("TG2Instruction"); }
};

// Duration computed like TG2's rather than reported as zero.
class TG3Instruction final : public ArcMotion<TurningInstruction, ArcDirection::counterclockwise, false, false> {
public:
    using ArcMotion::ArcMotion;
    QString className() const override { return QStringLiteral("TG3Instruction"); }
};

class TurningMachine final : public VM {
public:
    explicit TurningMachine(TurningParam param);

    const TurningParam &param() const { return *_param; }
    const TurningContext &context() const { return _context; }

    void reset() override;

private:
    Instruction *_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) override;
    std::shared_ptr<const void> _sharedOptions() const override { return _param; }

    enum class _Code : std::uint8_t { tg0, tg1, tg2, tg3, skip };

    std::shared_ptr<const TurningParam> _param;
    TurningContext _context;
    std::optional<turning::ExtractedContext> _last;
    std::vector<_Code> _codes;
};

}  // namespace gcode
