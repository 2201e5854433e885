#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace code_editor {

// The file line number of each row of an aligned view, held as runs of
// rows that are lines of the file one after the other; the rows between
// runs are fillers. A view of millions of rows with few fillers costs a
// few runs instead of a number per row.
class RowLineNumbers {
public:
    // The next `count` rows are the file's next lines.
    void addLines(int count)
    {
        if (count <= 0)
            return;
        if (!runs_.empty() && runs_.back().row + runs_.back().count == rows_)
            runs_.back().count += count;
        else
            runs_.push_back(Run { rows_, lines_ + 1, count });
        rows_ += count;
        lines_ += count;
    }
    // The next `count` rows are fillers.
    void addFillers(int count) { rows_ += std::max(count, 0); }
    // The numbers of anything that walks its rows as runs of fillers and
    // of other lines (LineStore::forEachFillerRun).
    template <typename Rows>
    static RowLineNumbers counted(const Rows& rows)
    {
        RowLineNumbers out;
        rows.forEachFillerRun([&](int count, bool fillers) {
            if (fillers)
                out.addFillers(count);
            else
                out.addLines(count);
        });
        return out;
    }
    void clear() { *this = RowLineNumbers(); }

    int rows() const { return rows_; }
    // Nothing for a filler, or a row past the end.
    std::optional<int> at(int row) const
    {
        auto after = std::upper_bound(
            runs_.begin(), runs_.end(), row, [](int r, const Run& run) { return r < run.row; });
        if (after == runs_.begin())
            return std::nullopt;
        const Run& run = *std::prev(after);
        if (row >= run.row + run.count)
            return std::nullopt;
        return run.first + (row - run.row);
    }
    // Counting from 0, the line at `row`; a filler gives the line after
    // it, or the last line when none follows.
    int lineIndexAt(int row) const
    {
        auto after = std::upper_bound(
            runs_.begin(), runs_.end(), row, [](int r, const Run& run) { return r < run.row; });
        if (after == runs_.begin())
            return 0;
        const Run& run = *std::prev(after);
        return std::min(run.first - 1 + std::min(row - run.row, run.count), std::max(0, lines_ - 1));
    }
    // The row of line `line`, counting from 0.
    int rowOfLineIndex(int line) const
    {
        auto after = std::upper_bound(
            runs_.begin(), runs_.end(), line, [](int l, const Run& run) { return l < run.first - 1; });
        if (after == runs_.begin())
            return line;
        const Run& run = *std::prev(after);
        return run.row + (line - (run.first - 1));
    }

private:
    struct Run {
        int row;
        int first;
        int count;
    };
    std::vector<Run> runs_;
    int rows_ = 0;
    int lines_ = 0;
};

} // namespace code_editor
