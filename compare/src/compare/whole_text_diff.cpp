#include "compare/compare/whole_text_diff.h"

#include "compare/src/compare/replaced_blocks.h"
#include "compare/src/diff/middle_snake.h"
#include "code_editor/file/file_line.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compare {

namespace {

// Myers' O(ND) difference with the bisection of the middle snake, on line
// tokens and without a deadline. The search is the diff engine's own
// (middle_snake.h); this marks changed lines instead of building
// differences, so the recursion allocates nothing but its two vectors.
//
// A split whose search passes the cost limit is taken where the search got
// furthest, as GNU diff takes it: about the square root of the lines, and
// never under 4096 steps, so that only a part with thousands of edits among
// lines that repeat is affected. Below that the result is minimal; above it
// the time stays near linear in the lines instead of growing with the
// square of the edits.
class LineMyers {
public:
    LineMyers(const int *a, const int *b, LineChanges &out, const CompareControl *control, size_t lines)
        : a_(a), b_(b), out_(out), control_(control), costLimit_(costLimitFor(lines)) {}
    LineMyers(const LineMyers &parent)
        : a_(parent.a_), b_(parent.b_), out_(parent.out_), control_(parent.control_), costLimit_(parent.costLimit_),
          shared_(parent.shared_) {}
    // Waits for the halves given to other threads (their failure is lost
    // only when this one fails too).
    ~LineMyers() { wait(); }

    static int costLimitFor(size_t lines) {
        int limit = 1;
        for (size_t rest = lines + 3; rest != 0; rest >>= 2) {
            limit <<= 1;
        }
        return std::max(4096, limit);
    }

    // Marks the changed lines of a[aLo, aHi) against b[bLo, bHi). The parts
    // of a split write disjoint lines: the large ones are given to threads
    // of their own while there are threads to spare.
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
            detail::SnakeSplit split{0, 0};
            if (!bisect(aLo, aHi, bLo, bHi, split)
                || (split.x == aLo && split.y == bLo) || (split.x == aHi && split.y == bHi)) {
                // No common line at all: everything in between changed.
                std::fill(out_.left.begin() + aLo, out_.left.begin() + aHi, char(1));
                std::fill(out_.right.begin() + bLo, out_.right.begin() + bHi, char(1));
                return;
            }
            // The parts between the split points; the loop goes on with the
            // largest and the others are recursed on, so the depth stays
            // logarithmic however the snakes fall.
            struct Part {
                int aLo, aHi, bLo, bHi;
                int size() const { return (aHi - aLo) + (bHi - bLo); }
            };
            Part parts[3];
            int count = 0;
            parts[count++] = Part{aLo, split.x, bLo, split.y};
            if (split.x2 >= 0) {
                parts[count++] = Part{split.x, split.x2, split.y, split.y2};
                parts[count++] = Part{split.x2, aHi, split.y2, bHi};
            } else {
                parts[count++] = Part{split.x, aHi, split.y, bHi};
            }
            int largest = 0;
            for (int k = 1; k < count; ++k) {
                if (parts[k].size() > parts[largest].size()) {
                    largest = k;
                }
            }
            for (int k = 0; k < count; ++k) {
                if (k == largest || parts[k].size() == 0) {
                    continue;
                }
                if (parts[k].size() < kThreadedLines || !handOff(parts[k].aLo, parts[k].aHi, parts[k].bLo,
                                                                 parts[k].bHi)) {
                    compare(parts[k].aLo, parts[k].aHi, parts[k].bLo, parts[k].bHi);
                }
            }
            aLo = parts[largest].aLo;
            aHi = parts[largest].aHi;
            bLo = parts[largest].bLo;
            bHi = parts[largest].bHi;
        }
    }

    // Waits for the halves given to other threads, and rethrows the first
    // failure of any of them (a cancellation).
    void join() {
        wait();
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->error) {
            std::rethrow_exception(std::exchange(shared_->error, nullptr));
        }
    }

private:
    // The length of the common run of a and b, at most n, read forward from
    // a[0] and b[0] (matchBackward: read backward from just before aEnd and
    // bEnd). The snakes of a pair with scattered edits run over the many
    // equal lines between them: four tokens are compared at a time, after
    // the first one, which settles the diagonals that meet no snake.
    static int matchForward(const int *a, const int *b, int n) {
        if (n == 0 || a[0] != b[0]) {
            return 0;
        }
        int run = 1;
        while (run + 4 <= n) {
            uint64_t x[2];
            uint64_t y[2];
            std::memcpy(x, a + run, sizeof x);
            std::memcpy(y, b + run, sizeof y);
            if (((x[0] ^ y[0]) | (x[1] ^ y[1])) != 0) {
                break;
            }
            run += 4;
        }
        while (run < n && a[run] == b[run]) {
            ++run;
        }
        return run;
    }
    static int matchBackward(const int *aEnd, const int *bEnd, int n) {
        if (n == 0 || aEnd[-1] != bEnd[-1]) {
            return 0;
        }
        int run = 1;
        while (run + 4 <= n) {
            uint64_t x[2];
            uint64_t y[2];
            std::memcpy(x, aEnd - run - 4, sizeof x);
            std::memcpy(y, bEnd - run - 4, sizeof y);
            if (((x[0] ^ y[0]) | (x[1] ^ y[1])) != 0) {
                break;
            }
            run += 4;
        }
        while (run < n && aEnd[-run - 1] == bEnd[-run - 1]) {
            ++run;
        }
        return run;
    }

    // The split point of the middle snake of a[aLo, aHi) against b[bLo, bHi),
    // relative coordinates turned back into absolute ones.
    bool bisect(int aLo, int aHi, int bLo, int bHi, detail::SnakeSplit &out) {
        const int *s1 = a_ + aLo;
        const int *s2 = b_ + bLo;
        const int length1 = aHi - aLo;
        const int length2 = bHi - bLo;
        const int vLength = 2 * ((length1 + length2 + 1) / 2) + 2;
        if (vSize_ < 2 * size_t(vLength)) {
            // Only the band of diagonals reached is written: left
            // uninitialised, the rest of a large search's vectors is never
            // touched and costs no memory.
            vSize_ = 2 * size_t(vLength);
            v_.reset(new int[vSize_]);
        }
        const CompareControl *control = control_;
        const std::optional<detail::SnakeSplit> split = detail::middleSnake(
            length1, length2, v_.get(), vLength,
            [control] {
                if (control && control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                return false;
            },
            [s1, s2](int x, int y, int n) { return matchForward(s1 + x, s2 + y, n); },
            [s1, s2, length1, length2](int x, int y, int n) {
                return matchBackward(s1 + length1 - x, s2 + length2 - y, n);
            },
            costLimit_);
        if (!split) {
            return false;
        }
        out.x = aLo + split->x;
        out.y = bLo + split->y;
        out.x2 = split->x2 < 0 ? -1 : aLo + split->x2;
        out.y2 = split->y2 < 0 ? -1 : bLo + split->y2;
        return true;
    }

    void wait() {
        for (std::thread &helper : helpers_) {
            helper.join();
        }
        helpers_.clear();
    }

    // Parts of at least this many lines are worth a thread.
    static constexpr int kThreadedLines = 65536;

    struct Shared {
        std::atomic<int> threadsLeft{
            int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u)) - 1};
        std::mutex mutex;
        std::exception_ptr error;
    };

    // Whether a thread took the part.
    bool handOff(int aLo, int aHi, int bLo, int bHi) {
        if (shared_->threadsLeft.fetch_sub(1) <= 0) {
            shared_->threadsLeft.fetch_add(1);
            return false;
        }
        helpers_.emplace_back([this, aLo, aHi, bLo, bHi] {
            try {
                LineMyers part(*this);
                part.compare(aLo, aHi, bLo, bHi);
                part.join();
            } catch (...) {
                const std::lock_guard<std::mutex> lock(shared_->mutex);
                if (!shared_->error) {
                    shared_->error = std::current_exception();
                }
            }
        });
        return true;
    }

    const int *a_;
    const int *b_;
    LineChanges &out_;
    const CompareControl *control_;
    std::unique_ptr<int[]> v_;
    size_t vSize_ = 0;
    int costLimit_;
    std::vector<std::thread> helpers_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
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

} // namespace

namespace {

// Slides each run of changed lines along equal lines as GNU diff does, so
// that of the equally short diffs the same one comes out: a run whose first
// line equals the unchanged line after it may as well mark that one, and
// the other way round. Runs are first moved back as far as they go (joining
// an earlier run), then forward as far as they go (joining a later one),
// and end up forward unless a place opposite a run of the other side was
// passed. `changed` arrays hold one flag per line with a cleared flag just
// before the first and just after the last; the number of marked lines
// never changes.
void shiftRuns(char *changedLeft, const int *tokensLeft, ptrdiff_t n, char *changedRight, const int *tokensRight,
               ptrdiff_t m) {
    for (int side = 0; side < 2; ++side) {
        char *changed = side == 0 ? changedLeft : changedRight;
        const char *other = side == 0 ? changedRight : changedLeft;
        const int *tokens = side == 0 ? tokensLeft : tokensRight;
        const ptrdiff_t end = side == 0 ? n : m;
        ptrdiff_t i = 0;
        // The line of the other side where line i stands in the alignment.
        ptrdiff_t j = 0;
        while (true) {
            while (i < end && !changed[i]) {
                while (other[j++]) {
                }
                ++i;
            }
            if (i == end) {
                break;
            }
            ptrdiff_t start = i;
            while (changed[++i]) {
            }
            while (other[j]) {
                ++j;
            }
            ptrdiff_t length = 0;
            ptrdiff_t opposite = end;
            do {
                length = i - start;
                while (start > 0 && tokens[start - 1] == tokens[i - 1]) {
                    changed[--start] = 1;
                    changed[--i] = 0;
                    while (changed[start - 1]) {
                        --start;
                    }
                    while (other[--j]) {
                    }
                }
                // The end of the run where it last stood opposite a run of
                // the other side.
                opposite = other[j - 1] ? i : end;
                while (i != end && tokens[start] == tokens[i]) {
                    changed[start++] = 0;
                    changed[i++] = 1;
                    while (changed[i]) {
                        ++i;
                    }
                    while (other[++j]) {
                        opposite = i;
                    }
                }
            } while (length != i - start);
            while (opposite < i) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (other[--j]) {
                }
            }
        }
    }
}

// The changed lines of two token sequences whose tokens lie in
// [0, tokenBound), as flags of `prefix` equal lines, those of the
// sequences, and `suffix` equal lines. The sequences are taken over and
// freed before the flags are made: at their peak the two hold little more
// than the tokens.
//
// The equal lines at both ends are matched first, as the search itself
// would. In between, a line whose token the other side's middle lacks is in
// no common subsequence: it is marked at once, and the search runs on the
// remaining lines only, which keeps the longest common subsequence (so the
// result stays minimal) while a pair whose edits make new lines, the usual
// case, costs the search almost nothing. Last, the runs of changed lines in
// the middle slide as GNU diff slides them.
LineChanges diffOwnTokens(std::vector<int> a, std::vector<int> b, size_t tokenBound, const CompareControl *control,
                          size_t prefix = 0, size_t suffix = 0) {
    size_t lo = 0;
    size_t aHi = a.size();
    size_t bHi = b.size();
    while (lo < aHi && lo < bHi && a[lo] == b[lo]) {
        ++lo;
    }
    while (aHi > lo && bHi > lo && a[aHi - 1] == b[bHi - 1]) {
        --aHi;
        --bHi;
    }
    // The flags of every line, all cleared.
    auto cleared = [prefix, suffix](size_t aSize, size_t bSize) {
        LineChanges changes;
        changes.left.assign(prefix + aSize + suffix, 0);
        changes.right.assign(prefix + bSize + suffix, 0);
        return changes;
    };
    if (lo == aHi || lo == bHi) {
        LineChanges changes = cleared(a.size(), b.size());
        std::fill(changes.left.begin() + ptrdiff_t(prefix + lo), changes.left.begin() + ptrdiff_t(prefix + aHi),
                  char(1));
        std::fill(changes.right.begin() + ptrdiff_t(prefix + lo), changes.right.begin() + ptrdiff_t(prefix + bHi),
                  char(1));
        return changes;
    }

    // The flags of the middle have a cleared cell on either side for the
    // sliding.
    std::vector<char> flagsLeft(aHi - lo + 2, 0);
    std::vector<char> flagsRight(bHi - lo + 2, 0);
    // The lines kept for the search are moved to the front of their side's
    // tokens, in order, and the tokens of the lines marked at once are set
    // aside (few, as a rule), so that the search needs no copy of the
    // tokens; the sliding needs them all back in place.
    std::vector<int> droppedLeft;
    std::vector<int> droppedRight;
    size_t keptLeft = 0;
    size_t keptRight = 0;
    {
        // Two bits a token, four tokens a byte: bit 0, the token occurs in
        // the left middle; bit 1, in the right one.
        std::vector<uint8_t> sides((tokenBound + 3) / 4, 0);
        auto mark = [&sides](int token, unsigned side) { sides[size_t(token) / 4] |= uint8_t(side << (token % 4 * 2)); };
        auto onBoth = [&sides](int token) { return (sides[size_t(token) / 4] >> (token % 4 * 2) & 3) == 3; };
        for (size_t i = lo; i < aHi; ++i) {
            mark(a[i], 1);
        }
        for (size_t j = lo; j < bHi; ++j) {
            mark(b[j], 2);
        }
        auto keepShared = [&onBoth, lo](std::vector<int> &tokens, size_t to, char *flags, std::vector<int> &dropped) {
            size_t kept = 0;
            for (size_t i = lo; i < to; ++i) {
                if (onBoth(tokens[i])) {
                    tokens[lo + kept++] = tokens[i];
                } else {
                    dropped.push_back(tokens[i]);
                    flags[i - lo] = 1;
                }
            }
            return kept;
        };
        keptLeft = keepShared(a, aHi, flagsLeft.data() + 1, droppedLeft);
        keptRight = keepShared(b, bHi, flagsRight.data() + 1, droppedRight);
    }

    {
        LineChanges shared;
        shared.left.assign(keptLeft, 0);
        shared.right.assign(keptRight, 0);
        LineMyers myers(a.data() + lo, b.data() + lo, shared, control, keptLeft + keptRight);
        myers.compare(0, int(keptLeft), 0, int(keptRight));
        myers.join();
        // From the back, each line's token goes back in place (a kept one
        // is never ahead of its place) and a kept line takes its flag from
        // the search: a line still flagged here is one marked at once.
        auto restore = [lo](std::vector<int> &tokens, size_t to, char *flags, size_t kept,
                            const std::vector<int> &dropped, const std::vector<char> &searched) {
            size_t rest = dropped.size();
            for (size_t i = to; i-- > lo;) {
                if (flags[i - lo]) {
                    tokens[i] = dropped[--rest];
                } else {
                    --kept;
                    tokens[i] = tokens[lo + kept];
                    flags[i - lo] = searched[kept];
                }
            }
        };
        restore(a, aHi, flagsLeft.data() + 1, keptLeft, droppedLeft, shared.left);
        restore(b, bHi, flagsRight.data() + 1, keptRight, droppedRight, shared.right);
    }
    droppedLeft = {};
    droppedRight = {};
    shiftRuns(flagsLeft.data() + 1, a.data() + lo, ptrdiff_t(aHi - lo), flagsRight.data() + 1, b.data() + lo,
              ptrdiff_t(bHi - lo));
    const size_t aSize = a.size();
    const size_t bSize = b.size();
    a = {};
    b = {};
    LineChanges changes = cleared(aSize, bSize);
    std::copy(flagsLeft.begin() + 1, flagsLeft.end() - 1, changes.left.begin() + ptrdiff_t(prefix + lo));
    std::copy(flagsRight.begin() + 1, flagsRight.end() - 1, changes.right.begin() + ptrdiff_t(prefix + lo));
    return changes;
}

} // namespace

namespace {

// The changed lines of two sequences of line keys: every distinct key gets
// the next token number, from 0, in order of first appearance.
template <class Key, class Hash>
LineChanges diffKeys(const std::vector<Key> &a, const std::vector<Key> &b, const CompareControl *control) {
    std::unordered_map<Key, int, Hash> numbers;
    numbers.reserve(a.size() + b.size());
    auto dense = [&numbers](const std::vector<Key> &keys) {
        std::vector<int> out;
        out.reserve(keys.size());
        for (const Key &key : keys) {
            out.push_back(numbers.try_emplace(key, int(numbers.size())).first->second);
        }
        return out;
    };
    std::vector<int> denseA = dense(a);
    std::vector<int> denseB = dense(b);
    return diffOwnTokens(std::move(denseA), std::move(denseB), numbers.size(), control);
}

} // namespace

LineChanges diffLineTokens(const std::vector<int> &a, const std::vector<int> &b, const CompareControl *control) {
    // Any int may stand for a line here: number them densely first.
    return diffKeys<int, std::hash<int>>(a, b, control);
}

namespace {

// One side's lines for the line pass. `hash` and `equal` read a line without
// changing it: a document's narrow lines are converted into the caller's
// scratch string, never widened in place (a worker reads them while the UI
// thread owns them). Lines of one kind hash alike whatever form they are
// held in; the last line's missing feed is part of the key.
struct StringLines {
    const std::vector<const QString *> &lines;
    size_t size() const { return lines.size(); }
    qsizetype length(size_t i) const { return lines[i]->size(); }
    struct Scratch {};
    uint32_t hash(size_t i, bool isLast, Scratch &) const {
        return uint32_t(qHash(QStringView(*lines[i]), isLast ? 1u : 0u));
    }
    bool equal(size_t i, const StringLines &other, size_t j, Scratch &, Scratch &) const {
        return length(i) == other.length(j) && *lines[i] == *other.lines[j];
    }
};
struct DocumentLines {
    const LineRuns &lines;
    size_t size() const { return lines.size(); }
    qsizetype length(size_t i) const { return lines[i].length(); }
    using Scratch = QString;
    uint32_t hash(size_t i, bool isLast, QString &scratch) const {
        const code_editor::FileLine &line = lines[i];
        if (line.isNarrow()) {
            // Widened by appending, which converts many characters a step
            // into the scratch's room, where text() takes them one by one.
            scratch.resize(0);
            line.appendTo(scratch);
            return uint32_t(qHash(QStringView(scratch), isLast ? 1u : 0u));
        }
        return uint32_t(qHash(QStringView(line.text(scratch)), isLast ? 1u : 0u));
    }
    bool equal(size_t i, const DocumentLines &other, size_t j, QString &mine, QString &theirs) const {
        const code_editor::FileLine &one = lines[i];
        const code_editor::FileLine &two = other.lines[j];
        if (one.length() != two.length()) {
            return false;
        }
        // Lines without marks compare by their text alone, in whatever form
        // each holds it, without widening either.
        if (one.isPlain() && two.isPlain() && one.isNullLine() == two.isNullLine()) {
            return one == two;
        }
        return one.text(mine) == two.text(theirs);
    }
};

// 64 bits of the bytes folded into a 32-bit hash: eight bytes a step, as
// program lines are short and numerous. The bytes after the last whole
// step are read as the last eight of the line (or, in a line under eight
// bytes, as two overlapping halves), never one by one: reading them costs
// as much as the rest of a program line.
uint32_t hashBytes(const char *p, size_t n, uint64_t seed) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    auto load64 = [](const char *at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    auto load32 = [](const char *at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return uint64_t(v);
    };
    uint64_t h = seed ^ (uint64_t(n) * kMul);
    if (n >= 8) {
        const char *last = p + n - 8;
        while (p < last) {
            h = (h ^ load64(p)) * kMul;
            h ^= h >> 29;
            p += 8;
        }
        h = (h ^ load64(last)) * kMul;
    } else if (n >= 4) {
        h = (h ^ (load32(p) << 32 | load32(p + n - 4))) * kMul;
    } else if (n > 0) {
        const auto byte = [](char c) { return uint64_t(uint8_t(c)); };
        h = (h ^ (byte(p[0]) << 16 | byte(p[n / 2]) << 8 | byte(p[n - 1]))) * kMul;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return uint32_t(h);
}

// Whether the n bytes at a and b are the same, read as hashBytes reads
// them: most lines compared are short, where a call to memcmp costs more
// than the comparison.
bool sameBytes(const char *a, const char *b, size_t n) {
    auto differ64 = [](const char *x, const char *y) {
        uint64_t u, v;
        std::memcpy(&u, x, 8);
        std::memcpy(&v, y, 8);
        return u != v;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (differ64(a + i, b + i)) {
                return false;
            }
        }
        return !differ64(a + n - 8, b + n - 8);
    }
    if (n >= 4) {
        uint32_t u[2], v[2];
        std::memcpy(&u[0], a, 4);
        std::memcpy(&u[1], a + n - 4, 4);
        std::memcpy(&v[0], b, 4);
        std::memcpy(&v[1], b + n - 4, 4);
        return u[0] == v[0] && u[1] == v[1];
    }
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

struct BytesLines {
    const ByteLines &lines;
    size_t size() const { return lines.size(); }
    qsizetype length(size_t i) const { return lines.line(i).size(); }
    struct Scratch {};
    uint32_t hash(size_t i, bool isLast, Scratch &) const {
        const QByteArrayView line = lines.line(i);
        return hashBytes(line.data(), size_t(line.size()), isLast ? 0x5851F42D4C957F2Dull : 0);
    }
    bool equal(size_t i, const BytesLines &other, size_t j, Scratch &, Scratch &) const {
        const QByteArrayView one = lines.line(i);
        const QByteArrayView two = other.lines.line(j);
        return one.size() == two.size() && sameBytes(one.data(), two.data(), size_t(one.size()));
    }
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
    typename Lines::Scratch scratchLeft;
    typename Lines::Scratch scratchRight;
    // Each kind compares the lengths first, where it has them cheaper than
    // the texts.
    auto sameText = [&](const Lines &one, size_t i, const Lines &two, size_t j) {
        return one.equal(i, two, j, scratchLeft, scratchRight);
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

    // A line's token is the place of the first line with its text among
    // the middle lines of both sides (the left ones first): the token names
    // the line to compare with, so the pair needs no table from token to
    // line, and the tokens stay below the number of lines.
    std::vector<int> a;
    std::vector<int> b;
    {
        // Room for every line of the longer side at a load of at most 3/4,
        // and no more (no rounding to a power of two); two sides with
        // little in common fill it further and it grows.
        size_t capacity = std::max<size_t>(16, std::max(middleN, middleM) / 3 * 4 + 4);
        // A slot is 32 bits: the token plus one (0, an empty slot) in its
        // low bits and as many bits of the line's hash as are left above
        // them, which spare nearly every comparison of lines that only meet
        // in a probe. At half the size of a slot with the whole hash, the
        // table is still most of what the numbering holds beside the tokens.
        using Slot = uint32_t;
        const int tokenBits = std::bit_width(middleN + middleM);
        const Slot tokenMask = Slot((uint64_t(1) << tokenBits) - 1);
        auto tag = [tokenBits](uint32_t hash) { return tokenBits >= 32 ? Slot(0) : Slot(hash << tokenBits); };
        // A hash's home slot: its high bits scaled to the table, which
        // need not be a power of two (the tag takes the low bits).
        auto home = [](uint32_t hash, size_t size) { return size_t((uint64_t(hash) * size) >> 32); };
        // The first line of a token's text: its side and its index there.
        auto firstLine = [&](int token) -> std::pair<const Lines &, size_t> {
            if (size_t(token) < middleN) {
                return {left, prefix + size_t(token)};
            }
            return {right, prefix + size_t(token) - middleN};
        };
        // Left uninitialised here: the first writes into fresh memory cost a
        // page fault per page, which is most of the set-up of a large pair,
        // and the hashing threads share them out (see below).
        std::unique_ptr<Slot[]> table(new Slot[capacity]);
        // Each line's hash is written where its token goes, and the
        // numbering replaces one by the other: a line's hash is read once,
        // just before its token is written (the look-ahead reads lines not
        // yet numbered), and the pair needs no second array per side.
        a.resize(middleN);
        b.resize(middleM);

        // Reading every line's text once is most of the cost of numbering
        // them: both sides are hashed at once, in slices, and each slice
        // also clears its share of the table. A large pair has a few slices
        // a side, each on a thread of its own. A smaller one, whose lines
        // were all hashed here, has slices of kSliceLines shared out among
        // the running helper threads and this one: a document's narrow line
        // is widened to be hashed, some 35 ns a line, which at 50 000 lines
        // a side is 3.5 ms on one thread.
        struct Slice {
            bool fromRight;
            size_t from;
            size_t to;
        };
        constexpr size_t kThreadLines = 131072;
        constexpr size_t kSliceLines = 32768;
        const bool large = middleN + middleM >= kThreadLines;
        const size_t slicesPerSide = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
        std::vector<Slice> slices;
        auto cut = [&](bool fromRight, size_t count) {
            const size_t parts = large ? std::min(slicesPerSide, std::max<size_t>(1, count / kThreadLines))
                                       : (count + kSliceLines - 1) / kSliceLines;
            for (size_t s = 0; s < parts; ++s) {
                slices.push_back(Slice{fromRight, count * s / parts, count * (s + 1) / parts});
            }
        };
        cut(false, middleN);
        cut(true, middleM);
        const std::function<void(size_t)> hashSlice = [&](size_t part) {
            const Slice &slice = slices[part];
            const Lines &lines = slice.fromRight ? right : left;
            int *out = slice.fromRight ? b.data() : a.data();
            typename Lines::Scratch scratch;
            for (size_t i = slice.from; i < slice.to; ++i) {
                out[i] = int(lines.hash(prefix + i, prefix + i + 1 == lines.size(), scratch));
            }
            std::fill(table.get() + capacity * part / slices.size(),
                      table.get() + capacity * (part + 1) / slices.size(), Slot(0));
        };
        if (slices.empty()) {
            std::fill(table.get(), table.get() + capacity, Slot(0));
        } else if (large) {
            std::vector<std::thread> hashing;
            for (size_t part = 0; part < slices.size(); ++part) {
                hashing.emplace_back([&hashSlice, part] { hashSlice(part); });
            }
            for (std::thread &thread : hashing) {
                thread.join();
            }
        } else {
            detail::shareOut(slices.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) - 1,
                             hashSlice);
        }
        // Numbering the lines is most of the line diff on a large pair: the
        // waiting page would stand at 0 % for seconds.
        auto report = [control](int permille) {
            if (control) {
                control->permille.store(permille, std::memory_order_relaxed);
            }
        };
        report(150);

        size_t distinct = 0;
        // The slots keep a part of each hash only: the first line of each
        // token is hashed again. Only sides with little in common get here.
        auto grow = [&] {
            const size_t bigger = capacity * 2;
            std::unique_ptr<Slot[]> next(new Slot[bigger]);
            std::fill(next.get(), next.get() + bigger, Slot(0));
            typename Lines::Scratch scratch;
            for (size_t k = 0; k < capacity; ++k) {
                if (table[k] != 0) {
                    const auto [lines, index] = firstLine(int((table[k] & tokenMask) - 1));
                    size_t slot = home(lines.hash(index, index + 1 == lines.size(), scratch), bigger);
                    while (next[slot] != 0) {
                        if (++slot == bigger) {
                            slot = 0;
                        }
                    }
                    next[slot] = table[k];
                }
            }
            table = std::move(next);
            capacity = bigger;
        };
        auto number = [&](bool fromRight, size_t index, uint32_t hash) {
            const Lines &lines = fromRight ? right : left;
            const bool isLast = index + 1 == lines.size();
            const Slot mine = tag(hash);
            size_t slot = home(hash, capacity);
            while (table[slot] != 0) {
                if ((table[slot] & ~tokenMask) == mine) {
                    const int token = int((table[slot] & tokenMask) - 1);
                    const auto [firstLines, firstIndex] = firstLine(token);
                    if ((firstIndex + 1 == firstLines.size()) == isLast
                        && sameText(firstLines, firstIndex, lines, index)) {
                        return token;
                    }
                }
                if (++slot == capacity) {
                    slot = 0;
                }
            }
            const int token = int(index - prefix + (fromRight ? middleN : 0));
            table[slot] = mine | Slot(token + 1);
            if (4 * ++distinct > 3 * capacity) {
                grow();
            }
            return token;
        };
        // The table is far larger than the caches: the slot of a line a few
        // lines ahead is fetched while this one is numbered.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < middleN; ++i) {
            if (i + kAhead < middleN) {
                __builtin_prefetch(&table[home(uint32_t(a[i + kAhead]), capacity)]);
            }
            a[i] = number(false, prefix + i, uint32_t(a[i]));
            if (control && i % 65536 == 0) {
                if (control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                report(150 + int(150 * i / middleN));
            }
        }
        for (size_t j = 0; j < middleM; ++j) {
            if (j + kAhead < middleM) {
                __builtin_prefetch(&table[home(uint32_t(b[j + kAhead]), capacity)]);
            }
            b[j] = number(true, prefix + j, uint32_t(b[j]));
            if (control && j % 65536 == 0) {
                if (control->cancelled.load(std::memory_order_relaxed)) {
                    throw CompareCancelled();
                }
                report(300 + int(150 * j / middleM));
            }
        }
    }
    return diffOwnTokens(std::move(a), std::move(b), middleN + middleM, control, prefix, suffix);
}

} // namespace

LineChanges diffLines(const std::vector<const QString *> &left, const std::vector<const QString *> &right,
                      const CompareControl *control) {
    return _diffLines(StringLines{left}, StringLines{right}, control);
}

LineChanges diffLines(const LineRuns &left, const LineRuns &right, const CompareControl *control) {
    return _diffLines(DocumentLines{left}, DocumentLines{right}, control);
}

LineChanges diffLines(const ByteLines &left, const ByteLines &right, const CompareControl *control) {
    return _diffLines(BytesLines{left}, BytesLines{right}, control);
}

namespace {

// Appends to `starts` the start of every line that begins after a line end
// found in text[from, to): after each LF, and after each CR not followed by
// an LF (the LF of a CRLF ends the line instead).
template <class Offset>
void findLineStarts(QByteArrayView text, qsizetype from, qsizetype to, std::vector<Offset> &starts) {
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype p = from;
    // Eight bytes at a time while none of them can be CR or LF (both lie
    // below 0x0E): program text is nearly all printable. Of the bytes
    // flagged in a word, the first is always one below 0x0E (a later one
    // may be flagged by the borrow), so the bytes before it are skipped.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor can: the line ends among
    // them are found at once, and only those are looked at (a tab costs
    // nothing here, where the word test below stops at it).
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    while (p + 16 <= to) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p));
        unsigned ends = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn))));
        while (ends != 0) {
            const qsizetype at = p + std::countr_zero(ends);
            ends &= ends - 1;
            if (data[at] == '\n' || at + 1 == size || data[at + 1] != '\n') {
                starts.push_back(Offset(at + 1));
            }
        }
        p += 16;
    }
#endif
    while (p < to) {
        if (p + 8 <= to) {
            uint64_t v;
            std::memcpy(&v, data + p, 8);
            const uint64_t low = ((v - kOnes * 0x0E) & ~v) & kHigh;
            if (low == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(low) / 8;
        }
        const char c = data[p];
        if (c == '\n') {
            starts.push_back(Offset(p + 1));
        } else if (c == '\r' && (p + 1 == size || data[p + 1] != '\n')) {
            starts.push_back(Offset(p + 1));
        }
        ++p;
    }
}

} // namespace

namespace {

// Whether the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool isUtf8(const char *text, qsizetype size) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    qsizetype i = 0;
    auto continuation = [&](qsizetype at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < size && p[at] >= low && p[at] <= high;
    };
    while (i < size) {
        // ASCII, as good as all of a program, 32 bytes at a time.
        while (i + 32 <= size) {
            uint64_t v[4];
            std::memcpy(v, p + i, sizeof v);
            if (((v[0] | v[1] | v[2] | v[3]) & 0x8080808080808080ull) != 0) {
                break;
            }
            i += 32;
        }
        if (i + 8 <= size) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            if ((v & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c < 0xC2) {
            return false;
        } else if (c < 0xE0) {
            if (!continuation(i + 1)) {
                return false;
            }
            i += 2;
        } else if (c < 0xF0) {
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2)) {
                return false;
            }
            i += 3;
        } else if (c < 0xF5) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3)) {
                return false;
            }
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray comparableUtf8(QByteArray bytes) {
    const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (isUtf8(bytes.constData() + bom, bytes.size() - bom)) {
        if (bom > 0) {
            bytes.remove(0, bom);
        }
        return bytes;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

namespace {

// The start of every line of the text, the first one at 0. Reserved for
// one line in 16 bytes, more than programs have: what is never written
// costs no memory, a reallocation costs a copy.
template <class Offset>
void splitLines(QByteArrayView text, std::vector<Offset> &starts) {
    constexpr qsizetype kChunk = qsizetype(8) << 20;
    const qsizetype size = text.size();
    const size_t chunks = std::clamp<size_t>(size_t(size / kChunk), 1,
                                             std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4));
    starts.reserve(size_t(size / 16) + 2);
    starts.push_back(0);
    if (chunks == 1) {
        findLineStarts(text, 0, size, starts);
        return;
    }
    std::vector<std::vector<Offset>> found(chunks);
    std::vector<std::thread> threads;
    for (size_t c = 0; c < chunks; ++c) {
        threads.emplace_back([&, c] {
            const qsizetype from = size * qsizetype(c) / qsizetype(chunks);
            const qsizetype to = size * qsizetype(c + 1) / qsizetype(chunks);
            found[c].reserve(size_t((to - from) / 16) + 1);
            findLineStarts(text, from, to, found[c]);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (std::vector<Offset> &part : found) {
        starts.insert(starts.end(), part.begin(), part.end());
        part = {};
    }
}

} // namespace

ByteLines::ByteLines(QByteArrayView text) : text_(text) {
    if (uint64_t(text.size()) <= std::numeric_limits<uint32_t>::max()) {
        splitLines(text, starts_);
    } else {
        splitLines(text, wideStarts_);
    }
}

DiffList diffWholeTexts(const QString &left, const QString &right, double timeoutSeconds) {
    DiffMatchPatch dmp;
    dmp.diffTimeout = timeoutSeconds;
    const auto deadline = detail::refineDeadline(timeoutSeconds);

    const std::vector<QStringView> leftLines = splitKeepingFeeds(left);
    const std::vector<QStringView> rightLines = splitKeepingFeeds(right);
    const LineChanges changes = diffKeys<QStringView, ViewHash>(leftLines, rightLines, nullptr);

    // Lines [from, to) of a text: the views point into it.
    auto text = [](const QString &whole, const std::vector<QStringView> &lines, size_t from, size_t to) {
        auto offset = [&](size_t i) {
            return i < lines.size() ? qsizetype(lines[i].data() - whole.constData()) : whole.size();
        };
        return whole.mid(offset(from), offset(to) - offset(from));
    };
    DiffList diffs;
    detail::forEachRefinedBlock(
        changes, nullptr, dmp, deadline, [&](size_t from, size_t to) { return text(left, leftLines, from, to); },
        [&](size_t from, size_t to) { return text(right, rightLines, from, to); },
        [&](size_t leftFrom, size_t, size_t count) {
            detail::appendDiff(diffs, Operation::equal, text(left, leftLines, leftFrom, leftFrom + count));
        },
        [&](const detail::ReplacedBlock &, const DiffList &refined) {
            for (const Diff &diff : refined) {
                detail::appendDiff(diffs, diff.operation, diff.text);
            }
        });
    return diffs;
}

} // namespace compare
