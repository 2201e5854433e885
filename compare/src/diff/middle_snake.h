#pragma once

// The middle snake of Myers' O(ND) difference algorithm, walking the
// forward and the reverse paths in alternation as the diff-match-patch
// bisection does. One search for the diff engine (code units, under a
// deadline) and the whole-file line pass (line tokens, cancellable): how the
// two sequences compare and when to give up is the caller's.
//
// Header only, so that each caller's comparisons are inlined into the loop.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace compare::detail {

struct SnakeSplit {
    int x;
    int y;
    // A second split point at or after the first one, or -1.
    int x2 = -1;
    int y2 = -1;
};

// The split point of the middle snake of a sequence of `length1` items
// against one of `length2`, or none when `stop()` (asked before every edit
// distance step) answers true or the two have nothing in common.
// `forward(x, y, n)` is the length, at most n, of the common run starting at
// item x of the first and item y of the second; `backward(x, y, n)` that of
// the run ending just before item length1 - x of the first and length2 - y
// of the second. `v` holds 2 * vLength cells, vLength being at least
// 2 * ((length1 + length2 + 1) / 2); only the band of diagonals reached is
// written, so a search with few edits costs O(D) set-up.
//
// After `costLimit` edit distance steps without the two paths meeting, the
// search stops at the point that got furthest from its corner, as GNU diff
// does past its "too expensive" cost: that point lies on a path of that many
// edits, so splitting there gives a valid diff whose parts are searched
// again; it need not be minimal. When the forward search's furthest point
// comes before the backward one's, both are given (x2, y2), and the
// caller splits at both: each search's walk is kept, and a long pair needs
// half as many of these searches. Each step costs time in
// proportion to the step number, so without a limit a pair with D edits
// among repeating lines costs O(D^2) for the top split alone.
template <class Stop, class Forward, class Backward>
std::optional<SnakeSplit> middleSnake(int length1, int length2, int *v, int vLength, Stop &&stop, Forward &&forward,
                                      Backward &&backward, int costLimit = std::numeric_limits<int>::max()) {
    const int maxD = (length1 + length2 + 1) / 2;
    const int vOffset = maxD;
    int *v1 = v;
    int *v2 = v + vLength;
    // A cell outside the band reads as "not reached" (-1): step d reads at
    // most d + 1 diagonals away from the centre.
    auto initBand = [&](int radius) {
        for (int *w : {v1, v2}) {
            if (vOffset - radius >= 0) {
                w[vOffset - radius] = -1;
            }
            if (vOffset + radius < vLength) {
                w[vOffset + radius] = -1;
            }
        }
    };
    auto inBand = [&](int offset, int radius) {
        return offset >= 0 && offset < vLength && std::abs(offset - vOffset) <= radius;
    };
    initBand(0);
    initBand(1);
    v1[vOffset + 1] = 0;
    v2[vOffset + 1] = 0;

    const int delta = length1 - length2;
    // With an odd delta the front path collides with the reverse path.
    const bool front = (delta % 2 != 0);
    int k1start = 0, k1end = 0, k2start = 0, k2end = 0;

    // The reached points furthest from their corners after steps [0, d),
    // forward and backward: never a corner, so a split there makes
    // progress. Both when the forward one comes first, which splits off
    // the parts either search has walked at once.
    auto furthest = [&](int d) -> std::optional<SnakeSplit> {
        int forwardProgress = 0;
        int backwardProgress = 0;
        SnakeSplit forwardBest{0, 0};
        SnakeSplit backwardBest{0, 0};
        const int last = d - 1;
        for (int k = -last; k <= last; k += 2) {
            const int offset = vOffset + k;
            if (!inBand(offset, d)) {
                continue;
            }
            const int x1 = v1[offset];
            const int y1 = x1 - k;
            if (x1 >= 0 && x1 <= length1 && y1 >= 0 && y1 <= length2 && x1 + y1 > forwardProgress
                && x1 + y1 < length1 + length2) {
                forwardProgress = x1 + y1;
                forwardBest = SnakeSplit{x1, y1};
            }
            const int x2 = v2[offset];
            const int y2 = x2 - k;
            if (x2 >= 0 && x2 <= length1 && y2 >= 0 && y2 <= length2 && x2 + y2 > backwardProgress
                && x2 + y2 < length1 + length2) {
                backwardProgress = x2 + y2;
                backwardBest = SnakeSplit{length1 - x2, length2 - y2};
            }
        }
        if (forwardProgress > 0 && backwardProgress > 0 && forwardBest.x <= backwardBest.x
            && forwardBest.y <= backwardBest.y) {
            return SnakeSplit{forwardBest.x, forwardBest.y, backwardBest.x, backwardBest.y};
        }
        if (forwardProgress == 0 && backwardProgress == 0) {
            return std::nullopt;
        }
        return forwardProgress >= backwardProgress ? forwardBest : backwardBest;
    };

    for (int d = 0; d < maxD; ++d) {
        if (stop()) {
            return std::nullopt;
        }
        if (d >= costLimit) {
            if (std::optional<SnakeSplit> split = furthest(d)) {
                return split;
            }
        }
        if (d > 0) {
            initBand(d + 1);
        }
        for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            const int k1Offset = vOffset + k1;
            int x1 = (k1 == -d || (k1 != d && v1[k1Offset - 1] < v1[k1Offset + 1])) ? v1[k1Offset + 1]
                                                                                   : v1[k1Offset - 1] + 1;
            int y1 = x1 - k1;
            if (x1 < length1 && y1 >= 0 && y1 < length2) {
                const int run = forward(x1, y1, std::min(length1 - x1, length2 - y1));
                x1 += run;
                y1 += run;
            }
            v1[k1Offset] = x1;
            if (x1 > length1) {
                k1end += 2;
            } else if (y1 > length2) {
                k1start += 2;
            } else if (front) {
                const int k2Offset = vOffset + delta - k1;
                if (inBand(k2Offset, d + 1) && v2[k2Offset] != -1 && x1 >= length1 - v2[k2Offset]) {
                    return SnakeSplit{x1, y1};
                }
            }
        }
        for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            const int k2Offset = vOffset + k2;
            int x2 = (k2 == -d || (k2 != d && v2[k2Offset - 1] < v2[k2Offset + 1])) ? v2[k2Offset + 1]
                                                                                   : v2[k2Offset - 1] + 1;
            int y2 = x2 - k2;
            if (x2 < length1 && y2 >= 0 && y2 < length2) {
                const int run = backward(x2, y2, std::min(length1 - x2, length2 - y2));
                x2 += run;
                y2 += run;
            }
            v2[k2Offset] = x2;
            if (x2 > length1) {
                k2end += 2;
            } else if (y2 > length2) {
                k2start += 2;
            } else if (!front) {
                const int k1Offset = vOffset + delta - k2;
                if (inBand(k1Offset, d + 1) && v1[k1Offset] != -1) {
                    const int x1 = v1[k1Offset];
                    if (x1 >= length1 - x2) {
                        return SnakeSplit{x1, vOffset + x1 - k1Offset};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace compare::detail
