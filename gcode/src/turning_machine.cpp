#include "gcode/turning_machine.h"

namespace gcode {

namespace {

// How the feed is given: per minute (G94, G98) or per revolution of the
// spindle (G95, G99), as lathe programs mostly give it. G99 is the lathes'
// code here, not the mills' return to the R level of a drilling cycle.
constexpr GCodeEntry _gCodes[] = {
    {u"94", MachineCode::feedPerMinute},
    {u"98", MachineCode::feedPerMinute},
    {u"95", MachineCode::feedPerRevolution},
    {u"99", MachineCode::feedPerRevolution},
    {u"50", MachineCode::spindleLimit},
    {u"96", MachineCode::surfaceSpeedOn},
    {u"97", MachineCode::surfaceSpeedOff},
};

MachineDialect _turningDialect() {
    MachineDialect d;
    d.gCodes = _gCodes;
    d.diameterX = true;
    d.arcPlane = ArcPlane::zx;
    d.feedPerRevolutionAtStart = true;
    return d;
}

}  // namespace

TurningMachine::TurningMachine(TurningParam param)
    : MachineCore(std::make_shared<const TurningParam>(std::move(param)), _turningDialect(),
                  std::make_unique<TurningContext>()) {}

Instruction *TurningMachine::_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core, const Vec3 &,
                                         const ArcParams &arc, const PathOffset *, InstructionArena *arena) const {
    return makeMotionInstruction<TG0Instruction, TG1Instruction, TG2Instruction, TG3Instruction>(
        motion, std::move(info), turning::ExtractedContext{core}, arc, arena);
}

}  // namespace gcode
