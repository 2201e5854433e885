/*
 * Runs a program line by line into a table of instructions held in an arena, and computes the box
 * around the resulting moves. While a line is executed, LookAhead can scan the lines after it for
 * the next X or Y, and its parse of the line it stopped at is reused when that line's own words
 * are asked for. Finished parts of the table go to a callback during the run, so entries must keep
 * their address. A stop request ends the line loop, the scan or the box loop with RunCancelled.
 */
#include "gcode/vm.h"

#include "gcode/exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gcode {

// `size` must be the length still mapped, which is why trim() updates it after cutting a block.
void InstructionArena::_Free::operator()(void *p) const noexcept {
#ifdef __linux__
    if (mapped) {
        munmap(p, size);
        return;
    }
#endif
    ::operator delete[](p);
}

// Makes a new current block: _capacity and _used describe only the newest one. A small first
// request gets a plain heap block, so short programs need no mapping.
void InstructionArena::_addBlock(size_t atLeast) {
    if (_blocks.empty() && atLeast <= _firstBlockSize) {
        _blocks.push_back(_Block(::operator new[](_firstBlockSize), _Free{_firstBlockSize, false}));
        _capacity = _firstBlockSize;
        _used = 0;
        return;
    }
    // Rounds up to whole huge blocks: a request one byte above _hugeBlockSize takes two.
    const size_t rounded = (atLeast + _hugeBlockSize - 1) / _hugeBlockSize * _hugeBlockSize;
    // Reserve the vector first, so that a failed push cannot leak the block.
    _blocks.reserve(_blocks.size() + 1);
#ifdef __linux__
    // Map one huge page more than needed and cut the mapping to a huge-page
    // boundary, so that the whole block can be backed by huge pages.
    const size_t mapped = rounded + _hugeBlockSize;
    void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // A start already on a boundary stays, and the whole surplus is then cut from the tail.
    // Otherwise head and tail cuts together make up the one extra _hugeBlockSize.
    const std::uintptr_t aligned = (start + _hugeBlockSize - 1) / _hugeBlockSize * _hugeBlockSize;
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
    _blocks.push_back(_Block(block, _Free{rounded, true}));
#else
    _blocks.push_back(_Block(::operator new[](rounded), _Free{rounded, false}));
#endif
    _capacity = rounded;
    _used = 0;
}

void InstructionArena::trim() {
#ifdef __linux__
    if (_blocks.empty() || !_blocks.back().get_deleter().mapped) {
        return;
    }
    _Free &free = _blocks.back().get_deleter();
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 used bytes keep 8192. An unused block keeps one page, so the
    // mapping never shrinks to nothing.
    const size_t keep = std::max<size_t>(page, (_used + page - 1) / page * page);
    if (keep >= free.size) {
        return;
    }
    munmap(static_cast<std::byte *>(_blocks.back().get()) + keep, free.size - keep);
    // The block's own unmapping must not reach what the system puts there next.
    free.size = keep;
    _capacity = keep;
#endif
}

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
        const QString &code = _program.lines.at(j);
        const WordView *lastX = nullptr;
        const WordView *lastY = nullptr;
        // Parsing overwrites the remembered words and may throw, so the mark is cleared first and
        // set again only after success.
        _scannedLine = -1;
        const std::vector<WordView> &words = _parsers[_scanParser].parse(j, code);
        _scannedLine = j;
        _scannedText = code.constData();
        _scannedSize = code.size();
        for (const WordView &w : words) {
            if (w.letter.size() != 1) {
                continue;
            }
            if (w.letter[0] == u'X') {
                // A later X on the same line replaces an earlier one: "X1 X5" gives 5.
                lastX = &w;
            } else if (w.letter[0] == u'Y') {
                lastY = &w;
            }
        }
        if (lastX || lastY) {
            _found = j;
            _value = {};
            if (lastX) {
                _value.x = parseNumber(lastX->number, j, code);
            }
            if (lastY) {
                _value.y = parseNumber(lastY->number, j, code);
            }
            return _value;
        }
    }
    // Storing the line count records that nothing follows, so later lines return at once without
    // scanning.
    _found = n;
    _value = {};
    return _value;
}

const std::vector<WordView> &LookAhead::words(const LineInfo &info) {
    // Comparing the text's address and size avoids comparing characters.
    if (info.line == _scannedLine && info.code.constData() == _scannedText &&
        info.code.size() == _scannedSize) {
        const int parsed = _scanParser;
        // The next scan must use the other parser, or it would overwrite the words returned here
        // while the caller still reads them.
        _scanParser ^= 1;
        _scannedLine = -1;
        return _parsers[parsed].words();
    }
    return _parsers[_scanParser ^ 1].parse(info);
}

ProgramMap VM::executeProgramMap(const Program &program, const ProgressCallback &progress, std::stop_token stop,
                                 const LinesCallback &lines) {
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

    // These pointers lead into an earlier run's arena, so they are dropped before anything of this
    // run can match them.
    _modals.clear();
    _recentModals.fill(nullptr);
    _cancelled = ProgramMap();
    ProgramMap map;
    map._keepAlive = _sharedOptions();
    map._arena = std::make_unique<InstructionArena>();
    const int n = static_cast<int>(program.lines.size());
    if (n > 0) {
        // Allocated once at full length, so spans handed out stay valid while the table fills.
        map._table = static_cast<const Instruction **>(
            map._arena->allocate(sizeof(const Instruction *) * static_cast<size_t>(n), alignof(const Instruction *)));
    }
    LookAhead lookAhead(program, stop);
    report(0.0, false);
    int handed = 0;  // lines given to `lines` so far
    auto hand = [&] {
        if (lines && map._size > handed) {
            lines(std::span<const Instruction *const>(map._table + handed, static_cast<size_t>(map._size - handed)));
        }
        handed = map._size;
    };
    try {
        for (int i = 0; i < n; ++i) {
            if (stop.stop_requested()) {
                throw RunCancelled();
            }
            map._table[i] = _execute(LineInfo{i, program.lines.at(i)}, lookAhead, map._arena.get());
            // Raised only after the entry is written: if _execute throws, the map counts just the
            // finished lines.
            map._size = i + 1;
            // Reading the clock costs more than a short line: look every few
            // lines, which still reports far more often than every 100 ms.
            if ((i & 63) == 0) {
                report(static_cast<double>(i) / n, false);
            }
            if (map._size - handed == linesSlice) {
                hand();
            }
        }
        hand();
    } catch (...) {
        // Readers of the slices handed over may still be at work.
        _cancelled = std::move(map);
        throw;
    }
    map._arena->trim();
    // Forced, so that 1.0 arrives even within 100 ms of the last report.
    report(1.0, true);
    return map;
}

// Returns one shared copy for equal snapshots, trying the few recent ones before the set. `values`
// is copied into the arena only when both miss.
const ModalSnapshot *VM::_intern(const ModalSnapshot &values, InstructionArena *arena) {
    for (const ModalSnapshot *recent : _recentModals) {
        if (recent && *recent == values) {
            return recent;
        }
    }
    const ModalSnapshot *found = nullptr;
    if (const auto it = _modals.find(&values); it != _modals.end()) {
        found = *it;
    } else {
        found = InstructionArena::make<ModalSnapshot>(arena, values);
        // Inserts the arena copy, not &values, which belongs to the caller.
        _modals.insert(found);
    }
    // Overwrites the slots in turn, so the entry stored longest ago goes first.
    _recentModals[_nextRecent] = found;
    _nextRecent = (_nextRecent + 1) % _recentModals.size();
    return found;
}

BoundaryBox VM::boundaryBox(const ProgramMap &map, std::stop_token stop) {
    return boundaryBox(map.instructions(), std::move(stop));
}

BoundaryBox VM::boundaryBox(std::span<const Instruction *const> instructions, std::stop_token stop) {
    BoundaryBox box;
    bool skipArmed = true;
    size_t count = 0;
    for (const Instruction *instruction : instructions) {
        if ((++count & 4095) == 0 && stop.stop_requested()) {
            throw RunCancelled();
        }
        const PositionalInstruction *motion = instruction ? instruction->asPositional() : nullptr;
        if (!motion) {
            continue;
        }
        // Only one move is left out: with starts (0, 0, 0), (5, 0, 0), (0, 0, 0) the third still
        // counts. The skip stays armed until a move from the origin comes.
        if (skipArmed && motion->from() == Vec3()) {
            skipArmed = false;
            continue;
        }
        box = motion->boundaryBox(box);
    }
    return box.normalize();
}

}  // namespace gcode
