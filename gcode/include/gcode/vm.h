#pragma once

// The run over all lines shared by the milling and turning machines.
//
// Threading: a machine and a run share nothing with other machines; a run
// may execute on any one thread at a time, and calls the progress callback on
// that thread. No global state: create as many machines as needed.

#include "gcode/boundary_box.h"
#include "gcode/instruction.h"
#include "gcode/line_parser.h"
#include "gcode/motion.h"
#include "gcode/program.h"

#include <array>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <unordered_set>
#include <utility>
#include <vector>

namespace gcode {

// Bump allocation for the instructions of one run: one block per many
// instructions instead of one allocation each. Objects placed here are
// destroyed by their owner (ProgramMap), never deleted.
class InstructionArena {
public:
    void *allocate(size_t size, size_t align) {
        size_t offset = (_used + align - 1) & ~(align - 1);
        if (_blocks.empty() || offset + size > _capacity) {
            _addBlock(size);
            offset = 0;
        }
        _used = offset + size;
        return static_cast<std::byte *>(_blocks.back().get()) + offset;
    }

    // Gives the untouched end of the last block back to the system once
    // nothing more is placed here: that block is a whole huge page, which a
    // run of some ten thousand lines leaves mostly empty. Further
    // allocations still work (in a new block).
    void trim();

    // A new T in the arena.
    template <class T, class... Args>
    static T *make(InstructionArena *arena, Args &&...args) {
        return ::new (arena->allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

private:
    struct _Free {
        size_t size = 0;
        bool mapped = false;
        void operator()(void *p) const noexcept;
    };
    using _Block = std::unique_ptr<void, _Free>;
    // The first block is a small one from the heap, so that the many short
    // runs of an editing session stay cheap. Further blocks are whole huge
    // pages where the system offers them: touching fresh memory one small
    // page at a time was the largest cost of a long run (a million
    // instructions fill about 100 of them).
    void _addBlock(size_t atLeast);

    static constexpr size_t _firstBlockSize = 64 * 1024;
    static constexpr size_t _hugeBlockSize = 2 * 1024 * 1024;
    std::vector<_Block> _blocks;
    size_t _used = 0;
    size_t _capacity = 0;
};

// The result of a run: exactly one instruction per line, indexed by the
// 0-based line. A dense table instead of a map of one-element lists, since
// every key from 0 to n-1 is present with exactly one value. Move-only: it
// owns its instructions and their table (both in its arena) and keeps alive
// the options they refer to (tools), so it stays valid after the machine is
// gone. Destruction is flat: instructions hold no links to each other.
class ProgramMap {
public:
    ProgramMap() = default;
    ProgramMap(ProgramMap &&other) noexcept { *this = std::move(other); }
    ProgramMap &operator=(ProgramMap &&other) noexcept {
        if (this != &other) {
            _clear();
            _table = std::exchange(other._table, nullptr);
            _size = std::exchange(other._size, 0);
            _arena = std::move(other._arena);
            _keepAlive = std::move(other._keepAlive);
        }
        return *this;
    }
    ~ProgramMap() { _clear(); }

    int size() const { return _size; }
    bool empty() const { return _size == 0; }
    // Raises std::out_of_range for a line outside [0, size()).
    const Instruction &at(int line) const {
        if (line < 0 || line >= _size) {
            throw std::out_of_range("ProgramMap::at: no such line");
        }
        return *_table[line];
    }
    std::span<const Instruction *const> instructions() const { return {_table, static_cast<size_t>(_size)}; }

private:
    friend class VM;
    void _clear() noexcept {
        for (int i = 0; i < _size; ++i) {
            _table[i]->~Instruction();
        }
        _table = nullptr;
        _size = 0;
        _arena.reset();
    }

    const Instruction **_table = nullptr;  // in _arena; the first _size entries are set
    int _size = 0;
    std::unique_ptr<InstructionArena> _arena;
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
    const Program &program() const { return _program; }

    // The words of `info`'s line, valid until the next call of words(). A
    // line the scan has just parsed (the usual next line) is not parsed a
    // second time: the scan's parser is handed over and the scan goes on
    // with the other one.
    const std::vector<WordView> &words(const LineInfo &info);

private:
    const Program &_program;
    std::stop_token _stop;
    LineParser _parsers[2];
    int _scanParser = 0;  // the parser of the scan; the other one holds the caller's words
    // The line whose words the scan's parser holds, by index and text
    // identity (the same shared string), or -1.
    int _scannedLine = -1;
    const QChar *_scannedText = nullptr;
    qsizetype _scannedSize = 0;
    int _base = -1;   // the line whose scan found _found
    int _found = -1;  // first X/Y line after _base, or the line count when none
    NextPoint _value;
};

using ProgressCallback = std::function<void(double)>;

// Receives the instructions a run has finished since its last call, in line
// order. They are final: they stay unchanged and valid while the returned
// map lives, and after a failed or cancelled run until the machine's next
// run or its destruction (the machine keeps the partial result), so another
// thread may read them while the run goes on.
using LinesCallback = std::function<void(std::span<const Instruction *const> lines)>;

class VM {
public:
    virtual ~VM() = default;

    // Runs the whole program from a reset machine and returns one instruction
    // per line. Progress: 0 first, then i/n after line i at most every 100 ms,
    // then 1.0. The stop token is polled every line and inside the
    // look-ahead; a stop raises RunCancelled. Raises the first
    // InstructionException met; no partial result.
    //
    // A stop returns within the line in progress: the instructions built so
    // far (millions, late in a long run) are not destroyed on the way out but
    // kept by the machine until its next run or its destruction, since
    // releasing them costs more than the 50 ms a cancel may take. An error
    // keeps them there too, for readers `lines` handed them to.
    //
    // `lines` gets the finished instructions every `linesSlice` lines and
    // the rest at the end of a successful run, on the run's thread, so that
    // work on them (a drawing) can go on beside the run.
    static constexpr int linesSlice = 65536;
    ProgramMap executeProgramMap(const Program &program, const ProgressCallback &progress = {},
                                 std::stop_token stop = {}, const LinesCallback &lines = {});

    // Fresh modal state, position (0, 0, 0), no last snapshot.
    virtual void reset() = 0;

    const Vec3 &position() const { return _position; }

    // The bounding box of the positional instructions in line order, leaving
    // out the first one that starts exactly at (0, 0, 0); unset sides are 0.
    // Raises the arc geometry errors (InstructionException), and
    // RunCancelled on a stop (polled every few thousand instructions).
    static BoundaryBox boundaryBox(const ProgramMap &map, std::stop_token stop = {});
    static BoundaryBox boundaryBox(std::span<const Instruction *const> instructions, std::stop_token stop = {});

protected:
    // One line's instruction, placed in `arena`.
    virtual Instruction *_execute(LineInfo info, LookAhead &lookAhead, InstructionArena *arena) = 0;

    // The run's one copy of `values`, placed in `arena` the first time.
    const ModalSnapshot *_intern(const ModalSnapshot &values, InstructionArena *arena);

    // What the instructions of a run point into (the options with their
    // tools); held by every ProgramMap.
    virtual std::shared_ptr<const void> _sharedOptions() const = 0;

    Vec3 _position;

private:
    struct _ByValue {
        size_t operator()(const ModalSnapshot *m) const noexcept { return qHash(*m); }
        bool operator()(const ModalSnapshot *a, const ModalSnapshot *b) const noexcept { return *a == *b; }
    };

    ProgramMap _cancelled;  // the partial result of the last cancelled or failed run
    // The distinct modal snapshots of the current run, in its arena.
    std::unordered_set<const ModalSnapshot *, _ByValue, _ByValue> _modals;
    // The last few found, tried before the set: a program alternates
    // between a few feeds (plunge, cut, rapid) and hashing costs more than
    // comparing.
    std::array<const ModalSnapshot *, 4> _recentModals{};
    size_t _nextRecent = 0;
};

}  // namespace gcode
