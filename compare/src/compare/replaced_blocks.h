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
#include <functional>
#include <utility>
#include <vector>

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

// The most threads runSpread uses.
inline constexpr size_t kMaxSpread = 8;

// Calls work(k, slot) for every k in [0, count), spread over a few threads
// when there is enough of it; returns when all are done and rethrows the
// first exception any of them threw. `slot` (below kMaxSpread) names the
// thread doing the call: no two calls with one slot run at once, so a
// caller may keep state per slot without a lock.
void runSpread(size_t count, const std::function<void(size_t, size_t)> &work);

// forEachBlock with each replaced block refined as refineBlock does and
// then built by build(block, diffs, slot) into a result of the caller's
// own, the calls of equal and replaced(block, result) still in order. A
// large pair with edits all through it has hundreds of thousands of
// replaced blocks, each refined on its own, which would keep one core busy
// for seconds: they are refined and built a batch at a time on a few
// threads (build as runSpread calls its work), and only one batch's results
// are held at once. `leftText(from, to)` and `rightText(from, to)` give a
// block's text; they, `dmp` and `build` are called from several threads at
// once.
template <class LeftText, class RightText, class Build, class Equal, class Replaced>
void forEachBuiltBlock(const LineChanges &changes, const CompareControl *control, const DiffMatchPatch &dmp,
                       DiffMatchPatch::Clock::time_point deadline, LeftText &&leftText, RightText &&rightText,
                       Build &&build, Equal &&equal, Replaced &&replaced) {
    // A batch holds some 200 bytes a block (its steps, its block, its
    // built lines) until its lines are spliced in, at the peak of the
    // comparison: 4096 blocks were 0.4x the two files of a 50 000-line
    // pair with a tenth of its lines changed. 1024 still keeps eight
    // threads busy (runSpread hands out runs of 32).
    constexpr size_t kBatch = 1024;
    struct Step {
        size_t leftFrom;
        size_t rightFrom;
        size_t count; // 0: the replaced block at blocks[index]
        size_t index;
    };
    using Built = decltype(build(std::declval<const ReplacedBlock &>(), DiffList(), size_t(0)));
    std::vector<Step> steps;
    std::vector<ReplacedBlock> blocks;
    std::vector<Built> built;
    auto flush = [&] {
        built.clear();
        built.resize(blocks.size());
        runSpread(blocks.size(), [&](size_t k, size_t slot) {
            const ReplacedBlock &block = blocks[k];
            built[k] = build(block,
                             refineBlock(dmp, leftText(block.leftFrom, block.leftTo),
                                         rightText(block.rightFrom, block.rightTo), deadline),
                             slot);
        });
        for (const Step &step : steps) {
            if (step.count > 0) {
                equal(step.leftFrom, step.rightFrom, step.count);
            } else {
                replaced(blocks[step.index], built[step.index]);
            }
        }
        steps.clear();
        blocks.clear();
        built.clear();
    };
    forEachBlock(
        changes, control,
        [&](size_t leftFrom, size_t rightFrom, size_t count) { steps.push_back(Step{leftFrom, rightFrom, count, 0}); },
        [&](const ReplacedBlock &block) {
            steps.push_back(Step{0, 0, 0, blocks.size()});
            blocks.push_back(block);
            if (blocks.size() == kBatch) {
                flush();
            }
        });
    flush();
}

// forEachBuiltBlock whose result is the refined differences themselves:
// replaced(block, diffs).
template <class LeftText, class RightText, class Equal, class Replaced>
void forEachRefinedBlock(const LineChanges &changes, const CompareControl *control, const DiffMatchPatch &dmp,
                         DiffMatchPatch::Clock::time_point deadline, LeftText &&leftText, RightText &&rightText,
                         Equal &&equal, Replaced &&replaced) {
    forEachBuiltBlock(
        changes, control, dmp, deadline, leftText, rightText,
        [](const ReplacedBlock &, DiffList diffs, size_t) { return diffs; }, equal,
        [&replaced](const ReplacedBlock &block, DiffList &diffs) { replaced(block, std::as_const(diffs)); });
}

} // namespace compare::detail
