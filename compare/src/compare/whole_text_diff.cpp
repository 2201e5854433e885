#include "compare/compare/whole_text_diff.h"

#include "compare/src/diff/middle_snake.h"
#include "code_editor/file/file_line.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>

namespace compare {

namespace {

// Myers' O(ND) difference with the bisection of the middle snake, on line
// tokens and without a deadline. The search is the diff engine's own
// (middle_snake.h); this marks changed lines instead of building
// differences, so the recursion allocates nothing but its two vectors.
class LineMyers {
public:
    LineMyers(const int *a, const int *b, LineChanges &out, const CompareControl *control)
        : a_(a), b_(b), out_(out), control_(control) {}

    void compare(int aLo, int aHi, int bLo, int bHi) {
        while (true) {
            while (aLo < aHi && bLo < bHi && a_[aLo] == b_[bLo]) {
                ++aLo;
                ++bLo;
            }
            while (aLo < aHi && bLo < bHi && a_[aHi - 1] == b_[bHi - 1]) {
                --aHi;
                --bHi;
            }
            if (aLo == aHi || bLo == bHi) {
                std::fill(out_.left.begin() + aLo, out_.left.begin() + aHi, char(1));
                std::fill(out_.right.begin() + bLo, out_.right.begin() + bHi, char(1));
                return;
            }
            int x = 0;
            int y = 0;
            if (!bisect(aLo, aHi, bLo, bHi, x, y)
                || (x == aLo && y == bLo) || (x == aHi && y == bHi)) {
                // No common line at all: everything in between changed.
                std::fill(out_.left.begin() + aLo, out_.left.begin() + aHi, char(1));
                std::fill(out_.right.begin() + bLo, out_.right.begin() + bHi, char(1));
                return;
            }
            // Recurse on the smaller half, loop on the larger one, so the
            // depth stays logarithmic however the snakes fall.
            if ((x - aLo) + (y - bLo) < (aHi - x) + (bHi - y)) {
                compare(aLo, x, bLo, y);
                aLo = x;
                bLo = y;
            } else {
                compare(x, aHi, y, bHi);
                aHi = x;
                bHi = y;
            }
        }
    }

private:
    // The split point of the middle snake of a[aLo, aHi) against b[bLo, bHi),
    // relative coordinates turned back into absolute ones.
    bool bisect(int aLo, int aHi, int bLo, int bHi, int &splitX, int &splitY) {
        const int *s1 = a_ + aLo;
        const int *s2 = b_ + bLo;
        const int length1 = aHi - aLo;
        const int length2 = bHi - bLo;
        const int vLength = 2 * ((length1 + length2 + 1) / 2) + 2;
        if (v_.size() < 2 * size_t(vLength)) {
            v_.resize(2 * size_t(vLength));
        }
        const CompareControl *control = control_;
        const std::optional<detail::SnakeSplit> split = detail::middleSnake(
            length1, length2, v_.data(), vLength,
            [control] {
                if (control && control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                return false;
            },
            [s1, s2](int x, int y, int n) {
                int run = 0;
                while (run < n && s1[x + run] == s2[y + run]) {
                    ++run;
                }
                return run;
            },
            [s1, s2, length1, length2](int x, int y, int n) {
                int run = 0;
                while (run < n && s1[length1 - x - run - 1] == s2[length2 - y - run - 1]) {
                    ++run;
                }
                return run;
            });
        if (!split) {
            return false;
        }
        splitX = aLo + split->x;
        splitY = bLo + split->y;
        return true;
    }

    const int *a_;
    const int *b_;
    LineChanges &out_;
    const CompareControl *control_;
    std::vector<int> v_;
};

struct ViewHash {
    size_t operator()(QStringView view) const noexcept { return qHash(view); }
};

// Each line with its line feed, as views into the text.
std::vector<QStringView> splitKeepingFeeds(const QString &text) {
    std::vector<QStringView> lines;
    lines.reserve(size_t(text.count(u'\n')) + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        lines.push_back(QStringView(text).mid(start, end - start));
        start = end;
    }
    return lines;
}

void append(DiffList &diffs, Operation operation, QString text) {
    if (text.isEmpty()) {
        return;
    }
    if (!diffs.empty() && diffs.back().operation == operation) {
        diffs.back().text += text;
    } else {
        diffs.push_back(Diff{operation, std::move(text)});
    }
}

} // namespace

LineChanges diffLineTokens(const std::vector<int> &a, const std::vector<int> &b, const CompareControl *control) {
    LineChanges changes;
    changes.left.assign(a.size(), 0);
    changes.right.assign(b.size(), 0);
    LineMyers myers(a.data(), b.data(), changes, control);
    myers.compare(0, int(a.size()), 0, int(b.size()));
    return changes;
}

namespace {

// One side's lines for the line pass, read as UTF-16 without changing them:
// a document's narrow lines are converted into the caller's scratch string,
// never widened in place (a worker reads them while the UI thread owns them).
struct StringLines {
    const std::vector<const QString *> &lines;
    size_t size() const { return lines.size(); }
    qsizetype length(size_t i) const { return lines[i]->size(); }
    const QString &text(size_t i, QString &) const { return *lines[i]; }
};
struct DocumentLines {
    const std::vector<const code_editor::FileLine *> &lines;
    size_t size() const { return lines.size(); }
    qsizetype length(size_t i) const { return lines[i]->length(); }
    const QString &text(size_t i, QString &scratch) const { return lines[i]->text(scratch); }
};

template <class Lines>
LineChanges _diffLines(const Lines &left, const Lines &right, const CompareControl *control) {
    // An empty last line stands for nothing; a last line that is not empty
    // has no line feed after it and so equals only the other side's last.
    auto tokenCount = [](const Lines &lines) {
        return lines.size() == 0 ? size_t(0) : lines.size() - (lines.length(lines.size() - 1) == 0 ? 1 : 0);
    };
    const size_t n = tokenCount(left);
    const size_t m = tokenCount(right);
    QString scratchLeft;
    QString scratchRight;
    auto sameText = [&](const Lines &one, size_t i, const Lines &two, size_t j) {
        return one.length(i) == two.length(j) && one.text(i, scratchLeft) == two.text(j, scratchRight);
    };
    auto same = [&](size_t i, size_t j) {
        const bool iLast = i + 1 == left.size();
        const bool jLast = j + 1 == right.size();
        return iLast == jLast && sameText(left, i, right, j);
    };
    size_t prefix = 0;
    while (prefix < n && prefix < m && same(prefix, prefix)) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && same(n - 1 - suffix, m - 1 - suffix)) {
        ++suffix;
    }
    const size_t middleN = n - prefix - suffix;
    const size_t middleM = m - prefix - suffix;

    // Token numbers of the middle lines: slot -> token, token -> first line.
    std::vector<int> a;
    std::vector<int> b;
    {
        size_t capacity = 16;
        while (capacity < 2 * (middleN + middleM)) {
            capacity *= 2;
        }
        const size_t mask = capacity - 1;
        // A slot holds the hash beside the token so that a probe costs one
        // cache line: the table is far larger than the caches.
        struct Slot {
            uint32_t hash;
            int token;
        };
        // Left uninitialised here: the first writes into fresh memory cost a
        // page fault per page, which is most of the set-up of a large pair,
        // and the hashing threads share them out (see below).
        std::unique_ptr<Slot[]> table(new Slot[capacity]);
        std::unique_ptr<uint32_t[]> leftHashes(new uint32_t[middleN]);
        std::unique_ptr<uint32_t[]> rightHashes(new uint32_t[middleM]);
        // The first line of each token: its index, the top bit set for the
        // right side.
        constexpr uint32_t kRight = 0x80000000u;
        std::vector<uint32_t> firsts;

        // Reading every line's text once is most of the cost of numbering
        // them: both sides are hashed at once, each in slices on threads of
        // their own, and each thread also clears its share of the table.
        auto hashSlice = [](const Lines &lines, size_t from, size_t to, size_t offset, uint32_t *out) {
            QString scratch;
            for (size_t i = from; i < to; ++i) {
                // The last line's missing feed is part of the key.
                const bool isLast = offset + i + 1 == lines.size();
                out[i] = uint32_t(qHash(QStringView(lines.text(offset + i, scratch)), isLast ? 1u : 0u));
            }
        };
        constexpr size_t kSliceLines = 131072;
        const size_t slicesPerSide = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        auto sliceCount = [&](size_t count) { return std::min(slicesPerSide, std::max<size_t>(1, count / kSliceLines)); };
        const size_t threads = sliceCount(middleN) + sliceCount(middleM);
        std::vector<std::thread> hashing;
        auto spread = [&](const Lines &lines, size_t count, uint32_t *out) {
            const size_t slices = sliceCount(count);
            for (size_t s = 0; s < slices; ++s) {
                const size_t from = count * s / slices;
                const size_t to = count * (s + 1) / slices;
                const size_t part = hashing.size();
                hashing.emplace_back([&, from, to, out, part] {
                    hashSlice(lines, from, to, prefix, out);
                    std::fill(table.get() + capacity * part / threads, table.get() + capacity * (part + 1) / threads,
                              Slot{0, -1});
                });
            }
        };
        spread(left, middleN, leftHashes.get());
        spread(right, middleM, rightHashes.get());
        a.resize(middleN);
        b.resize(middleM);
        firsts.reserve(std::max(middleN, middleM));
        for (std::thread &thread : hashing) {
            thread.join();
        }
        // Numbering the lines is most of the line diff on a large pair: the
        // waiting page would stand at 0 % for seconds.
        auto report = [control](int permille) {
            if (control) {
                control->permille.store(permille, std::memory_order_relaxed);
            }
        };
        report(150);

        auto number = [&](bool fromRight, size_t index, uint32_t hash) {
            const Lines &lines = fromRight ? right : left;
            const bool isLast = index + 1 == lines.size();
            size_t slot = hash & mask;
            while (table[slot].token >= 0) {
                const int token = table[slot].token;
                if (table[slot].hash == hash) {
                    const uint32_t first = firsts[size_t(token)];
                    const Lines &firstLines = (first & kRight) ? right : left;
                    const size_t firstIndex = first & ~kRight;
                    if ((firstIndex + 1 == firstLines.size()) == isLast
                        && sameText(firstLines, firstIndex, lines, index)) {
                        return token;
                    }
                }
                slot = (slot + 1) & mask;
            }
            const int token = int(firsts.size());
            table[slot] = Slot{hash, token};
            firsts.push_back(uint32_t(index) | (fromRight ? kRight : 0u));
            return token;
        };
        // The table is far larger than the caches: the slot of a line a few
        // lines ahead is fetched while this one is numbered.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < middleN; ++i) {
            if (i + kAhead < middleN) {
                __builtin_prefetch(&table[leftHashes[i + kAhead] & mask]);
            }
            a[i] = number(false, prefix + i, leftHashes[i]);
            if (control && i % 65536 == 0) {
                if (control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                report(150 + int(150 * i / middleN));
            }
        }
        for (size_t j = 0; j < middleM; ++j) {
            if (j + kAhead < middleM) {
                __builtin_prefetch(&table[rightHashes[j + kAhead] & mask]);
            }
            b[j] = number(true, prefix + j, rightHashes[j]);
            if (control && j % 65536 == 0) {
                if (control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                report(300 + int(150 * j / middleM));
            }
        }
    }
    const LineChanges middle = diffLineTokens(a, b, control);
    LineChanges changes;
    changes.left.assign(n, 0);
    changes.right.assign(m, 0);
    std::copy(middle.left.begin(), middle.left.end(), changes.left.begin() + ptrdiff_t(prefix));
    std::copy(middle.right.begin(), middle.right.end(), changes.right.begin() + ptrdiff_t(prefix));
    return changes;
}

} // namespace

LineChanges diffLines(const std::vector<const QString *> &left, const std::vector<const QString *> &right,
                      const CompareControl *control) {
    return _diffLines(StringLines{left}, StringLines{right}, control);
}

LineChanges diffLines(const std::vector<const code_editor::FileLine *> &left,
                      const std::vector<const code_editor::FileLine *> &right, const CompareControl *control) {
    return _diffLines(DocumentLines{left}, DocumentLines{right}, control);
}

DiffList diffWholeTexts(const QString &left, const QString &right, double timeoutSeconds) {
    DiffMatchPatch dmp;
    dmp.diffTimeout = timeoutSeconds;
    const auto deadline = timeoutSeconds > 0
        ? DiffMatchPatch::Clock::now()
            + std::chrono::milliseconds(qint64(timeoutSeconds * 1000))
        : DiffMatchPatch::Clock::now() + std::chrono::hours(24 * 365);

    const std::vector<QStringView> leftLines = splitKeepingFeeds(left);
    const std::vector<QStringView> rightLines = splitKeepingFeeds(right);
    std::unordered_map<QStringView, int, ViewHash> numbers;
    numbers.reserve(leftLines.size() + rightLines.size());
    auto tokens = [&numbers](const std::vector<QStringView> &lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (QStringView line : lines) {
            out.push_back(numbers.try_emplace(line, int(numbers.size())).first->second);
        }
        return out;
    };
    const std::vector<int> a = tokens(leftLines);
    const std::vector<int> b = tokens(rightLines);
    const LineChanges changes = diffLineTokens(a, b);

    // Offsets of line i in its text: the views point into it.
    auto offset = [](const QString &text, const std::vector<QStringView> &lines, size_t i) {
        return i < lines.size() ? qsizetype(lines[i].data() - text.constData()) : text.size();
    };
    DiffList diffs;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        const size_t equalStart = i;
        while (i < a.size() && j < b.size() && !changes.left[i] && !changes.right[j]) {
            ++i;
            ++j;
        }
        if (i > equalStart) {
            const qsizetype from = offset(left, leftLines, equalStart);
            append(diffs, Operation::equal, left.mid(from, offset(left, leftLines, i) - from));
        }
        const size_t deleteStart = i;
        const size_t insertStart = j;
        while (i < a.size() && changes.left[i]) {
            ++i;
        }
        while (j < b.size() && changes.right[j]) {
            ++j;
        }
        const qsizetype leftFrom = offset(left, leftLines, deleteStart);
        const qsizetype rightFrom = offset(right, rightLines, insertStart);
        QString deleted = left.mid(leftFrom, offset(left, leftLines, i) - leftFrom);
        QString inserted = right.mid(rightFrom, offset(right, rightLines, j) - rightFrom);
        if (!deleted.isEmpty() && !inserted.isEmpty()) {
            for (Diff &diff : dmp.diffMain(deleted, inserted, false, deadline)) {
                append(diffs, diff.operation, std::move(diff.text));
            }
        } else {
            append(diffs, Operation::delete_, std::move(deleted));
            append(diffs, Operation::insert, std::move(inserted));
        }
    }
    return diffs;
}

} // namespace compare
