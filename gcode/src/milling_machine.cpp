#include "gcode/milling_machine.h"

#include <cmath>
#include <numbers>

namespace gcode {

QString Tool::toString() const {
    return QStringLiteral("Tool{name: ") + name + QStringLiteral(", diameter: ") + formatNumber(diameter) +
           QStringLiteral(", angle: ") + formatNumber(angle) + QStringLiteral(", height: ") + formatNumber(height) +
           QLatin1Char('}');
}

const Tool *MillingParam::searchTool(QStringView name) const {
    for (const Tool &tool : tools) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

namespace milling {

Vec3 compensatedPosition(const Vec3 &start, const Vec3 &end, const std::optional<Vec3> &next, CorrectorMode mode,
                         double toolDiameter) {
    const double r = toolDiameter / 2;
    const double k = mode == CorrectorMode::left ? 1.0 : -1.0;
    const Vec3 d = end - start;
    const double theta = std::atan2(d.y, d.x);
    const Vec2 o(-std::sin(theta) * r * k, std::cos(theta) * r * k);
    double thetaNext = 0;
    if (next) {
        const Vec3 dn = *next - end;
        thetaNext = std::atan2(dn.y, dn.x);
    }
    double alpha = theta - thetaNext;
    if (alpha != 0 && std::fabs(alpha) > std::numbers::pi) {
        alpha = alpha > 0 ? alpha - 2 * std::numbers::pi : alpha + 2 * std::numbers::pi;
    }
    const double t = std::tan(alpha / 2);
    return {double(end.x) + o.x + std::cos(theta) * t * r * k, double(end.y) + o.y + std::sin(theta) * t * r * k,
            end.z};
}

}  // namespace milling

namespace {

const QString _toolRequired = QStringLiteral("Tool is not defined and is required to calculate the corrector");

constexpr GCodeEntry _gCodes[] = {
    {u"17", MachineCode::g17}, {u"40", MachineCode::g40}, {u"41", MachineCode::g41}, {u"42", MachineCode::g42},
    {u"49", MachineCode::g49}, {u"54", MachineCode::g54}, {u"80", MachineCode::g80}, {u"90", MachineCode::g90},
    {u"91", MachineCode::g91},
};

MachineDialect _millingDialect() {
    MachineDialect d;
    d.gCodes = _gCodes;
    d.toolChange = true;
    d.clockwiseArcError = QStringLiteral("A parameter R, I or J is required");
    d.unusedParamIsInvalid = true;
    return d;
}

}  // namespace

double MillingInstruction::_adjustRadius(double r) const {
    const ModalSnapshot &m = *context().modal;
    if (m.correctorMode == CorrectorMode::none) {
        return r;
    }
    if (!m.tool) {
        throw InstructionException(info(), _toolRequired);
    }
    return m.correctorMode == CorrectorMode::left ? r + m.tool->diameter / 2 : r - m.tool->diameter / 2;
}

MillingMachine::MillingMachine(MillingParam param)
    : MachineCore(std::make_shared<const MillingParam>(std::move(param)), _millingDialect()) {}

Vec3 MillingMachine::_compensatedEnd(const LineInfo &info, const SnapshotCore &core, const ModalSnapshot &modal,
                                     const NextPoint &next) const {
    if (!modal.tool) {
        // The plain error of the compensation, given the line it belongs to.
        throw InstructionException(info, QStringLiteral("Exception: ") + _toolRequired);
    }
    std::optional<Vec3> ahead;
    if (next.found()) {
        ahead = Vec3(next.x.value_or(core.end.x), next.y.value_or(core.end.y), core.end.z);
    }
    return milling::compensatedPosition(core.start, core.end, ahead, modal.correctorMode, modal.tool->diameter);
}

Instruction *MillingMachine::_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core,
                                         const Vec3 &toolEnd, const ArcParams &arc, InstructionArena *arena) const {
    return makeMotionInstruction<G0Instruction, G1Instruction, G2Instruction, G3Instruction>(
        motion, std::move(info), milling::ExtractedContext{core, toolEnd}, arc, arena);
}

}  // namespace gcode
