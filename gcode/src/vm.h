#pragma once

// The run over all lines shared by the milling and turning machines.
//
// Threading: a machine and a run share nothing with other machines; a run
// may execute on any one thread at a time, and calls the progress callback on
// that thread. No global state: create as many machines as needed.

#include "gcode/src/boundary_box.h"
#include "gcode/src/instruction.h"
#include "gcode/src/line_parser.h"
#include "gcode/src/program.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace gcode {

// The result of a run: exactly one instruction per line, indexed by the
// 0-based line. A dense vector instead of a map of one-element lists, since
// every key from 0 to n-1 is present with exactly one value. Move-only: it
// owns its instructions and keeps alive the options they refer to (tools),
// so it stays valid after the machine is gone.
class ProgramMap {
public:
    ProgramMap() = default;
    ProgramMap(ProgramMap &&) noexcept = default;
    ProgramMap &operator=(ProgramMap &&) noexcept = default;

    int size() const { return static_cast<int>(_instructions.size()); }
    bool empty() const { return _instructions.empty(); }
    const Instruction &at(int line) const { return *_instructions.at(static_cast<size_t>(line)); }
    const std::vector<std::unique_ptr<Instruction>> &instructions() const { return _instructions; }

private:
    friend class VM;
    std::vector<std::unique_ptr<Instruction>> _instructions;
    std::shared_ptr<const void> _keepAlive;
};

// The look-ahead point of a line: X and Y of the first following line that
// has an X or a Y word (either may be absent), or nothing past the end.
struct NextPoint {
    std::optional<double> x;
    std::optional<double> y;
    bool found() const { return x || y; }
};

// Finds the next X/Y line for each line. Each following line is parsed once
// per run: the result of a scan is remembered, and every line between the
// asking line and the line found is already known to be well-formed and free
// of X and Y, so a long tail without X or Y costs linear, not quadratic time.
// Errors of a following line are raised (with that line) when a scan first
// meets it, which is while the earliest line before it is interpreted.
class LookAhead {
public:
    explicit LookAhead(const Program &program, std::stop_token stop = {}) : _program(program), _stop(std::move(stop)) {}

    NextPoint next(int line);

private:
    const Program &_program;
    std::stop_token _stop;
    LineParser _parser;
    int _base = -1;   // the line whose scan found _found
    int _found = -1;  // first X/Y line after _base, or the line count when none
    NextPoint _value;
};

using ProgressCallback = std::function<void(double)>;

class VM {
public:
    virtual ~VM() = default;

    // Runs the whole program from a reset machine and returns one instruction
    // per line. Progress: 0 first, then i/n after line i at most every 100 ms,
    // then 1.0. The stop token is polled every line and inside the
    // look-ahead; a stop raises RunCancelled. Raises the first
    // InstructionException met; no partial result.
    ProgramMap executeProgramMap(const Program &program, const ProgressCallback &progress = {},
                                 std::stop_token stop = {});

    // Interprets one line (after reset() or within a run). Motion results
    // move the machine's current position.
    virtual std::unique_ptr<Instruction> execute(const LineInfo &info, LookAhead &lookAhead) = 0;

    // Fresh modal state, position (0, 0, 0), no last snapshot.
    virtual void reset() = 0;

    const Vec3 &position() const { return _position; }

    // The bounding box of the positional instructions in line order, leaving
    // out the first one that starts exactly at (0, 0, 0); unset sides are 0.
    // Raises the arc geometry errors (InstructionException).
    static BoundaryBox boundaryBox(const ProgramMap &map);
    static BoundaryBox boundaryBox(const std::vector<const Instruction *> &instructions);

protected:
    // What the instructions of a run point into (the options with their
    // tools); held by every ProgramMap.
    virtual std::shared_ptr<const void> _sharedOptions() const = 0;

    Vec3 _position;
};

}  // namespace gcode
