#include "gcode/turning_machine.h"

namespace gcode {

namespace {

MachineDialect _turningDialect() {
    MachineDialect d;
    d.diameterX = true;
    d.arcPlane = ArcPlane::zx;
    return d;
}

}  // namespace

TurningMachine::TurningMachine(TurningParam param)
    : MachineCore(std::make_shared<const TurningParam>(std::move(param)), _turningDialect()) {}

Instruction *TurningMachine::_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core, const Vec3 &,
                                         const ArcParams &arc, InstructionArena *arena) const {
    return makeMotionInstruction<TG0Instruction, TG1Instruction, TG2Instruction, TG3Instruction>(
        motion, std::move(info), turning::ExtractedContext{core}, arc, arena);
}

}  // namespace gcode
