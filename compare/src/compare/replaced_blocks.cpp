#include "compare/src/compare/replaced_blocks.h"

#include <chrono>

namespace compare::detail {

DiffMatchPatch::Clock::time_point refineDeadline(double seconds) {
    return seconds > 0 ? DiffMatchPatch::Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000))
                       : DiffMatchPatch::Clock::now() + std::chrono::hours(24 * 365);
}

void appendDiff(DiffList &diffs, Operation operation, QString text) {
    if (text.isEmpty()) {
        return;
    }
    if (!diffs.empty() && diffs.back().operation == operation) {
        diffs.back().text += text;
    } else {
        diffs.push_back(Diff{operation, std::move(text)});
    }
}

DiffList refineBlock(const DiffMatchPatch &dmp, QString deleted, QString inserted,
                     DiffMatchPatch::Clock::time_point deadline) {
    DiffList block;
    if (!deleted.isEmpty() && !inserted.isEmpty()) {
        for (Diff &diff : dmp.diffMain(deleted, inserted, false, deadline)) {
            appendDiff(block, diff.operation, std::move(diff.text));
        }
    } else {
        appendDiff(block, Operation::delete_, std::move(deleted));
        appendDiff(block, Operation::insert, std::move(inserted));
    }
    return block;
}

} // namespace compare::detail
