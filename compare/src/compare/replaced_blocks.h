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
#include <memory>
#include <utility>
#include <vector>

namespace compare::detail {

// The deadline of the character refinement: `seconds` from now, or none
// (a year) when 0 or less.
DiffMatchPatch::Clock::time_point refineDeadline(double seconds);

// Appends a difference, joined to the last one when of the same kind; an
// empty text adds nothing.
void appendDiff(DiffList &diffs, Operation operation, QString text);

// A replaced block's texts and their differences as spans of them (see
// DiffSpan): runs of one kind joined, none empty.
struct RefinedBlock {
    QString deleted;
    QString inserted;
    DiffSpans spans;

    // The differences with their texts.
    DiffList diffs() const { return DiffMatchPatch::toDiffs(deleted, inserted, spans); }
};

// A replaced block's differences: the deleted text against the inserted
// text refined into characters until `deadline` (past it, one deletion and
// one insertion), or the one of them that is not empty.
RefinedBlock refineBlock(const DiffMatchPatch &dmp, QString deleted, QString inserted,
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

// The replaced blocks of forEachBlock, in order, without their equal runs
// (each block's equal run ends where the block starts and begins where the
// block before it ended).
std::vector<ReplacedBlock> replacedBlocks(const LineChanges &changes);

// The most threads BuildAhead uses, the caller's included.
inline constexpr size_t kMaxSpread = 8;

// Runs `task` on one of the threads the process keeps for the comparisons'
// helpers, one started when none is free. A tab compares again and again:
// starting threads for each comparison, and giving back their stacks once
// more are cached than the C library keeps, cost it milliseconds. A task
// may start late on a busy machine: the caller that waits for one does its
// work itself when it has not started (see BuildAhead).
void offload(std::function<void()> task);

// Calls work(k) once for every k in [0, count), on the caller and on up to
// `helpers` offloaded threads at once, and returns when all calls are done;
// rethrows the first exception of any of them. Parts are claimed one at a
// time, and the caller claims them too: a helper that a busy machine keeps
// without a core only ever delays the part it has claimed, and once the
// caller has returned a late helper finds nothing left and touches nothing
// of it. work must be safe to call from several threads at once.
void shareOut(size_t count, size_t helpers, const std::function<void(size_t)> &work);

// Builds the blocks [0, count) of a comparison ahead of the ordered pass
// that takes them one after the other: helper threads take runs of blocks
// from a shared counter (blocks differ in size by orders of magnitude) and
// build each with work(k, slot), at most kWindow blocks beyond the last one
// released, so that only a window's results are held at once. The ordered
// pass waits for a block with take(k) and gives its place back with
// release(k). A loaded machine may leave a helper without a core for
// milliseconds: take builds the block itself when no thread has come to it
// yet (its run, when no helper has taken that), and while a helper builds
// it, builds the next blocks no thread has taken, so that the pass only
// waits for a block being built. `slot` (below kMaxSpread; 0 for the caller)
// names the thread doing the work: no two calls with one slot run at once,
// so a caller may keep state per slot without a lock. Where a block's
// result goes is the caller's: the window is a ring of kWindow places,
// block k's at k % kWindow.
//
// The ordered pass runs beside the helpers instead of after each batch of
// them: on a pair with thousands of replaced blocks, splicing and handing on
// their lines costs as much as building them.
class BuildAhead {
public:
    // A block's result holds some 200 bytes (its differences and its built
    // lines) until it is spliced in: 1024 of them were 0.4x the two files of
    // a 50 000-line pair with a tenth of its lines changed, and still keep
    // eight threads busy.
    static constexpr size_t kWindow = 1024;

    BuildAhead(size_t count, std::function<void(size_t, size_t)> work);
    // Stops the helpers (a block being built is finished first) and waits
    // for them.
    ~BuildAhead();
    BuildAhead(const BuildAhead &) = delete;
    BuildAhead &operator=(const BuildAhead &) = delete;

    // Returns once block k (the one after the last released) is built;
    // rethrows the first exception a helper threw.
    void take(size_t k);
    // Block k has been taken and its place may hold block k + kWindow.
    void release(size_t k);

private:
    struct Shared;
    static void _help(Shared &shared, size_t slot);
    static bool _runNext(Shared &shared, size_t slot);
    // Builds block k unless another thread has taken it.
    static void _build(Shared &shared, size_t k, size_t slot);

    // Also held by the helpers' tasks, which may start after the pass.
    std::shared_ptr<Shared> _shared;
};

// forEachBlock with each replaced block refined as refineBlock does and
// then built by build(block, refined, slot) into a result of the caller's
// own, the calls of equal and replaced(block, result) still in order. A
// large pair with edits all through it has hundreds of thousands of
// replaced blocks, each refined on its own, which would keep one core busy
// for seconds: they are refined and built ahead on a few threads (see
// BuildAhead, whose work build is). `leftText(from, to)` and
// `rightText(from, to)` give a block's text; they, `dmp` and `build` are
// called from several threads at once.
template <class LeftText, class RightText, class Build, class Equal, class Replaced>
void forEachBuiltBlock(const LineChanges &changes, const CompareControl *control, const DiffMatchPatch &dmp,
                       DiffMatchPatch::Clock::time_point deadline, LeftText &&leftText, RightText &&rightText,
                       Build &&build, Equal &&equal, Replaced &&replaced) {
    using Built = decltype(build(std::declval<const ReplacedBlock &>(), RefinedBlock(), size_t(0)));
    const std::vector<ReplacedBlock> blocks = replacedBlocks(changes);
    std::vector<Built> ring(std::min(blocks.size(), BuildAhead::kWindow));
    BuildAhead ahead(blocks.size(), [&](size_t k, size_t slot) {
        const ReplacedBlock &block = blocks[k];
        ring[k % BuildAhead::kWindow] =
            build(block,
                  refineBlock(dmp, leftText(block.leftFrom, block.leftTo), rightText(block.rightFrom, block.rightTo),
                              deadline),
                  slot);
    });
    const size_t n = changes.left.size();
    size_t i = 0;
    size_t j = 0;
    size_t nextReport = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const ReplacedBlock &block = blocks[k];
        if (control && i >= nextReport) {
            if (control->cancelled.load(std::memory_order_relaxed)) {
                throw CompareCancelled();
            }
            control->permille.store(500 + int(450 * i / std::max<size_t>(n, 1)));
            nextReport = i + 65536;
        }
        if (block.leftFrom > i) {
            equal(i, j, block.leftFrom - i);
        }
        ahead.take(k);
        replaced(block, ring[k % BuildAhead::kWindow]);
        ahead.release(k);
        i = block.leftTo;
        j = block.rightTo;
    }
}

// forEachBuiltBlock whose result is the refined differences with their
// texts: replaced(block, diffs).
template <class LeftText, class RightText, class Equal, class Replaced>
void forEachRefinedBlock(const LineChanges &changes, const CompareControl *control, const DiffMatchPatch &dmp,
                         DiffMatchPatch::Clock::time_point deadline, LeftText &&leftText, RightText &&rightText,
                         Equal &&equal, Replaced &&replaced) {
    forEachBuiltBlock(
        changes, control, dmp, deadline, leftText, rightText,
        [](const ReplacedBlock &, const RefinedBlock &refined, size_t) { return refined.diffs(); }, equal,
        [&replaced](const ReplacedBlock &block, DiffList &diffs) { replaced(block, std::as_const(diffs)); });
}

} // namespace compare::detail
