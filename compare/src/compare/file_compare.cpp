#include "compare/src/compare/file_compare.h"

#include "compare/compare/whole_text_diff.h"
#include "compare/src/compare/replaced_blocks.h"
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_manager.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace compare {

using code_editor::LineDecoration;
using code_editor::LineDecorationType;

namespace {

void _addDecoration(FileLine &line, Argb color, int start, int end) {
    // Each list is built to its size: one grown by appending keeps half as
    // much room again, and at 10 % of lines changed the marks are the
    // larger part of what the aligned lines cost.
    const QList<LineDecoration> former = line.decorations();
    QList<LineDecoration> decorations;
    decorations.reserve(former.size() + 1);
    decorations.append(former);
    decorations.append(LineDecoration{LineDecorationType::background, color, start, end});
    line.setDecorations(std::move(decorations));
}

// The pieces of a text between its line feeds (k feeds give k + 1 pieces,
// empty ones included), as views.
using Parts = std::vector<QStringView>;

Parts _splitLines(const QString &text) {
    Parts parts;
    qsizetype start = 0;
    while (true) {
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0) {
            parts.push_back(QStringView(text).mid(start));
            return parts;
        }
        parts.push_back(QStringView(text).mid(start, feed - start));
        start = feed + 1;
    }
}

// A document's line as an aligned line starts: its text (shared, in the
// form it is held) and its line end, without the marks of an earlier
// comparison or a check.
FileLine _plainCopy(const FileLine &line) { return line.plainCopy(); }

// A line of unmarked text: narrow (one byte per character, as a document
// holds its lines) when every character is below U+0100.
FileLine _textLine(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x100) {
            return FileLine(text.toString());
        }
    }
    return FileLine::fromLatin1(text.toLatin1());
}

// The marks of the changed lines come in a handful of kinds: a highlight,
// and on a whole line one decoration from its first column to one past its
// last. Each line is built as a copy of a prototype with its marks, so that
// the lines marked alike hold one decoration list (and one side record where
// copies of a line share it) instead of one each.
class MarkCache {
public:
    // A line of `text` with `highlight` and, when given, the one
    // `decoration`.
    FileLine line(QString text, Argb highlight, std::optional<LineDecoration> decoration) {
        const Key key{highlight, decoration.has_value(), decoration ? decoration->color : 0,
                      decoration ? decoration->start : 0, decoration ? decoration->end : 0};
        auto found = _prototypes.find(key);
        if (found == _prototypes.end()) {
            QList<LineDecoration> decorations;
            if (decoration) {
                decorations.append(*decoration);
            }
            if (_prototypes.size() == kMaxPrototypes) {
                // Marks spread over many columns: not worth keeping.
                return FileLine(std::move(text), std::nullopt, highlight, std::move(decorations));
            }
            found = _prototypes.emplace(key, FileLine(QString(), std::nullopt, highlight, std::move(decorations)))
                        .first;
        }
        FileLine line = found->second;
        line.setContent(std::move(text));
        return line;
    }

private:
    struct Key {
        Argb highlight;
        bool decorated;
        Argb color;
        int start;
        int end;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key) const noexcept {
            return qHashMulti(0, key.highlight, key.decorated, key.color, key.start, key.end);
        }
    };
    // Whole lines of a few hundred lengths in both colours, with room to
    // spare.
    static constexpr size_t kMaxPrototypes = 1024;
    std::unordered_map<Key, FileLine, KeyHash> _prototypes;
};

// The document lines behind one side of a whole-file comparison: its lines
// without fillers, and where each is in the store they come from.
struct SourceLines {
    LineRuns lines;
    const code_editor::LineStore *store = nullptr;
};

// Gives lines marked alike one side record between them (see
// FileLine::shareMarksOf): at a tenth of lines changed, a changed line's
// marks cost more than its row, and the same few changed columns come back
// on line after line (an NC program's words stand in the same places), so
// that a side holds a record for about one changed line in three.
class MarkTable {
public:
    void intern(FileLine &line) {
        // Lines built alike on one thread share a record already, and come
        // one after the other: such a line needs no look-up.
        if (_last < _prototypes.size() && sharesMarks(line, _prototypes[_last])) {
            return;
        }
        const size_t hash = _hash(line);
        if (_slots.empty() || (_prototypes.size() + 1) * 2 > _slots.size()) {
            if (_prototypes.size() >= kMaxPrototypes) {
                _find(line, hash);
                return;
            }
            _grow();
        }
        if (!_find(line, hash)) {
            _prototypes.push_back(line);
            _hashes.push_back(hash);
            _slots[_free] = uint32_t(_prototypes.size());
            _last = _prototypes.size() - 1;
        }
    }

private:
    // Beyond this many different marks, new ones are left as they are:
    // the table would cost more than it saves.
    static constexpr size_t kMaxPrototypes = size_t(1) << 14;

    static size_t _hash(const FileLine &line) {
        // A line's decorations come as a list of their own: not asked for
        // of a line that has none.
        static const size_t kNone = [] {
            const QList<LineDecoration> none;
            return qHashRange(none.begin(), none.end());
        }();
        size_t decorated = kNone;
        if (line.hasDecorations()) {
            const QList<LineDecoration> decorations = line.decorations();
            decorated = qHashRange(decorations.begin(), decorations.end());
        }
        return qHashMulti(decorated, line.highlight().value_or(0), line.hasError());
    }
    // Whether `line` now shares an earlier record; else _free is the slot
    // for it.
    bool _find(FileLine &line, size_t hash) {
        const size_t mask = _slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t slot = _slots[i];
            if (slot == 0) {
                _free = i;
                return false;
            }
            if (line.shareMarksOf(_prototypes[slot - 1])) {
                _last = slot - 1;
                return true;
            }
        }
    }
    void _grow() {
        _slots.assign(std::max<size_t>(64, _slots.size() * 2), 0);
        const size_t mask = _slots.size() - 1;
        for (size_t k = 0; k < _prototypes.size(); ++k) {
            size_t i = _hashes[k] & mask;
            while (_slots[i] != 0) {
                i = (i + 1) & mask;
            }
            _slots[i] = uint32_t(k + 1);
        }
    }

    // Index + 1 of a prototype, 0 for none; at most half full.
    std::vector<uint32_t> _slots;
    std::vector<FileLine> _prototypes;
    // Each prototype's hash: hashing a line copies its decorations into a
    // list, and the table grows a dozen times over a large pair.
    std::vector<size_t> _hashes;
    size_t _free = 0;
    // The prototype found or added last.
    size_t _last = 0;
};

// Aligned lines built straight into the line store they will be: unchanged
// document lines as rows that map the document's own lines (two bytes a
// row, no line object), and the lines built by the comparison as rows of
// their own. The lines since the last mapped run wait in a list of their
// own, as the aligner still changes the last of them (its open line); they
// join the store when the next mapped run comes, and then take the line
// ends of the document lines they are.
//
// The store is built at finish(), from the runs noted as the aligner goes:
// making its rows costs as much as the rest of the ordered pass, and the
// two sides' stores are then built at once (see _align).
class BlockLines {
public:
    void reserve(size_t) {}
    // The document lines this side is made of (as the aligner reads them).
    void setSource(const LineRuns *lines) { _sourceLines = lines; }
    bool empty() const { return size() == 0; }
    size_t size() const { return _noted + _pending.size(); }
    // The open line, always one of the waiting ones.
    FileLine &back() { return _pending.back(); }
    const FileLine &back() const { return _pending.back(); }
    void pop_back() { _pending.pop_back(); }
    void push_back(FileLine line) { _pending.push_back(std::move(line)); }
    template <class... Args>
    void emplace_back(Args &&...args) {
        push_back(FileLine(std::forward<Args>(args)...));
    }
    void insert(size_t, size_t count, const FileLine &line) { _pending.insert(_pending.end(), count, line); }
    size_t end() const { return size(); }

    // Lines [from, to) of `side` as aligned lines start (see _plainCopy):
    // plain lines that stand in the side's store are mapped, others copied.
    // `side` is read again at finish().
    void appendEqual(const SourceLines &side, size_t from, size_t to) {
        _noted += _pending.size() + (to - from);
        _runs.push_back(Run{std::move(_pending), &side, from, to});
        _pending = {};
    }

    // Puts the waiting lines into the store; nothing is added after this.
    void finish() {
        _runs.push_back(Run{std::move(_pending), nullptr, 0, 0});
        _pending = {};
        for (Run &run : _runs) {
            if (_pending.empty()) {
                _pending = std::move(run.before);
            } else {
                std::move(run.before.begin(), run.before.end(), std::back_inserter(_pending));
            }
            run.before = {};
            if (run.side) {
                _appendEqual(*run.side, run.from, run.to);
            }
        }
        _flush();
        _runs = {};
        _noted = size_t(_store.size());
        _marks = MarkTable();
    }
    // The rows of highlighted lines, in order (a mapped line has no
    // marks); after finish.
    const std::vector<uint32_t> &highlightedRows() const { return _highlighted; }
    const code_editor::LineStore &store() const { return _store; }
    // Moves the lines into `out` (empty).
    void moveInto(code_editor::LineStore &out) {
        finish();
        out = std::move(_store);
        _noted = 0;
    }
    LineList flatten() && {
        finish();
        LineList lines;
        lines.reserve(size_t(_store.size()));
        _store.forEach(0, _store.size(), [&lines](int, const FileLine &line) { lines.push_back(line); });
        _store = code_editor::LineStore();
        _noted = 0;
        return lines;
    }

private:
    // Lines taken before an equal run, then the run (none without a side).
    struct Run {
        std::vector<FileLine> before;
        const SourceLines *side;
        size_t from;
        size_t to;
    };

    void _appendEqual(const SourceLines &side, size_t from, size_t to) {
        side.lines.forEachRun(from, to, [&](size_t, const FileLine *lines, size_t count, int storeIndex) {
            size_t k = 0;
            while (k < count) {
                if (!side.store || !lines[k].isPlain()) {
                    push_back(_plainCopy(lines[k]));
                    ++k;
                    continue;
                }
                size_t plainEnd = k + 1;
                while (plainEnd < count && lines[plainEnd].isPlain()) {
                    ++plainEnd;
                }
                _flush();
                _store.appendMapped(*side.store, storeIndex + int(k), storeIndex + int(plainEnd));
                _source += plainEnd - k;
                k = plainEnd;
            }
        });
    }

    void _flush() {
        if (_pending.empty()) {
            return;
        }
        const size_t first = size_t(_store.size());
        for (size_t k = 0; k < _pending.size(); ++k) {
            FileLine &line = _pending[k];
            // Every line that is not a filler is one line of its document,
            // in order: it keeps the line end it had in its file (the lines
            // of a replaced block were built from its text).
            if (!line.isNullLine() && _sourceLines && _source < _sourceLines->size()) {
                line.setOwnLineEnd((*_sourceLines)[_source++].ownLineEnd());
            }
            if (line.isPlain()) {
                continue;
            }
            if (line.highlight().has_value()) {
                _highlighted.push_back(uint32_t(first + k));
            }
            _marks.intern(line);
        }
        _store.appendMappedOwn(std::move(_pending));
        _pending.clear();
    }

    code_editor::LineStore _store;
    std::vector<FileLine> _pending;
    std::vector<Run> _runs;
    // The lines before the waiting ones: noted in runs, then in the store.
    size_t _noted = 0;
    const LineRuns *_sourceLines = nullptr;
    // The document lines the rows so far stand for.
    size_t _source = 0;
    // Rows of a store, which counts them in an int.
    std::vector<uint32_t> _highlighted;
    MarkTable _marks;
};

// Calls work(true) for the left side and work(false) for the right one at
// once: the passes over a side's aligned lines touch nothing of the other.
// Rethrows what either threw. The left side is offered to a helper thread
// (detail::offload), which a busy machine may keep waiting for a core
// longer than the work takes: when the right side is done before the
// helper has started on it, the caller does the left side too, and the
// helper finds nothing to do.
template <class Work>
void _onBothSides(Work &&work) {
    struct Offer {
        std::atomic<bool> taken{false};
        std::atomic<bool> done{false};
        std::exception_ptr failure;
    };
    const auto offer = std::make_shared<Offer>();
    // The helper touches `work` only when it takes the left side, and the
    // caller then waits for it: it may outlive the caller otherwise.
    detail::offload([offer, &work] {
        if (offer->taken.exchange(true)) {
            return;
        }
        try {
            work(true);
        } catch (...) {
            offer->failure = std::current_exception();
        }
        offer->done.store(true);
        offer->done.notify_one();
    });
    std::exception_ptr rightFailure;
    try {
        work(false);
    } catch (...) {
        rightFailure = std::current_exception();
    }
    if (!offer->taken.exchange(true)) {
        if (rightFailure) {
            std::rethrow_exception(rightFailure);
        }
        work(true);
        return;
    }
    offer->done.wait(false);
    if (rightFailure) {
        std::rethrow_exception(rightFailure);
    }
    if (offer->failure) {
        std::rethrow_exception(offer->failure);
    }
}

template <class Lines>
void _appendFillers(Lines &lines, int count, bool keepOpenLineLast) {
    if (count <= 0) {
        return;
    }
    if (keepOpenLineLast && !lines.empty()) {
        FileLine open = std::move(lines.back());
        lines.pop_back();
        lines.insert(lines.end(), size_t(count), FileLine::nullLine());
        lines.push_back(std::move(open));
        return;
    }
    lines.insert(lines.end(), size_t(count), FileLine::nullLine());
}

// Builds the two aligned lists from differences given one after the other.
// The last line of each list is its open line: the text of the next
// difference continues it. Equal text may also come as whole lines of the
// two documents, which are then shared instead of copied.
template <class Lines>
class LineAlignerOf {
public:
    // `marks` (else one of its own) builds the marked lines.
    explicit LineAlignerOf(size_t capacity, MarkCache *marks = nullptr) : _marks(marks ? marks : &_ownMarks) {
        _left.reserve(capacity);
        _right.reserve(capacity);
    }
    LineAlignerOf(const LineAlignerOf &) = delete;
    LineAlignerOf &operator=(const LineAlignerOf &) = delete;

    void add(const Diff &diff, bool last) {
        const Parts parts = _splitLines(diff.text);
        switch (diff.operation) {
        case Operation::equal: {
            // One text per line, shared by both sides.
            std::vector<FileLine> texts;
            texts.reserve(parts.size());
            for (QStringView part : parts) {
                texts.push_back(_textLine(part));
            }
            auto text = [&texts](size_t i) { return texts[i]; };
            _equal(texts.size(), text, text);
            break;
        }
        case Operation::insert:
            _edit(_right, _left, parts, last, kInsertedLineColor, kInsertedCharColor);
            break;
        case Operation::delete_:
            _edit(_left, _right, parts, last, kDeletedLineColor, kDeletedCharColor);
            break;
        }
    }

    // The same as add() of an equal difference whose text is the `count`
    // lines from `leftFrom` of `left` (equal to those from `rightFrom` of
    // `right`) each followed by a line feed, the last one only when
    // `endsWithFeed`. Each side keeps its own document's lines, so that
    // installing the aligned lines frees no text and a narrow line stays
    // narrow; the lines between the first and the open line are shared with
    // the document where they stand together.
    void addEqualLines(const SourceLines &left, size_t leftFrom, const SourceLines &right, size_t rightFrom,
                       size_t count, bool endsWithFeed) {
        if (count == 0) {
            return;
        }
        const bool atLineStarts = _atLineStart(_left) && _atLineStart(_right);
        // Lines [1, middle) of the run go in whole; then the open line.
        const size_t middle = endsWithFeed ? count : count - 1;
        auto unmarked = [](const Lines &lines) { return !lines.back().hasDecorations() && !lines.back().hasError(); };
        // The run starts a line on both sides after open lines that only a
        // highlight marks, which the common line clears: the first line
        // would take their place plain and then go in with the rest of the
        // run, so it goes there at once. Between the replaced blocks of a
        // pair this is nearly every run, and the ordered pass bounds such a
        // pair.
        const bool firstGoesWhole = atLineStarts && middle >= 1 && unmarked(_left) && unmarked(_right);
        if (firstGoesWhole) {
            _left.pop_back();
            _right.pop_back();
        } else {
            _openEqual(_plainCopy(left.lines[leftFrom]), _plainCopy(right.lines[rightFrom]));
        }
        auto fill = [&](Lines &lines, const SourceLines &side, size_t from) {
            size_t shareFrom = from;
            if (!firstGoesWhole) {
                // The first line took the place of an empty open line that
                // kept no mark: it is its document's line as it stands, and
                // goes in with the rest of the run instead of as a copy of
                // its own.
                if (atLineStarts && middle >= 1 && lines.back().isPlain()) {
                    lines.pop_back();
                } else {
                    shareFrom = from + 1;
                }
            }
            if (from + middle > shareFrom) {
                lines.appendEqual(side, shareFrom, from + middle);
            }
            if (endsWithFeed) {
                lines.push_back(FileLine());
            } else if (count > 1) {
                lines.push_back(_plainCopy(side.lines[from + count - 1]));
            }
        };
        // A long run that is not shared (lines with marks) is copied on
        // both sides at once.
        if (middle < kParallelEqualLines) {
            fill(_right, right, rightFrom);
            fill(_left, left, leftFrom);
            return;
        }
        _onBothSides([&](bool leftSide) {
            leftSide ? fill(_left, left, leftFrom) : fill(_right, right, rightFrom);
        });
    }

    // The same as add() of a replaced block's differences, from the lines
    // built of them apart by another aligner (see buildBlock): they replace
    // the open lines that the block continues.
    void addBuilt(std::vector<FileLine> &left, std::vector<FileLine> &right) {
        if (left.empty() && right.empty()) {
            return; // no differences
        }
        auto splice = [](Lines &lines, std::vector<FileLine> &built) {
            if (!lines.empty()) {
                lines.pop_back();
            }
            for (FileLine &line : built) {
                lines.push_back(std::move(line));
            }
        };
        splice(_left, left);
        splice(_right, right);
    }

    // A replaced block's differences as add() would turn them into lines,
    // built apart from the aligner that takes them (addBuilt), so that the
    // blocks of a large pair are built on several threads. An edit only
    // ever touches the open lines of the lists, and between the blocks of a
    // comparison those are plain empty lines (an equal run that ends with
    // its line feed leaves them), or nothing at the very start: the block
    // starts from the same open lines here. Only the empty block at the end
    // may follow other open lines, and it changes nothing. `last` when
    // nothing follows.
    static std::pair<std::vector<FileLine>, std::vector<FileLine>>
    buildBlock(detail::RefinedBlock refined, bool atStart, bool last, MarkCache &marks) {
        if (refined.spans.empty()) {
            return {};
        }
        if (!last) {
            // Most blocks of a pair are one line against one, or whole lines
            // against none: their lines come out as the aligner would build
            // them, without its steps and without a string per difference.
            if (auto built = _oneLineEach(refined, marks)) {
                return std::move(*built);
            }
            if (auto built = _wholeLines(refined, marks)) {
                return std::move(*built);
            }
        }
        const DiffList diffs = refined.diffs();
        LineAlignerOf<std::vector<FileLine>> built(0, &marks);
        if (!atStart) {
            built.left().emplace_back();
            built.right().emplace_back();
        }
        for (size_t k = 0; k < diffs.size(); ++k) {
            built.add(diffs[k], last && k + 1 == diffs.size());
        }
        return {std::move(built.left()), std::move(built.right())};
    }

    Lines &left() { return _left; }
    Lines &right() { return _right; }

private:
    using BuiltBlock = std::pair<std::vector<FileLine>, std::vector<FileLine>>;

    // The lines of a block that is one line on each side (each text one
    // line and its line feed, which its last equality ends with), or none
    // when the block is not. The equalities and each side's edits make its
    // line; an edit marks its characters (the last column included) and
    // highlights its side's line, and a side without edits stays plain.
    // Blank open lines follow, as after the line feed of an equality.
    static std::optional<BuiltBlock> _oneLineEach(detail::RefinedBlock &refined, MarkCache &marks) {
        QString &deleted = refined.deleted;
        QString &inserted = refined.inserted;
        if (refined.spans.back().operation != Operation::equal || deleted.indexOf(u'\n') != deleted.size() - 1
            || inserted.indexOf(u'\n') != inserted.size() - 1) {
            return std::nullopt;
        }
        QList<LineDecoration> decorations[2];
        int p1 = 0;
        int p2 = 0;
        for (const DiffSpan &span : refined.spans) {
            if (span.operation == Operation::delete_) {
                decorations[0].append(
                    LineDecoration{LineDecorationType::background, kDeletedCharColor, p1, p1 + span.length - 1});
            } else if (span.operation == Operation::insert) {
                decorations[1].append(
                    LineDecoration{LineDecorationType::background, kInsertedCharColor, p2, p2 + span.length - 1});
            }
            if (span.operation != Operation::insert) {
                p1 += span.length;
            }
            if (span.operation != Operation::delete_) {
                p2 += span.length;
            }
        }
        // The first edit of a line marks it through a prototype, the others
        // add their marks to the line's own.
        auto line = [&marks](QString &text, Argb lineColor, QList<LineDecoration> &marked) {
            text.chop(1);
            if (marked.isEmpty()) {
                return _textLine(text);
            }
            if (marked.size() == 1) {
                return marks.line(std::move(text), lineColor, marked.front());
            }
            return FileLine(std::move(text), std::nullopt, lineColor, std::move(marked));
        };
        BuiltBlock built;
        built.first.reserve(2);
        built.second.reserve(2);
        built.first.push_back(line(deleted, kDeletedLineColor, decorations[0]));
        built.second.push_back(line(inserted, kInsertedLineColor, decorations[1]));
        built.first.push_back(_textLine(QStringView()));
        built.second.push_back(_textLine(QStringView()));
        return built;
    }

    // The lines of a block of whole lines on one side only (its one
    // deletion or insertion ends with a line feed), or none when the block
    // is not: each line highlighted and marked, the first to its last
    // column and the others to one past it; fillers on the other side; and
    // the highlighted open line the last line feed leaves.
    static std::optional<BuiltBlock> _wholeLines(const detail::RefinedBlock &refined, MarkCache &marks) {
        if (refined.spans.size() != 1 || refined.spans.front().operation == Operation::equal) {
            return std::nullopt;
        }
        const bool deletion = refined.spans.front().operation == Operation::delete_;
        const QString &whole = deletion ? refined.deleted : refined.inserted;
        if (!whole.endsWith(u'\n')) {
            return std::nullopt;
        }
        const Argb lineColor = deletion ? kDeletedLineColor : kInsertedLineColor;
        const Argb charColor = deletion ? kDeletedCharColor : kInsertedCharColor;
        BuiltBlock built;
        std::vector<FileLine> &own = deletion ? built.first : built.second;
        std::vector<FileLine> &other = deletion ? built.second : built.first;
        const QStringView text(whole);
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype feed = text.indexOf(u'\n', start);
            const QStringView part = text.sliced(start, feed - start);
            if (start == 0) {
                std::optional<LineDecoration> decoration;
                if (!part.isEmpty()) {
                    decoration = LineDecoration{LineDecorationType::background, charColor, 0, int(part.size()) - 1};
                }
                own.push_back(marks.line(part.toString(), lineColor, decoration));
            } else {
                own.push_back(marks.line(part.toString(), lineColor,
                                         LineDecoration{LineDecorationType::background, charColor, 0, int(part.size())}));
            }
            start = feed + 1;
        }
        other.assign(own.size(), FileLine::nullLine());
        own.push_back(marks.line(QString(), lineColor, std::nullopt));
        other.emplace_back();
        return built;
    }

    static FileLine _takeOpenLine(Lines &lines) {
        if (lines.empty()) {
            return FileLine();
        }
        FileLine open = std::move(lines.back());
        lines.pop_back();
        return open;
    }

    static bool _atLineStart(const Lines &list) {
        return !list.empty() && !list.back().isNullLine() && list.back().length() == 0;
    }

    // The first line of an equal text on each side.
    void _openEqual(FileLine leftFirst, FileLine rightFirst) {
        // Both sides at the start of a line: the equal text begins a line
        // common to both, so the open line that an edit's final line break
        // left highlighted is not a changed line.
        if (_atLineStart(_left) && _atLineStart(_right)) {
            _left.back().setHighlight(std::nullopt);
            _right.back().setHighlight(std::nullopt);
        }
        auto continueOpenLine = [](Lines &list, FileLine first) {
            FileLine open = _takeOpenLine(list);
            if (first.length() == 0) {
                list.push_back(std::move(open));
            } else if (open.length() == 0) {
                // The open line's marks go on with the text that fills it.
                first.setHighlight(open.highlight());
                first.setDecorations(open.decorations());
                list.push_back(std::move(first));
            } else {
                QString joined = open.content();
                first.appendTo(joined);
                open.setContent(std::move(joined));
                list.push_back(std::move(open));
            }
        };
        continueOpenLine(_right, std::move(rightFirst));
        continueOpenLine(_left, std::move(leftFirst));
    }

    template <class LeftPart, class RightPart>
    void _equal(size_t partCount, LeftPart leftPart, RightPart rightPart) {
        _openEqual(leftPart(0), rightPart(0));
        auto fill = [partCount](Lines &lines, auto &part) {
            for (size_t i = 1; i < partCount; ++i) {
                lines.push_back(part(i));
            }
        };
        // The sides share nothing: a long run of equal lines (a large pair
        // is nearly all of it) fills both at once.
        if (partCount < kParallelEqualLines) {
            fill(_right, rightPart);
            fill(_left, leftPart);
            return;
        }
        _onBothSides([&](bool leftSide) { leftSide ? fill(_left, leftPart) : fill(_right, rightPart); });
    }

    static constexpr size_t kParallelEqualLines = 65536;

    // One insertion (own = right list) or deletion (own = left list).
    void _edit(Lines &own, Lines &other, const Parts &parts, bool last, Argb lineColor, Argb charColor) {
        if (own.empty()) {
            other.emplace_back();
        }

        FileLine open = _takeOpenLine(own);
        const QStringView first = parts.front();
        if (!open.isNullLine() && !open.hasError() && !open.hasDecorations()) {
            // The common case: a line with no marks of its own yet (an edit
            // at the start of a line, or after the start of the block's
            // line) takes them from a prototype.
            const FileLine::OwnLineEnd end = open.ownLineEnd();
            const int former = open.length();
            std::optional<LineDecoration> decoration;
            if (!first.isEmpty()) {
                decoration = LineDecoration{LineDecorationType::background, charColor, former,
                                            former + int(first.size()) - 1};
            }
            // Allocated to its size: appending to an empty string would
            // round its room up for growth, and these lines stay as built.
            QString text;
            if (former == 0) {
                text = first.toString();
            } else {
                text.reserve(former + first.size());
                open.appendTo(text);
                text += first;
            }
            open = _marks->line(std::move(text), lineColor, decoration);
            open.setOwnLineEnd(end);
        } else {
            open.setHighlight(lineColor);
            if (!first.isEmpty()) {
                const int former = open.length();
                open.setContent(open.content() + first.toString());
                _addDecoration(open, charColor, former, former + int(first.size()) - 1);
            }
        }
        own.push_back(std::move(open));

        qsizetype further = qsizetype(parts.size()) - 1;
        bool endsWithLineBreak = false;
        if (further >= 1 && parts.back().isEmpty() && !last) {
            --further;
            endsWithLineBreak = true;
        }
        for (qsizetype i = 1; i <= further; ++i) {
            const QStringView part = parts[size_t(i)];
            // A whole line inside the block is marked up to one past its end.
            own.push_back(_marks->line(part.toString(), lineColor,
                                       LineDecoration{LineDecorationType::background, charColor, 0, int(part.size())}));
        }
        _appendFillers(other, int(further) + (endsWithLineBreak ? 1 : 0), !last);
        if (endsWithLineBreak) {
            // The block's last line break opens a line that keeps the block's
            // highlight for whatever text continues it, unless both sides go
            // on with a common line (see the equal case).
            own.push_back(_marks->line(QString(), lineColor, std::nullopt));
        }
    }

    MarkCache _ownMarks;
    MarkCache *_marks;
    Lines _left;
    Lines _right;
};

using LineAligner = LineAlignerOf<BlockLines>;

// The sections of two aligned lists (see _calculateSections).
template <class Lines>
QList<Section> _sections(const Lines &left, const Lines &right) {
    QList<Section> sections;
    const int n = int(left.size());
    bool open = false;
    Section current;
    for (int i = 0; i < n; ++i) {
        const bool difference = left[size_t(i)].highlight().has_value()
            || (size_t(i) < right.size() && right[size_t(i)].highlight().has_value());
        if (difference) {
            if (!open) {
                current.start = std::max(i - 2, 0);
                open = true;
            }
            current.end = std::min(i + 3, n);
        } else if (open && current.end + 2 < i) {
            sections.append(current);
            open = false;
        }
    }
    if (open) {
        sections.append(current);
    }
    return sections;
}

struct AlignedBlocks {
    BlockLines left;
    BlockLines right;
};

// alignLines over the documents' lines without their fillers.
AlignedBlocks _align(const SourceLines &a, const SourceLines &b, double refineSeconds, CompareControl *control);

// Lines of a list share nothing (there is no store).
SourceLines _sources(const LineList &lines) {
    SourceLines out;
    for (size_t i = 0; i < size_t(lines.size());) {
        size_t end = i;
        while (end < size_t(lines.size()) && !lines[end].isNullLine()) {
            ++end;
        }
        out.lines.append(lines.data() + i, end - i, int(i));
        i = end + 1;
    }
    return out;
}

} // namespace

void _addEmptyLines(LineList &lines, int count, bool keepOpenLineLast) {
    _appendFillers(lines, count, keepOpenLineLast);
}

AlignedLines _syncCompare(const DiffList &diffs) {
    // Each side gets at most one line per line feed of all texts plus one.
    size_t capacity = 1;
    for (const Diff &diff : diffs) {
        capacity += size_t(diff.text.count(u'\n'));
    }
    LineAligner aligner(capacity);
    for (size_t index = 0; index < diffs.size(); ++index) {
        aligner.add(diffs[index], index + 1 == diffs.size());
    }
    return {std::move(aligner.left()).flatten(), std::move(aligner.right()).flatten()};
}

QList<Section> _calculateSections(const LineList &left, const LineList &right) {
    return _sections(left, right);
}

std::pair<FileLine, FileLine> _oneLinePair(const FileLine &left, const FileLine &right) {
    const QString &leftText = left.content();
    const QString &rightText = right.content();
    if (leftText == rightText) {
        FileLine l = left;
        FileLine r = right;
        l.setDecorations({});
        r.setDecorations({});
        if (!l.isNullLine() && !r.isNullLine()) {
            l.setHighlight(std::nullopt);
            r.setHighlight(std::nullopt);
        } else if (l.isNullLine() && !r.isNullLine()) {
            l.setHighlight(std::nullopt);
            r.setHighlight(kInsertedLineColor);
        } else if (!l.isNullLine() && r.isNullLine()) {
            l.setHighlight(kDeletedLineColor);
            r.setHighlight(std::nullopt);
        }
        return {std::move(l), std::move(r)};
    }

    const DiffMatchPatch dmp; // the default limit of one second
    FileLine builtLeft;
    FileLine builtRight;
    for (const Diff &diff : dmp.diffMain(leftText, rightText)) {
        switch (diff.operation) {
        case Operation::equal:
            builtLeft.setContent(builtLeft.content() + diff.text);
            builtRight.setContent(builtRight.content() + diff.text);
            break;
        case Operation::insert: {
            const int former = builtRight.length();
            builtRight.setContent(builtRight.content() + diff.text);
            _addDecoration(builtRight, kInsertedCharColor, former, former + int(diff.text.size()) - 1);
            builtRight.setHighlight(kInsertedLineColor);
            break;
        }
        case Operation::delete_: {
            const int former = builtLeft.length();
            builtLeft.setContent(builtLeft.content() + diff.text);
            _addDecoration(builtLeft, kDeletedCharColor, former, former + int(diff.text.size()) - 1);
            builtLeft.setHighlight(kDeletedLineColor);
            break;
        }
        }
    }
    auto keepFiller = [](FileLine &built, const FileLine &replaced) {
        if (built.content().isEmpty() && replaced.isNullLine()) {
            FileLine filler = FileLine::nullLine();
            filler.setHighlight(built.highlight());
            filler.setDecorations(built.decorations());
            built = std::move(filler);
        }
    };
    keepFiller(builtLeft, left);
    keepFiller(builtRight, right);
    return {std::move(builtLeft), std::move(builtRight)};
}

namespace {

// A replaced block's lines are built from its text, in two bytes a
// character: each line that is not a filler is, in order, one of the
// block's document lines [from, to), and takes that line's text, held as
// the document holds it (one byte a character, shared with the file).
// Lines whose text differs (the open line the block ends with) keep their
// own.
void _shareSourceTexts(std::vector<FileLine> &built, const LineRuns &lines, size_t from, size_t to) {
    size_t source = from;
    for (FileLine &line : built) {
        if (source >= to) {
            return;
        }
        if (!line.isNullLine()) {
            line.shareTextOf(lines[source++]);
        }
    }
}

AlignedBlocks _align(const SourceLines &left, const SourceLines &right, double refineSeconds,
                     CompareControl *control) {
    const LineRuns &a = left.lines;
    const LineRuns &b = right.lines;
    const LineChanges changes = diffLines(a, b, control);
    if (control) {
        control->permille.store(500);
    }

    // As diffWholeTexts sets it: without a limit the refinement takes no
    // shortcut (half matches) that could give other changed characters.
    DiffMatchPatch dmp;
    dmp.diffTimeout = refineSeconds;
    const auto deadline = detail::refineDeadline(refineSeconds);
    // A block's text: its lines, each with the line feed that follows it in
    // the document (the last line of a document has none).
    auto blockText = [](const LineRuns &lines, size_t from, size_t to) {
        qsizetype units = 0;
        lines.forEach(from, to, [&units](size_t, const FileLine &line) { units += line.length() + 1; });
        QString text;
        text.reserve(units);
        lines.forEach(from, to, [&](size_t i, const FileLine &line) {
            line.appendTo(text);
            if (i + 1 < lines.size()) {
                text += u'\n';
            }
        });
        return text;
    };

    // Each side gets its own lines plus one filler per changed line of the
    // other side.
    const size_t changedLeft = size_t(std::count(changes.left.begin(), changes.left.end(), char(1)));
    const size_t changedRight = size_t(std::count(changes.right.begin(), changes.right.end(), char(1)));
    LineAligner aligner(std::max(a.size() + changedRight, b.size() + changedLeft) + 1);
    aligner.left().setSource(&a);
    aligner.right().setSource(&b);
    // The lines of each replaced block are built on the thread that refined
    // it, each thread with prototypes of its own; the ordered pass only
    // splices them in.
    std::array<MarkCache, detail::kMaxSpread> marks;
    detail::forEachBuiltBlock(
        changes, control, dmp, deadline, [&](size_t from, size_t to) { return blockText(a, from, to); },
        [&](size_t from, size_t to) { return blockText(b, from, to); },
        [&](const detail::ReplacedBlock &block, detail::RefinedBlock refined, size_t slot) {
            auto built = LineAligner::buildBlock(std::move(refined), block.leftFrom == 0 && block.rightFrom == 0,
                                                 block.atEnd, marks[slot]);
            _shareSourceTexts(built.first, a, block.leftFrom, block.leftTo);
            _shareSourceTexts(built.second, b, block.rightFrom, block.rightTo);
            return built;
        },
        [&](size_t leftFrom, size_t rightFrom, size_t count) {
            // Equal lines carry the same feed on both sides (see diffLines).
            aligner.addEqualLines(left, leftFrom, right, rightFrom, count, leftFrom + count < a.size());
        },
        [&](const detail::ReplacedBlock &, std::pair<std::vector<FileLine>, std::vector<FileLine>> &built) {
            aligner.addBuilt(built.first, built.second);
        });

    // Each side's store is made of its noted runs (see BlockLines), the two
    // at once.
    AlignedBlocks aligned{std::move(aligner.left()), std::move(aligner.right())};
    _onBothSides([&aligned](bool leftSide) { (leftSide ? aligned.left : aligned.right).finish(); });
    return aligned;
}

} // namespace

namespace {

// The sections of rows given one after the other, as _sections finds them
// in the whole lists.
class SectionWalk {
public:
    void add(bool difference) {
        const int i = int(_rows++);
        if (difference) {
            if (!_open) {
                _current.start = std::max(i - 2, 0);
                _open = true;
            }
            _current.end = i + 3;
        } else if (_open && _current.end + 2 < i) {
            _sections.append(_current);
            _open = false;
        }
    }
    // `count` rows without a difference: the section closes at the first
    // of them past its reach, and so at the last one when at any.
    void addPlain(size_t count) {
        if (count == 0) {
            return;
        }
        _rows += count;
        if (_open && _current.end + 2 < int(_rows - 1)) {
            _sections.append(_current);
            _open = false;
        }
    }
    QList<Section> finish() {
        if (_open) {
            _current.end = std::min(_current.end, int(_rows));
            _sections.append(_current);
            _open = false;
        }
        return _sections;
    }

private:
    QList<Section> _sections;
    Section _current;
    bool _open = false;
    size_t _rows = 0;
};

// The aligner over short lists that hands every finished row (all but the
// open lines) to the sink as soon as a difference is added.
class StreamingAligner {
public:
    StreamingAligner(RowSink &sink, SectionWalk &sections) : _aligner(0), _sink(sink), _sections(sections) {}

    void add(const Diff &diff, bool last) {
        _aligner.add(diff, last);
        _emit(1);
    }
    // A replaced block's lines as LineAlignerOf::buildBlock built them.
    // Its rows are handed on from the built lists themselves, which keep
    // them: only the open lines they end with are taken. The lines were
    // built on other threads, and freeing them here, one by one, would
    // have the ordered pass wait for those threads' heaps.
    void addBuilt(std::vector<FileLine> &left, std::vector<FileLine> &right) {
        std::vector<FileLine> &openLeft = _aligner.left();
        std::vector<FileLine> &openRight = _aligner.right();
        const bool start = openLeft.empty() && openRight.empty();
        if (!left.empty() && left.size() == right.size()
            && (start || (openLeft.size() == 1 && openRight.size() == 1))) {
            const size_t count = left.size() - 1;
            for (size_t k = 0; k < count; ++k) {
                _sink.row(left[k], right[k]);
                _sections.add(left[k].highlight().has_value() || right[k].highlight().has_value());
            }
            _leftRows += count;
            _rightRows += count;
            openLeft.resize(1);
            openRight.resize(1);
            openLeft[0] = std::move(left.back());
            openRight[0] = std::move(right.back());
            return;
        }
        _aligner.addBuilt(left, right);
        _emit(1);
    }
    // The same as add() of an equal text of `count` whole lines, each with
    // its line feed, when the open lines are blank (empty lines without
    // marks but a highlight, or none at all, as between two replaced
    // blocks): the first line then neither continues an open line nor
    // keeps a mark, so every line of the run is a row that only the sink
    // sees, and blank open lines follow it. False, nothing done, otherwise.
    // Most rows of a pair with many changes come here, and a row built as
    // a line costs many times one the sink takes as line numbers.
    bool equalLinesAfterBlanks(size_t leftLine, size_t rightLine, size_t count) {
        std::vector<FileLine> &left = _aligner.left();
        std::vector<FileLine> &right = _aligner.right();
        auto blank = [](const FileLine &line) {
            return !line.isNullLine() && line.length() == 0 && !line.hasDecorations() && !line.hasError();
        };
        const bool start = left.empty() && right.empty();
        if (!start && !(left.size() == 1 && right.size() == 1 && blank(left[0]) && blank(right[0]))) {
            return false;
        }
        equalRows(leftLine, rightLine, count);
        left.assign(1, FileLine());
        right.assign(1, FileLine());
        return true;
    }
    // Rows that only the sink sees; the open lines stand after them.
    void equalRows(size_t leftLine, size_t rightLine, size_t count) {
        _sink.equalRows(leftLine, rightLine, count);
        _sections.addPlain(count);
        _leftRows += count;
        _rightRows += count;
    }
    void finish() { _emit(0); }
    size_t leftRows() { return _leftRows + _aligner.left().size(); }
    size_t rightRows() { return _rightRows + _aligner.right().size(); }

private:
    void _emit(size_t keep) {
        std::vector<FileLine> &left = _aligner.left();
        std::vector<FileLine> &right = _aligner.right();
        const size_t shorter = std::min(left.size(), right.size());
        if (shorter <= keep) {
            return;
        }
        const size_t count = shorter - keep;
        for (size_t k = 0; k < count; ++k) {
            _sink.row(left[k], right[k]);
            _sections.add(left[k].highlight().has_value() || right[k].highlight().has_value());
        }
        left.erase(left.begin(), left.begin() + ptrdiff_t(count));
        right.erase(right.begin(), right.begin() + ptrdiff_t(count));
        _leftRows += count;
        _rightRows += count;
    }

    LineAlignerOf<std::vector<FileLine>> _aligner;
    RowSink &_sink;
    SectionWalk &_sections;
    size_t _leftRows = 0;
    size_t _rightRows = 0;
};

// Lines [from, to) of a text as the joined text holds them: each followed
// by a line feed but the text's last line.
QString _blockText(const ByteLines &lines, size_t from, size_t to) {
    QByteArray bytes;
    for (size_t i = from; i < to; ++i) {
        bytes += lines.line(i);
        if (i + 1 < lines.size()) {
            bytes += '\n';
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

TextAlignment alignTexts(const ByteLines &left, const ByteLines &right, double refineSeconds, RowSink &sink,
                         CompareControl *control) {
    const LineChanges changes = diffLines(left, right, control);
    if (control) {
        control->permille.store(500);
    }
    DiffMatchPatch dmp;
    dmp.diffTimeout = refineSeconds;
    const auto deadline = detail::refineDeadline(refineSeconds);

    SectionWalk sections;
    StreamingAligner aligner(sink, sections);
    // As in _align: the replaced blocks' lines are built on the threads that
    // refined them, and the ordered pass only splices and hands them on.
    std::array<MarkCache, detail::kMaxSpread> marks;
    detail::forEachBuiltBlock(
        changes, control, dmp, deadline, [&](size_t from, size_t to) { return _blockText(left, from, to); },
        [&](size_t from, size_t to) { return _blockText(right, from, to); },
        [&](const detail::ReplacedBlock &block, detail::RefinedBlock refined, size_t slot) {
            return LineAlignerOf<std::vector<FileLine>>::buildBlock(
                std::move(refined), block.leftFrom == 0 && block.rightFrom == 0, block.atEnd, marks[slot]);
        },
        [&](size_t leftFrom, size_t rightFrom, size_t count) {
            // The run's text is its lines each with a line feed, the last
            // one without when it is the text's last line. Its first line
            // continues the open lines; the ones after it are plain lines
            // on both sides, which the sink takes as they are.
            const bool endsWithFeed = leftFrom + count < left.size();
            if (endsWithFeed && aligner.equalLinesAfterBlanks(leftFrom, rightFrom, count)) {
                return;
            }
            auto text = [&left](size_t line) { return QString::fromUtf8(left.line(line)); };
            if (count == 1 && !endsWithFeed) {
                aligner.add(Diff{Operation::equal, text(leftFrom)}, false);
                return;
            }
            aligner.add(Diff{Operation::equal, text(leftFrom) + u'\n'}, false);
            const size_t plain = endsWithFeed ? count - 1 : count - 2;
            if (plain > 0) {
                aligner.equalRows(leftFrom + 1, rightFrom + 1, plain);
            }
            if (!endsWithFeed) {
                aligner.add(Diff{Operation::equal, text(leftFrom + count - 1)}, false);
            }
        },
        [&](const detail::ReplacedBlock &, std::pair<std::vector<FileLine>, std::vector<FileLine>> &built) {
            aligner.addBuilt(built.first, built.second);
        });
    aligner.finish();
    TextAlignment out;
    out.leftRows = aligner.leftRows();
    out.rightRows = aligner.rightRows();
    out.sections = sections.finish();
    if (control) {
        control->permille.store(1000);
    }
    return out;
}

AlignedLines alignLines(const LineList &left, const LineList &right, double refineSeconds,
                        CompareControl *control) {
    AlignedBlocks aligned = _align(_sources(left), _sources(right), refineSeconds, control);
    return {std::move(aligned.left).flatten(), std::move(aligned.right).flatten()};
}

namespace {

struct AlignedDocuments {
    // The aligned lines as the documents will hold them, their block caches
    // folded here: installing them is a swap of stores, and the first paint
    // finds the longest line and the gutter's numbers already counted.
    code_editor::LineStore left;
    code_editor::LineStore right;
    FileLineNumbers numbers;
    QList<Section> sections;
    std::exception_ptr failure;
    // The documents' lines as they were read: held until both documents
    // have let go of them, so that their line objects are freed here, on a
    // worker, not by the UI thread that installs the aligned lines.
    std::shared_ptr<const code_editor::LineStore> leftSource;
    std::shared_ptr<const code_editor::LineStore> rightSource;
};

// _sections of the two aligned sides, from their highlighted rows.
QList<Section> _sections(BlockLines &left, BlockLines &right) {
    const std::vector<uint32_t> &a = left.highlightedRows();
    const std::vector<uint32_t> &b = right.highlightedRows();
    std::vector<uint32_t> rows;
    rows.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rows));
    SectionWalk walk;
    size_t next = 0;
    for (size_t row : rows) {
        if (row >= left.size()) {
            break;
        }
        walk.addPlain(row - next);
        walk.add(true);
        next = row + 1;
    }
    walk.addPlain(left.size() - std::min(left.size(), next));
    return walk.finish();
}

SourceLines _sources(const code_editor::LineStore &lines) {
    SourceLines out;
    out.store = &lines;
    // Each line is handed over from its block in order: a stretch between
    // fillers is one run per block.
    const FileLine *runStart = nullptr;
    int runIndex = 0;
    size_t runCount = 0;
    lines.forEach(0, lines.size(), [&](int i, const FileLine &line) {
        if (runCount > 0 && (line.isNullLine() || runStart + runCount != &line)) {
            out.lines.append(runStart, runCount, runIndex);
            runCount = 0;
        }
        if (line.isNullLine()) {
            return;
        }
        if (runCount == 0) {
            runStart = &line;
            runIndex = i;
        }
        ++runCount;
    });
    out.lines.append(runStart, runCount, runIndex);
    return out;
}

// Frees a comparison's lines on the worker pool: millions of line objects
// take longer to free than the event loop may wait.
struct FreeOnWorker {
    std::shared_ptr<AlignedDocuments> &held;
    ~FreeOnWorker() {
        if (held) {
            QThreadPool::globalInstance()->start([doomed = std::move(held)]() mutable { doomed.reset(); });
        }
    }
};

} // namespace

QCoro::Task<QList<Section>> compareDocuments(code_editor::TextManager &left,
                                             code_editor::TextManager &right,
                                             std::shared_ptr<CompareControl> control, FileLineNumbers *numbers) {
    // Frozen views of both documents that share their line blocks (a block
    // the UI changes meanwhile is copied first): the worker reads nothing the
    // UI thread may change, and the UI copies nothing.
    std::shared_ptr<const code_editor::LineStore> leftLines = left.snapshot();
    std::shared_ptr<const code_editor::LineStore> rightLines = right.snapshot();
    // Lines compared again unchanged (a swap of the sides) still hold their
    // fillers and marks: cleaned, they are what they were cleaned to before.
    std::shared_ptr<const code_editor::LineStore> leftCleaned = left.cleanedLines();
    std::shared_ptr<const code_editor::LineStore> rightCleaned = right.cleanedLines();
    // The result comes back behind a pointer: awaiting a future copies its
    // value, and a copy of millions of lines is what the UI must not do.
    QFuture<std::shared_ptr<AlignedDocuments>> future = QtConcurrent::run(
        [control](std::shared_ptr<const code_editor::LineStore> a, std::shared_ptr<const code_editor::LineStore> b) {
            auto out = std::make_shared<AlignedDocuments>();
            out->leftSource = std::move(a);
            out->rightSource = std::move(b);
            AlignedBlocks aligned;
            // A failure comes back as a value: the future would hand the UI
            // thread a wrapper in place of the exception itself.
            try {
                aligned = _align(_sources(*out->leftSource), _sources(*out->rightSource), kWholeFileTimeoutSeconds,
                                 control.get());
            } catch (...) {
                out->failure = std::current_exception();
                return out;
            }
            out->sections = _sections(aligned.left, aligned.right);
            const bool install = !aligned.left.empty() && !aligned.right.empty();
            _onBothSides([&](bool leftSide) {
                BlockLines &lines = leftSide ? aligned.left : aligned.right;
                code_editor::RowLineNumbers &numbers = leftSide ? out->numbers.left : out->numbers.right;
                if (!install) {
                    numbers = code_editor::RowLineNumbers::counted(lines.store());
                } else {
                    code_editor::LineStore &store = leftSide ? out->left : out->right;
                    lines.moveInto(store);
                    store.maxLineLength();
                    // Counted from the store, which keeps where its fillers
                    // are: the gutter's numbers after an edit are then
                    // counted again without a read of its blocks.
                    numbers = code_editor::RowLineNumbers::counted(store);
                    // The aligned lines less their fillers and marks are the
                    // lines read: when those held none, cleaning the document
                    // puts them back without a walk over the rows.
                    const std::shared_ptr<const code_editor::LineStore> &source =
                        leftSide ? out->leftSource : out->rightSource;
                    if (source->plain()) {
                        store.setCleaned(source);
                    }
                }
            });
            if (control) {
                control->permille.store(1000);
            }
            return out;
        },
        std::move(leftLines), std::move(rightLines));
    std::shared_ptr<AlignedDocuments> result = co_await future;
    const FreeOnWorker freeing{result};
    AlignedDocuments &aligned = *result;
    if (aligned.failure) {
        std::rethrow_exception(aligned.failure);
    }
    if (control && control->cancelled) {
        // Too late to stop the worker, not to leave the documents alone.
        throw CompareCancelled();
    }

    if (aligned.left.empty() && aligned.right.empty()) {
        // Two empty files: nothing to align and no difference.
        left.cleanLines();
        right.cleanLines();
        if (numbers) {
            *numbers = std::move(aligned.numbers);
        }
        co_return QList<Section>{};
    }
    if (aligned.left.size() != aligned.right.size() || aligned.left.empty()) {
        left.cleanLines();
        right.cleanLines();
        throw std::runtime_error(
            QStringLiteral("left and right file should have the same line count after comparison. "
                           "(left: %1 != right: %2")
                .arg(aligned.left.size())
                .arg(aligned.right.size())
                .toStdString());
    }
    // One document per turn of the event loop. Their former lines come out
    // into the result and go with it on the worker pool; the lines read stay
    // with the documents (as the aligned lines' cleaned form) until they
    // are cleaned or edited.
    auto install = [](code_editor::TextManager &document, code_editor::LineStore &lines,
                      const std::shared_ptr<const code_editor::LineStore> &cleanedBefore) {
        if (!lines.cleaned()) {
            lines.setCleaned(cleanedBefore);
        }
        const int before = document.lineCount();
        document.swapLines(lines);
        if (document.lineCount() != before) {
            document.notifyControllerChangeListener();
        }
    };
    install(left, aligned.left, leftCleaned);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (control && control->cancelled) {
        // The right document was edited in that turn: its result is stale,
        // and the left one goes back to its own lines.
        left.cleanLines();
        throw CompareCancelled();
    }
    install(right, aligned.right, rightCleaned);
    if (numbers) {
        *numbers = std::move(aligned.numbers);
    }
    QList<Section> sections = aligned.sections;
    co_return sections;
}

void oneLineCompare(code_editor::TextManager &left, code_editor::TextManager &right, int index) {
    auto [builtLeft, builtRight] = _oneLinePair(left.line(index), right.line(index));
    left.updateLine(index, builtLeft);
    right.updateLine(index, builtRight);
}

} // namespace compare
