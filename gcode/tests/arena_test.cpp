// The arena of a run's instructions gives back the untouched end of its
// last block when the run is done; what it holds stays, and it can still
// place more.

#include "gcode/vm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gcode {
namespace {

TEST(InstructionArenaTest, TrimKeepsWhatWasPlacedAndLaterPlacementsStillWork) {
    InstructionArena empty;
    empty.trim();

    InstructionArena arena;
    std::vector<unsigned char *> pieces;
    // Past the small first block, into the huge-page blocks, and a piece
    // ending just inside a page of the last one.
    for (size_t size : {size_t(40000), size_t(100000), size_t(3 << 20), size_t(4096 * 3 + 17)}) {
        auto *p = static_cast<unsigned char *>(arena.allocate(size, 16));
        std::memset(p, int(pieces.size() + 1), size);
        pieces.push_back(p);
    }
    arena.trim();
    arena.trim();  // a second time finds nothing more to give back
    auto *later = static_cast<unsigned char *>(arena.allocate(1 << 20, 16));
    std::memset(later, 0xAB, 1 << 20);
    const size_t sizes[] = {40000, 100000, 3 << 20, 4096 * 3 + 17};
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i][0], i + 1);
        EXPECT_EQ(pieces[i][sizes[i] - 1], i + 1);
    }
    EXPECT_EQ(later[(1 << 20) - 1], 0xAB);
}

}  // namespace
}  // namespace gcode
