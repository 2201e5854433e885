#include "gcode/src/vm.h"

#include "gcode/src/exceptions.h"

#include <chrono>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace gcode {

#ifdef __linux__

void InstructionArena::_Free::operator()(void *p) const noexcept { munmap(p, size); }

InstructionArena::_Block InstructionArena::_newBlock(size_t size) {
    const size_t rounded = (size + _blockSize - 1) / _blockSize * _blockSize;
    // Map one block more than needed and cut it to a huge-page boundary, so
    // that the whole block can be backed by huge pages.
    const size_t mapped = rounded + _blockSize;
    void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + _blockSize - 1) / _blockSize * _blockSize;
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = aligned + rounded;
    if (start + mapped > tail) {
        munmap(reinterpret_cast<void *>(tail), start + mapped - tail);
    }
    void *block = reinterpret_cast<void *>(aligned);
    // Only a hint: without huge pages the block works the same.
    (void)madvise(block, rounded, MADV_HUGEPAGE);
    return _Block(block, _Free{rounded});
}

#else

void InstructionArena::_Free::operator()(void *p) const noexcept { ::operator delete[](p); }

InstructionArena::_Block InstructionArena::_newBlock(size_t size) {
    const size_t rounded = (size + _blockSize - 1) / _blockSize * _blockSize;
    return _Block(::operator new[](rounded), _Free{rounded});
}

#endif

NextPoint LookAhead::next(int line) {
    const int n = static_cast<int>(_program.lines.size());
    if (_base >= 0 || _found >= 0) {
        if (line >= _base && line < _found) {
            return _value;
        }
        if (_found >= n && line >= _base) {
            return {};
        }
    }
    _base = line;
    for (int j = line + 1; j < n; ++j) {
        if (_stop.stop_requested()) {
            throw RunCancelled();
        }
        const LineInfo info{j, _program.lines.at(j)};
        const WordView *lastX = nullptr;
        const WordView *lastY = nullptr;
        for (const WordView &w : _parser.parse(info)) {
            if (w.letter.size() != 1) {
                continue;
            }
            if (w.letter[0] == u'X') {
                lastX = &w;
            } else if (w.letter[0] == u'Y') {
                lastY = &w;
            }
        }
        if (lastX || lastY) {
            _found = j;
            _value = {};
            if (lastX) {
                _value.x = parseNumber(lastX->number, info);
            }
            if (lastY) {
                _value.y = parseNumber(lastY->number, info);
            }
            return _value;
        }
    }
    _found = n;
    _value = {};
    return _value;
}

ProgramMap VM::executeProgramMap(const Program &program, const ProgressCallback &progress, std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    reset();
    std::optional<Clock::time_point> lastReport;
    auto report = [&](double value, bool forced) {
        if (!progress) {
            return;
        }
        const auto now = Clock::now();
        if (!forced && lastReport && now - *lastReport <= std::chrono::milliseconds(100)) {
            return;
        }
        lastReport = now;
        progress(value);
    };

    ProgramMap map;
    map._keepAlive = _sharedOptions();
    map._arena = std::make_unique<InstructionArena>();
    const int n = static_cast<int>(program.lines.size());
    map._instructions.reserve(static_cast<size_t>(n));
    LookAhead lookAhead(program, stop);
    report(0.0, false);
    for (int i = 0; i < n; ++i) {
        if (stop.stop_requested()) {
            throw RunCancelled();
        }
        map._instructions.push_back(_execute(LineInfo{i, program.lines.at(i)}, lookAhead, map._arena.get()));
        report(static_cast<double>(i) / n, false);
    }
    report(1.0, true);
    return map;
}

BoundaryBox VM::boundaryBox(const ProgramMap &map) { return boundaryBox(map.instructions()); }

BoundaryBox VM::boundaryBox(std::span<const Instruction *const> instructions) {
    BoundaryBox box;
    bool skipArmed = true;
    for (const Instruction *instruction : instructions) {
        const PositionalInstruction *motion = instruction ? instruction->asPositional() : nullptr;
        if (!motion) {
            continue;
        }
        if (skipArmed && motion->from() == Vec3()) {
            skipArmed = false;
            continue;
        }
        box = motion->boundaryBox(box);
    }
    return box.normalize();
}

}  // namespace gcode
