#pragma once

// The interpreter steps the milling and turning machines share: a line's
// words, the modal state they change, the motion a line makes or repeats,
// the check for parameters nobody took, and the motion's snapshot. A machine
// is this core, a MachineDialect (its codes and rules, as data) and two
// hooks: where the tool centre ends, and which instruction class it builds.

#include "gcode/line_parser.h"
#include "gcode/motion.h"
#include "gcode/vm.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace gcode {

// The options every machine takes.
struct MachineParam {
    FeedRate feedRate;
    bool ignoreParamNotConsumed = false;
    bool ignoreUnknownGCode = false;
    bool ignoreUnknownMCode = false;
};

// What a line without its own motion repeats: G0, G1, G2 or G3.
enum class MotionKind : std::uint8_t { rapid, line, clockwiseArc, counterclockwiseArc };

// The modal state of a running program, changed in place line by line;
// MillingContext and TurningContext are the two machines' kinds of it.
struct MachineContext {
    Vec3 position;  // programmed; on the lathe x holds the radius
    double feed = 0;
    double spindleSpeed = 0;
    CorrectorMode correctorMode = CorrectorMode::none;
    PositionMode positionMode = PositionMode::absolute;
    OriginMode originMode = OriginMode::machine;
    const Tool *tool = nullptr;  // milling only; points into the machine's options
    bool feedPerRevolution = false;
    bool constantSurfaceSpeed = false;  // G96 (lathe)
    double spindleLimit = 0;            // G50 S (lathe); 0: none
    std::optional<MotionKind> lastMotion;

    void updatePosition(std::optional<double> x, std::optional<double> y, std::optional<double> z);
};

// A programmed motion: where it goes from and to, and its arc.
struct PlannedMotion {
    MotionKind motion = MotionKind::line;
    Vec3 start;
    Vec3 end;
    ArcParams arc;
    CorrectorMode correctorMode = CorrectorMode::none;
};

// What a G code, M6 or a T word does to a line; `skip` is an unknown code
// the options let pass (it takes all the line's parameters).
enum class MachineCode : std::uint8_t {
    g0, g1, g2, g3,  // the motions, in MotionKind order
    g17, g40, g41, g42, g49, g54, g80, g90, g91, m6,
    feedPerMinute, feedPerRevolution,  // the lathe's G94/G98 and G95/G99
    spindleLimit, surfaceSpeedOn, surfaceSpeedOff,  // the lathe's G50 (with S), G96 and G97
    skip, unknown
};

// A G code's number as written ("0", "00") and what it does.
struct GCodeEntry {
    const char16_t *number;
    MachineCode code;
};

// What tells one machine from the other. G0-G3 are known to every machine;
// everything else a machine accepts is listed here.
struct MachineDialect {
    std::span<const GCodeEntry> gCodes;
    // M6 (M06) and a T word alone select a tool.
    bool toolChange = false;
    // X is programmed as a diameter and kept as the radius.
    bool diameterX = false;
    // The message of a G2 without R, I or J (empty: the error shows the
    // line). A G3's is always empty.
    QString clockwiseArcError;
    // The plane of the arcs, which names the letters of their centre.
    ArcPlane arcPlane = ArcPlane::xy;
    // A parameter nobody took raises InvalidParameterException rather than
    // InstructionException.
    bool unusedParamIsInvalid = false;
    // The feed of a program that names no feed mode is per revolution, as
    // lathes start.
    bool feedPerRevolutionAtStart = false;
};

// The shared interpreter of a machine. A machine supplies its dialect and
// options at construction and its instruction classes through _makeMotion.
// The per-motion hooks are virtual calls: against the single-machine code
// they cost about 2% more instructions on the 1M-line benchmark and no
// measurable time.
class MachineCore : public VM {
public:
    const MachineContext &context() const { return *_context; }

    // execute(): one line: its motion, the repeated last motion, or a
    // NoneInstruction. Parameter-only codes (milling's G17, G40-G42, G49,
    // G54, G80, G90, G91, M6, T, and skipped codes) are applied to the modal state as
    // they are met and are never returned, so they are not built as
    // objects. Their diagnostic console lines are not written: nobody reads
    // them, and a worker printing per line would slow long programs down.
    //
    // A line repeats the last motion only when it carries words of that
    // motion: an axis word, or for an arc I, J, K or R. Any other line (M5,
    // G40, T2 M6, S2000, F300) changes the modes and moves nothing.
    void reset() override;

protected:
    // `context` is the machine's own kind of modal state (MillingContext,
    // TurningContext).
    MachineCore(std::shared_ptr<const MachineParam> param, const MachineDialect &dialect,
                std::unique_ptr<MachineContext> context);

    const MachineParam &_options() const { return *_param; }

    // Where the tool centre ends after `motion` (`core.end` is its
    // programmed end, `core.start` where the tool stands), and in `offset`
    // the record of its offset path placed in `arena` when it has one. The
    // core moves the tool to the programmed end. May raise.
    virtual Vec3 _toolEnd(const LineInfo &info, const PlannedMotion &motion, const SnapshotCore &core,
                          const ModalSnapshot &modal, LookAhead &lookAhead, InstructionArena *arena,
                          const PathOffset **offset);
    // The next motion after `line` that moves in XY (or is an arc), as the
    // following lines would program it from the present state; none when
    // none follows within a few dozen lines or one of them fails (its
    // error is raised when that line is run).
    std::optional<PlannedMotion> _nextMotion(int line, LookAhead &lookAhead);
    // The machine's instruction for a motion line, placed in `arena`;
    // `toolEnd` is where the tool centre ends. Called once per motion, so
    // everything is handed on by reference.
    virtual Instruction *_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core,
                                     const Vec3 &toolEnd, const ArcParams &arc, const PathOffset *offset,
                                     InstructionArena *arena) const = 0;
    // The tool M6 or a T word selects by name ("T5"), or null; asked only
    // of a machine whose dialect has toolChange.
    virtual const Tool *_searchTool(const QString &name) const;

private:
    // The words of one line, read but not yet applied.
    struct _LineWords {
        InstructionParam params;
        std::optional<double> x, y, z, f, s;
        bool hasM6 = false;
        bool arcWords = false;  // I, J, K or R
        int actions = 0;
    };
    void _readWords(const std::vector<WordView> &words, const LineInfo &info, _LineWords &line,
                    std::vector<MachineCode> &codes) const;
    // Applies the line to `context`: codes in order, then feed, speed and
    // position. Returns the motion the line makes (its own or the repeated
    // one) with its arc in `arc`.
    std::optional<MotionKind> _applyLine(const std::vector<MachineCode> &codes, _LineWords &line,
                                         MachineContext &context, const LineInfo &info, ArcParams &arc) const;
    Instruction *_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) final;
    std::shared_ptr<const void> _sharedOptions() const final { return _param; }
    ArcParams _takeArc(MotionKind motion, InstructionParam &params, const LineInfo &info) const {
        return takeArcParams(params, info, motion == MotionKind::clockwiseArc ? _dialect.clockwiseArcError : QString(),
                             _dialect.arcPlane);
    }

    std::shared_ptr<const MachineParam> _param;
    MachineDialect _dialect;
    // codeNumber() + 1 -> code: a table instead of a search, since every G
    // word of a program passes here.
    std::array<MachineCode, 201> _gTable{};
    std::unique_ptr<MachineContext> _context;
    const ModalSnapshot *_lastModal = nullptr;  // of the last returned motion
    std::vector<MachineCode> _codes;
    std::vector<MachineCode> _aheadCodes;
    LineParser _aheadParser;
};

// The instruction base of a machine's motions (all modal, all of type
// action), over the snapshot the machine attaches. The motion templates of
// motion.h ask it for _core() and _plane, and a machine's own
// instruction base for _to(), _toolName() and _adjustRadius().
template <class Context>
class MachineInstruction : public Instruction {
public:
    MachineInstruction(LineInfo info, Context context) : Instruction(std::move(info)), _context(std::move(context)) {}

    InstructionType type() const override { return InstructionType::action; }
    const Context &context() const { return _context; }
    bool isModal() const { return true; }

protected:
    const SnapshotCore &_core() const { return _context; }
    // The plane the machine's arcs lie in and its moves are boxed in, as the
    // motion templates read every point: XY here; a machine with another
    // plane (the lathe's ZX) hides this in its own instruction base.
    static constexpr ArcPlane _plane = ArcPlane::xy;

private:
    Context _context;
};

// The instruction of `motion` among a machine's four motion classes, given
// in G0, G1, G2, G3 order, placed in `arena`.
template <class Rapid, class Line, class Clockwise, class Counterclockwise, class Context>
Instruction *makeMotionInstruction(MotionKind motion, LineInfo &&info, const Context &snapshot, const ArcParams &arc,
                                   InstructionArena *arena) {
    switch (motion) {
    case MotionKind::rapid: return InstructionArena::make<Rapid>(arena, std::move(info), snapshot);
    case MotionKind::line: return InstructionArena::make<Line>(arena, std::move(info), snapshot);
    case MotionKind::clockwiseArc:
        return InstructionArena::make<Clockwise>(arena, std::move(info), snapshot, arc);
    case MotionKind::counterclockwiseArc:
        return InstructionArena::make<Counterclockwise>(arena, std::move(info), snapshot, arc);
    }
    return InstructionArena::make<NoneInstruction>(arena, std::move(info));
}

}  // namespace gcode
