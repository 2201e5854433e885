#pragma once

// The differences between two whole documents as the compare tab shows them.
//
// Which lines differ is decided by a line diff of the two line sequences,
// each distinct line numbered as a 32-bit token, so there is no limit on
// the number of distinct lines and no time limit on this pass: the same
// lines come out whatever the machine's speed. It is minimal unless a split
// of the search passes its cost limit (see LineChanges). Only the refinement of
// each replaced block (the deleted and inserted lines between two runs of
// equal lines) into changed characters is left to the diff engine and its
// deadline; past the deadline a block is refined coarsely (its lines as one
// deletion and one insertion), never widened beyond its own lines.
//
// Runs on any thread; shares nothing.

#include "code_editor/file/file_line.h"
#include "compare/diff/diff_match_patch.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace compare {

// For each line of `a` and of `b` (lines split after every line feed, the
// last one possibly without it): true when the line is not part of the
// longest common subsequence of lines. Minimal: the number of flagged lines
// is the edit distance of the two sequences, except where a split of the
// search would cost over its limit (thousands of edits among lines that
// repeat on both sides): that split is taken where the search got furthest,
// as GNU diff takes it, and the count may pass the edit distance a little.
// Of the equally short diffs, it
// is the one GNU diff gives where a run of changed lines could slide along
// equal lines: runs join where they can, then stand opposite a run of the
// other side where they can, else as late as they go.
struct LineChanges {
    std::vector<char> left;
    std::vector<char> right;
};

// Shared between a comparison on a worker and the UI thread that waits for
// it: the UI sets `cancelled`, the worker reports how far it got (0-1000)
// and gives up at its next check with CompareCancelled.
struct CompareControl {
    std::atomic<bool> cancelled{false};
    // The line diff reports through a control it otherwise only reads.
    mutable std::atomic<int> permille{0};
};
struct CompareCancelled : std::runtime_error {
    CompareCancelled() : std::runtime_error("comparison cancelled") {}
};

// `control` (optional) is checked once per edit-distance step: two large
// unrelated files cost O(N x D) and must stay cancellable. Lines whose token
// does not occur on the other side cannot be part of any common subsequence:
// they are marked first and left out of the search, which is what keeps a
// large pair with scattered edits of unique lines near linear.
LineChanges diffLineTokens(const std::vector<int> &a, const std::vector<int> &b,
                           const CompareControl *control = nullptr);

// The same changed lines as diffLineTokens of the two sequences' tokens,
// where a line is its content plus whether a line feed follows it (every
// line but the last; an empty last line is no line at all, as in the text
// the lines stand for). Equal lines at both ends are matched before any
// hashing, and the rest is numbered through one open-addressed table, so
// the cost is one hash per line of the middle part and no string copy.
LineChanges diffLines(const std::vector<const QString *> &left, const std::vector<const QString *> &right,
                      const CompareControl *control = nullptr);
// A document's lines (fillers left out) as runs of lines that stand
// together in memory, a line store's blocks: a run per block costs far
// less than a pointer per line, and a lookup reads a page entry and a run
// or two. The lines must outlive this and stay where they are.
class LineRuns {
public:
    // Appends `count` lines from `lines`, which stand at `storeIndex` on in
    // the store they come from (the list's index where there is none).
    void append(const code_editor::FileLine *lines, size_t count, int storeIndex) {
        if (count == 0) {
            return;
        }
        if (!runs_.empty() && runs_.back().lines + runs_.back().count == lines
            && runs_.back().storeIndex + int(runs_.back().count) == storeIndex) {
            runs_.back().count += count;
        } else {
            runs_.push_back(Run{lines, size_, storeIndex, count});
        }
        size_ += count;
        while (pages_.size() << kPageBits < size_) {
            pages_.push_back(uint32_t(runs_.size() - 1));
        }
    }

    size_t size() const { return size_; }
    const code_editor::FileLine &operator[](size_t i) const {
        const Run &run = runs_[runOf(i)];
        return run.lines[i - run.first];
    }
    int storeIndex(size_t i) const {
        const Run &run = runs_[runOf(i)];
        return run.storeIndex + int(i - run.first);
    }
    // Calls fn(i, line) for lines [from, to) in order.
    template <class F>
    void forEach(size_t from, size_t to, F &&fn) const {
        forEachRun(from, to, [&fn](size_t first, const code_editor::FileLine *lines, size_t count, int) {
            for (size_t k = 0; k < count; ++k) {
                fn(first + k, lines[k]);
            }
        });
    }
    // Calls fn(first, lines, count, storeIndex) for each stretch of lines
    // [from, to) that stands together, in order.
    template <class F>
    void forEachRun(size_t from, size_t to, F &&fn) const {
        if (from >= to) {
            return;
        }
        for (size_t r = runOf(from); from < to; ++r) {
            const Run &run = runs_[r];
            const size_t skip = from - run.first;
            const size_t count = std::min(run.count - skip, to - from);
            fn(from, run.lines + skip, count, run.storeIndex + int(skip));
            from += count;
        }
    }

private:
    // A page entry for every 32 lines: the run that holds the page's first.
    static constexpr unsigned kPageBits = 5;
    struct Run {
        const code_editor::FileLine *lines;
        size_t first;
        int storeIndex;
        size_t count;
    };
    size_t runOf(size_t i) const {
        size_t r = pages_[i >> kPageBits];
        while (r + 1 < runs_.size() && runs_[r + 1].first <= i) {
            ++r;
        }
        return r;
    }

    std::vector<Run> runs_;
    std::vector<uint32_t> pages_;
    size_t size_ = 0;
};
// The same over a document's lines, read without widening them: safe on a
// worker over a LineStore snapshot.
LineChanges diffLines(const LineRuns &left, const LineRuns &right, const CompareControl *control = nullptr);

// One side of a whole-file comparison as the bytes of its file (UTF-8, no
// byte order mark), split into lines as a document splits them: at every
// LF, CRLF and lone CR; a text that ends with a line end has an empty last
// line, an empty text one empty line. The lines are spans into the text,
// which must outlive this; nothing is copied. Large texts are split on
// several threads.
class ByteLines {
public:
    ByteLines() = default;
    explicit ByteLines(QByteArrayView text);

    size_t size() const { return wideStarts_.empty() ? starts_.size() : wideStarts_.size(); }
    QByteArrayView text() const { return text_; }
    // Line i without its line end.
    QByteArrayView line(size_t i) const {
        const qsizetype start = startOf(i);
        if (i + 1 == size()) {
            return text_.sliced(start);
        }
        qsizetype end = startOf(i + 1) - 1;
        if (text_[end] == '\n' && end > start && text_[end - 1] == '\r') {
            --end;
        }
        return text_.sliced(start, end - start);
    }

private:
    qsizetype startOf(size_t i) const { return wideStarts_.empty() ? qsizetype(starts_[i]) : wideStarts_[i]; }

    QByteArrayView text_;
    // Where each line starts: 32 bits a line while the text is under
    // 4 GiB, as good as always; past that, in wideStarts_ instead.
    std::vector<uint32_t> starts_;
    std::vector<qsizetype> wideStarts_;
};

// A file's bytes as the comparison reads them: UTF-8 without the byte order
// mark at its start, as a document decodes the file (bytes that are not
// UTF-8 become U+FFFD). Valid UTF-8 comes back as it is, not copied.
QByteArray comparableUtf8(QByteArray bytes);

// The same changed lines as the other overloads give for the lines' texts.
LineChanges diffLines(const ByteLines &left, const ByteLines &right, const CompareControl *control = nullptr);

// The list of Diff turning `left` into `right`: equal runs of whole lines
// and, between them, the character-level differences of each replaced block.
// `timeoutSeconds` bounds the character refinement only (0 or less: none).
DiffList diffWholeTexts(const QString &left, const QString &right, double timeoutSeconds);

} // namespace compare
