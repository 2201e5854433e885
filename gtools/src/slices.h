#pragma once

// How the whole-document rewrites run on a few threads. A 64 MiB program
// is some 1.6 M lines, and every rule but renumbering's counter looks at one
// line at a time: the lines are cut into pieces, threads take the pieces in
// turn, and each piece's result is kept in its place, so that joining them
// in order gives what one pass gives. There are several pieces per thread,
// so that a thread the machine's load slows down leaves its rest to the
// others, and a cancel is seen between pieces without waiting for a quarter
// of the document.

#include "gtools/line_range.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace gtools::slices {

// Fewer lines than this per thread do not pay for the thread.
constexpr int minLinesPerThread = 16384;
constexpr int piecesPerThread = 4;
constexpr int maxThreads = 8;

struct Plan {
    int pieces = 1;
    int threads = 1;
};

// The threads a rewrite may take on a machine of `cores` cores: one core is
// always left to the window's thread, which installs the result and keeps
// turning its event loop meanwhile (with seven on eight busy cores its
// longest turn grew from 20-30 ms to near 50 ms); up to eight cores at
// most four, beyond that half of them, at most eight: the rest are the
// desktop's. Seven on fifteen cores, where readable formatting of a 64 MiB
// program took 187-229 ms against 297 ms on four (bench_nc_tools, from the
// dialog's Enter to the text painted, on a machine others were loading).
inline int threadsFor(int cores)
{
    return std::clamp(std::min(cores - 1, std::max(4, cores / 2)), 1, maxThreads);
}

inline Plan plan(int lines, const Slicing& how)
{
    const int cores = threadsFor(static_cast<int>(std::thread::hardware_concurrency()));
    if (how.slices > 0) {
        const int pieces = std::max(1, std::min(how.slices, lines));
        return {pieces, std::min(pieces, cores)};
    }
    const int threads = std::clamp(lines / minLinesPerThread, 1, cores);
    return threads == 1 ? Plan{} : Plan{threads * piecesPerThread, threads};
}

// The start of piece k of `pieces` over `lines` lines.
inline int pieceStart(int lines, int pieces, int k)
{
    return static_cast<int>(std::int64_t(lines) * k / pieces);
}

// What a thread reads its pieces through: with several threads, each reads
// a store through its own snapshot (a store's reads write its lookup hint).
// `slot` names one of the ranges the rewrite reads, the same for all pieces.
class Reader {
public:
    explicit Reader(bool shared) : _shared(shared) {}
    LineRange operator()(const LineRange& r, int slot)
    {
        return _shared ? r.ownedBy(_keep[slot]) : r;
    }

private:
    bool _shared;
    std::shared_ptr<const code_editor::LineStore> _keep[2];
};

// Runs work(k, from, to, reader) over the pieces k, [from, to), of `lines` lines on
// up to plan.threads threads, the calling one among them; answers the
// pieces' results in order. A piece not run because the rewrite was
// cancelled stays R{}. The first exception thrown in a piece is thrown
// again once every thread is done.
template <typename R, typename Work>
std::vector<R> run(int lines, const Slicing& how, Work&& work)
{
    const Plan p = plan(lines, how);
    std::vector<R> results(static_cast<std::size_t>(p.pieces));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(p.pieces));
    std::atomic<int> next = 0;
    auto drain = [&](bool shared) {
        Reader reader(shared);
        for (int k = next++; k < p.pieces; k = next++) {
            if (how.stopped())
                continue;
            try {
                results[std::size_t(k)] =
                    work(k, pieceStart(lines, p.pieces, k), pieceStart(lines, p.pieces, k + 1), reader);
            } catch (...) {
                failures[std::size_t(k)] = std::current_exception();
            }
        }
    };
    if (p.threads == 1) {
        drain(false);
    } else {
        std::vector<std::jthread> helpers;
        helpers.reserve(std::size_t(p.threads - 1));
        for (int t = 1; t < p.threads; ++t)
            helpers.emplace_back([&drain] { drain(true); });
        drain(true);
    }
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    return results;
}

// A slice's lines as they come, in blocks as a store takes them.
class Blocks {
public:
    void push_back(code_editor::FileLine l)
    {
        if (_blocks.empty() || _blocks.back().size() == std::size_t(code_editor::LineStore::blockSize)) {
            _blocks.emplace_back();
            _blocks.back().reserve(code_editor::LineStore::blockSize);
        }
        _blocks.back().push_back(std::move(l));
    }
    LineBlocks& blocks() { return _blocks; }

private:
    LineBlocks _blocks;
};

// The pieces' blocks in order; only the blocks move, not their lines.
template <typename Piece, typename Of>
LineBlocks concat(std::vector<Piece>& pieces, Of of)
{
    std::size_t total = 0;
    for (Piece& piece : pieces)
        total += of(piece).blocks().size();
    LineBlocks out;
    out.reserve(total);
    for (Piece& piece : pieces) {
        LineBlocks& part = of(piece).blocks();
        std::move(part.begin(), part.end(), std::back_inserter(out));
        LineBlocks().swap(part);
    }
    return out;
}

// The lines of `blocks` in one vector, each block freed once it is in.
inline std::vector<code_editor::FileLine> flatten(LineBlocks blocks)
{
    std::size_t total = 0;
    for (const auto& b : blocks)
        total += b.size();
    std::vector<code_editor::FileLine> out;
    out.reserve(total);
    for (auto& b : blocks) {
        std::move(b.begin(), b.end(), std::back_inserter(out));
        std::vector<code_editor::FileLine>().swap(b);
    }
    return out;
}

}  // namespace gtools::slices
