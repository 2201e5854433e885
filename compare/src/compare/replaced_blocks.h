#pragma once

// The walk that every whole-file comparison makes once its changed lines are
// known: the runs of equal lines and, between them, the replaced blocks (the
// deleted and inserted lines up to the next equal run), in order, each block
// refined into changed characters. Only what a caller builds from them
// differs (differences, aligned lines, streamed rows).

#include "compare/compare/whole_text_diff.h"
#include "compare/diff/diff_match_patch.h"

#include <algorithm>
#include <cstddef>

namespace compare::detail {

// The deadline of the character refinement: `seconds` from now, or none
// (a year) when 0 or less.
DiffMatchPatch::Clock::time_point refineDeadline(double seconds);

// Appends a difference, joined to the last one when of the same kind; an
// empty text adds nothing.
void appendDiff(DiffList &diffs, Operation operation, QString text);

// A replaced block's differences: the deleted text against the inserted
// text refined into characters until `deadline` (past it, one deletion and
// one insertion), or the one of them that is not empty; runs of one kind
// joined.
DiffList refineBlock(const DiffMatchPatch &dmp, QString deleted, QString inserted,
                     DiffMatchPatch::Clock::time_point deadline);

// Lines [leftFrom, leftTo) of the left side replaced by [rightFrom, rightTo)
// of the right one (either may be empty, both at the very end); `atEnd`
// when nothing follows.
struct ReplacedBlock {
    size_t leftFrom = 0;
    size_t leftTo = 0;
    size_t rightFrom = 0;
    size_t rightTo = 0;
    bool atEnd = false;
};

// Calls equal(leftFrom, rightFrom, count) for each run of equal lines and
// replaced(ReplacedBlock) for the block after it, from the first lines to
// the last. With `control`: gives up with CompareCancelled when cancelled
// and reports from 500 to 950 per mille as it goes, both every 65536 lines.
template <class Equal, class Replaced>
void forEachBlock(const LineChanges &changes, const CompareControl *control, Equal &&equal, Replaced &&replaced) {
    const size_t n = changes.left.size();
    const size_t m = changes.right.size();
    size_t i = 0;
    size_t j = 0;
    size_t nextReport = 0;
    while (i < n || j < m) {
        if (control && i >= nextReport) {
            if (control->cancelled.load(std::memory_order_relaxed)) {
                throw CompareCancelled();
            }
            control->permille.store(500 + int(450 * i / std::max<size_t>(n, 1)));
            nextReport = i + 65536;
        }
        const size_t equalStart = i;
        while (i < n && j < m && !changes.left[i] && !changes.right[j]) {
            ++i;
            ++j;
        }
        if (i > equalStart) {
            equal(equalStart, j - (i - equalStart), i - equalStart);
        }
        ReplacedBlock block;
        block.leftFrom = i;
        block.rightFrom = j;
        while (i < n && changes.left[i]) {
            ++i;
        }
        while (j < m && changes.right[j]) {
            ++j;
        }
        block.leftTo = i;
        block.rightTo = j;
        block.atEnd = i == n && j == m;
        replaced(block);
    }
}

} // namespace compare::detail
