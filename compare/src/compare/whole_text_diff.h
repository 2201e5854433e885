#pragma once

// The differences between two whole documents as the compare tab shows them.
//
// Which lines differ is decided by an exact (minimal) diff of the two line
// sequences, each distinct line numbered as a 32-bit token, so there is no
// limit on the number of distinct lines and no time limit on this pass: the
// same lines come out whatever the machine's speed. Only the refinement of
// each replaced block (the deleted and inserted lines between two runs of
// equal lines) into changed characters is left to the diff engine and its
// deadline; past the deadline a block is refined coarsely (its lines as one
// deletion and one insertion), never widened beyond its own lines.
//
// Runs on any thread; shares nothing.

#include "compare/src/diff/diff_match_patch.h"

#include <vector>

namespace compare {

// For each line of `a` and of `b` (lines split after every line feed, the
// last one possibly without it): true when the line is not part of the
// longest common subsequence of lines. Minimal: the number of flagged lines
// is the edit distance of the two sequences.
struct LineChanges {
    std::vector<char> left;
    std::vector<char> right;
};
LineChanges diffLineTokens(const std::vector<int> &a, const std::vector<int> &b);

// The list of Diff turning `left` into `right`: equal runs of whole lines
// and, between them, the character-level differences of each replaced block.
// `timeoutSeconds` bounds the character refinement only (0 or less: none).
DiffList diffWholeTexts(const QString &left, const QString &right, double timeoutSeconds);

} // namespace compare
