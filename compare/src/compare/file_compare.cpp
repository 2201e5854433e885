#include "compare/src/compare/file_compare.h"

#include "compare/src/compare/whole_text_diff.h"
#include "code_editor/src/file/line_store.h"
#include "code_editor/src/file/text_manager.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <stdexcept>
#include <thread>

namespace compare {

using code_editor::LineDecoration;
using code_editor::LineDecorationType;

namespace {

void _addDecoration(FileLine &line, Argb color, int start, int end) {
    QList<LineDecoration> decorations = line.decorations();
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

// Builds the two aligned lists from differences given one after the other.
// The last line of each list is its open line: the text of the next
// difference continues it. Equal text may also come as whole lines of the
// two documents, whose contents are then shared instead of copied.
class LineAligner {
public:
    explicit LineAligner(size_t capacity) {
        _left.reserve(capacity);
        _right.reserve(capacity);
    }

    void add(const Diff &diff, bool last) {
        const Parts parts = _splitLines(diff.text);
        switch (diff.operation) {
        case Operation::equal: {
            // One string per line, shared by both sides.
            std::vector<QString> texts;
            texts.reserve(parts.size());
            for (QStringView part : parts) {
                texts.push_back(part.toString());
            }
            auto text = [&texts](size_t i) { return texts[i]; };
            _equal(texts.size(), text, text);
            break;
        }
            break;
        case Operation::insert:
            _edit(_right, _left, parts, last, kInsertedLineColor, kInsertedCharColor);
            break;
        case Operation::delete_:
            _edit(_left, _right, parts, last, kDeletedLineColor, kDeletedCharColor);
            break;
        }
    }

    // The same as add() of an equal difference whose text is these `count`
    // lines (equal on both sides) each followed by a line feed, the last one
    // only when `endsWithFeed`. Each side keeps its own document's strings,
    // so that installing the aligned lines frees no text.
    void addEqualLines(const QString *const *left, const QString *const *right, size_t count, bool endsWithFeed) {
        if (count == 0) {
            return;
        }
        _equal(
            count + (endsWithFeed ? 1 : 0), [&](size_t i) { return i < count ? *left[i] : QString(); },
            [&](size_t i) { return i < count ? *right[i] : QString(); });
    }

    AlignedLines take() { return {std::move(_left), std::move(_right)}; }

private:
    static FileLine _takeOpenLine(LineList &lines) {
        if (lines.empty()) {
            return FileLine();
        }
        FileLine open = std::move(lines.back());
        lines.pop_back();
        return open;
    }

    template <class LeftPart, class RightPart>
    void _equal(size_t partCount, LeftPart leftPart, RightPart rightPart) {
        // Both sides at the start of a line: the equal text begins a line
        // common to both, so the open line that an edit's final line break
        // left highlighted is not a changed line.
        auto atLineStart = [](const LineList &list) {
            return !list.empty() && !list.back().isNullLine() && list.back().content().isEmpty();
        };
        if (atLineStart(_left) && atLineStart(_right)) {
            _left.back().setHighlight(std::nullopt);
            _right.back().setHighlight(std::nullopt);
        }
        auto continueOpenLine = [](LineList &list, const QString &first) {
            FileLine open = _takeOpenLine(list);
            if (open.content().isEmpty()) {
                open.setContent(first);
            } else if (!first.isEmpty()) {
                open.setContent(open.content() + first);
            }
            list.push_back(std::move(open));
        };
        continueOpenLine(_right, rightPart(0));
        continueOpenLine(_left, leftPart(0));
        for (size_t i = 1; i < partCount; ++i) {
            _right.emplace_back(rightPart(i));
            _left.emplace_back(leftPart(i));
        }
    }

    // One insertion (own = right list) or deletion (own = left list).
    static void _edit(LineList &own, LineList &other, const Parts &parts, bool last, Argb lineColor,
                      Argb charColor) {
        if (own.empty()) {
            other.emplace_back();
        }

        FileLine open = _takeOpenLine(own);
        open.setHighlight(lineColor);
        const QStringView first = parts.front();
        if (!first.isEmpty()) {
            const int former = open.length();
            open.setContent(open.content() + first.toString());
            _addDecoration(open, charColor, former, former + int(first.size()) - 1);
        }
        own.push_back(std::move(open));

        qsizetype further = qsizetype(parts.size()) - 1;
        bool endsWithLineBreak = false;
        if (further >= 1 && parts.back().isEmpty() && !last) {
            --further;
            endsWithLineBreak = true;
        }
        for (qsizetype i = 1; i <= further; ++i) {
            FileLine line(parts[size_t(i)].toString(), std::nullopt, lineColor);
            // A whole line inside the block is marked up to one past its end.
            _addDecoration(line, charColor, 0, line.length());
            own.push_back(std::move(line));
        }
        _addEmptyLines(other, int(further) + (endsWithLineBreak ? 1 : 0), !last);
        if (endsWithLineBreak) {
            // The block's last line break opens a line that keeps the block's
            // highlight for whatever text continues it, unless both sides go
            // on with a common line (see the equal case).
            own.push_back(FileLine(QString(), std::nullopt, lineColor));
        }
    }

    LineList _left;
    LineList _right;
};

} // namespace

void _addEmptyLines(LineList &lines, int count, bool keepOpenLineLast) {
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
    return aligner.take();
}

QList<Section> _calculateSections(const LineList &left, const LineList &right) {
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

AlignedLines alignLines(const LineList &left, const LineList &right, double refineSeconds,
                        CompareControl *control) {
    auto sources = [](const LineList &lines) {
        std::vector<const FileLine *> out;
        out.reserve(lines.size());
        for (const FileLine &line : lines) {
            if (!line.isNullLine()) {
                out.push_back(&line);
            }
        }
        return out;
    };
    const std::vector<const FileLine *> leftLines = sources(left);
    const std::vector<const FileLine *> rightLines = sources(right);
    auto contents = [](const std::vector<const FileLine *> &lines) {
        std::vector<const QString *> out;
        out.reserve(lines.size());
        for (const FileLine *line : lines) {
            out.push_back(&line->content());
        }
        return out;
    };
    const std::vector<const QString *> a = contents(leftLines);
    const std::vector<const QString *> b = contents(rightLines);
    const LineChanges changes = diffLines(a, b, control);
    if (control) {
        control->permille.store(500);
    }

    const DiffMatchPatch dmp;
    const auto deadline = refineSeconds > 0
        ? DiffMatchPatch::Clock::now() + std::chrono::milliseconds(qint64(refineSeconds * 1000))
        : DiffMatchPatch::Clock::now() + std::chrono::hours(24 * 365);
    // A block's text: its lines, each with the line feed that follows it in
    // the document (the last line of a document has none).
    auto blockText = [](const std::vector<const QString *> &lines, size_t from, size_t to) {
        qsizetype units = 0;
        for (size_t i = from; i < to; ++i) {
            units += lines[i]->size() + 1;
        }
        QString text;
        text.reserve(units);
        for (size_t i = from; i < to; ++i) {
            text += *lines[i];
            if (i + 1 < lines.size()) {
                text += u'\n';
            }
        }
        return text;
    };

    const size_t n = changes.left.size();
    const size_t m = changes.right.size();
    // Each side gets its own lines plus one filler per changed line of the
    // other side.
    const size_t changedLeft = size_t(std::count(changes.left.begin(), changes.left.end(), char(1)));
    const size_t changedRight = size_t(std::count(changes.right.begin(), changes.right.end(), char(1)));
    LineAligner aligner(std::max(a.size() + changedRight, b.size() + changedLeft) + 1);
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
        // Equal lines carry the same feed on both sides (see diffLines).
        aligner.addEqualLines(a.data() + equalStart, b.data() + (j - (i - equalStart)), i - equalStart, i < a.size());
        const size_t deleteStart = i;
        const size_t insertStart = j;
        while (i < n && changes.left[i]) {
            ++i;
        }
        while (j < m && changes.right[j]) {
            ++j;
        }
        const bool atEnd = i == n && j == m;
        const QString deleted = blockText(a, deleteStart, i);
        const QString inserted = blockText(b, insertStart, j);
        if (!deleted.isEmpty() && !inserted.isEmpty()) {
            const DiffList refined = dmp.diffMain(deleted, inserted, false, deadline);
            for (size_t k = 0; k < refined.size(); ++k) {
                aligner.add(refined[k], atEnd && k + 1 == refined.size());
            }
        } else if (!deleted.isEmpty()) {
            aligner.add(Diff{Operation::delete_, deleted}, atEnd);
        } else if (!inserted.isEmpty()) {
            aligner.add(Diff{Operation::insert, inserted}, atEnd);
        }
    }
    AlignedLines aligned = aligner.take();

    // Every line that is not a filler is one line of its document, in order:
    // it keeps the line end it had in its file.
    auto keepLineEnds = [](LineList &out, const std::vector<const FileLine *> &lines) {
        size_t source = 0;
        for (FileLine &line : out) {
            if (line.isNullLine()) {
                continue;
            }
            if (source == lines.size()) {
                return;
            }
            line.setOwnLineEnd(lines[source++]->ownLineEnd());
        }
    };
    keepLineEnds(aligned.first, leftLines);
    keepLineEnds(aligned.second, rightLines);
    return aligned;
}

namespace {

// The lines of a document as blocks the line store takes without moving
// them one by one.
std::vector<std::vector<FileLine>> _blocks(LineList lines) {
    constexpr size_t blockSize = code_editor::LineStore::blockSize;
    std::vector<std::vector<FileLine>> blocks;
    blocks.reserve(lines.size() / blockSize + 1);
    for (size_t at = 0; at < lines.size(); at += blockSize) {
        const size_t end = std::min(lines.size(), at + blockSize);
        blocks.emplace_back(std::make_move_iterator(lines.begin() + ptrdiff_t(at)),
                            std::make_move_iterator(lines.begin() + ptrdiff_t(end)));
    }
    return blocks;
}

struct AlignedDocuments {
    size_t leftCount = 0;
    size_t rightCount = 0;
    std::vector<std::vector<FileLine>> left;
    std::vector<std::vector<FileLine>> right;
    QList<Section> sections;
    std::exception_ptr failure;
};

// The document's lines, copied (their contents shared) in slices between
// which the event loop turns: a 2 M-line document takes far longer than one
// turn may. A change of the line count in between starts over.
QCoro::Task<LineList> _snapshot(const code_editor::TextManager &document, const CompareControl *control) {
    constexpr int slice = 32768;
    LineList lines;
    int count = document.lineCount();
    lines.reserve(size_t(count));
    for (int from = 0; from < count; from += slice) {
        const int to = std::min(count, from + slice);
        document.getLines(from, to).forEach([&lines](int, const FileLine &line) { lines.push_back(line); });
        if (to == count) {
            break;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (control && control->cancelled) {
            throw CompareCancelled();
        }
        if (document.lineCount() != count) {
            count = document.lineCount();
            lines.clear();
            from = -slice;
        }
    }
    co_return lines;
}

} // namespace

QCoro::Task<QList<Section>> compareDocuments(code_editor::TextManager &left,
                                             code_editor::TextManager &right,
                                             std::shared_ptr<CompareControl> control) {
    // The line objects are copied, their contents shared: the worker then
    // reads nothing the UI thread may change.
    auto leftCopy = _snapshot(left, control.get());
    LineList leftLines = co_await leftCopy;
    auto rightCopy = _snapshot(right, control.get());
    LineList rightLines = co_await rightCopy;
    // The result comes back behind a pointer: awaiting a future copies its
    // value, and a copy of millions of lines is what the UI must not do.
    QFuture<std::shared_ptr<AlignedDocuments>> future = QtConcurrent::run(
        [control](LineList a, LineList b) {
            auto out = std::make_shared<AlignedDocuments>();
            AlignedLines aligned;
            // A failure comes back as a value: the future would hand the UI
            // thread a wrapper in place of the exception itself.
            try {
                aligned = alignLines(a, b, kWholeFileTimeoutSeconds, control.get());
            } catch (...) {
                out->failure = std::current_exception();
                return out;
            }
            out->leftCount = aligned.first.size();
            out->rightCount = aligned.second.size();
            out->sections = _calculateSections(aligned.first, aligned.second);
            // The other side on its own thread: cutting the lines into blocks
            // only touches memory.
            // The sources go here, on the worker: every text they hold is
            // shared with the aligned lines, so only their line objects go.
            std::thread leftSide([&] {
                LineList().swap(a);
                out->left = _blocks(std::move(aligned.first));
            });
            LineList().swap(b);
            out->right = _blocks(std::move(aligned.second));
            leftSide.join();
            if (control) {
                control->permille.store(1000);
            }
            return out;
        },
        std::move(leftLines), std::move(rightLines));
    std::shared_ptr<AlignedDocuments> result = co_await future;
    AlignedDocuments &aligned = *result;
    if (aligned.failure) {
        std::rethrow_exception(aligned.failure);
    }
    if (control && control->cancelled) {
        // Too late to stop the worker, not to leave the documents alone.
        throw CompareCancelled();
    }

    if (aligned.leftCount != aligned.rightCount) {
        left.cleanLines();
        right.cleanLines();
        throw std::runtime_error(
            QStringLiteral("left and right file should have the same line count after comparison. "
                           "(left: %1 != right: %2")
                .arg(aligned.leftCount)
                .arg(aligned.rightCount)
                .toStdString());
    }
    // One document per turn of the event loop: each drops its old lines.
    auto install = [](code_editor::TextManager &document, std::vector<std::vector<FileLine>> &blocks) {
        const int before = document.lineCount();
        document.loadLines(std::move(blocks));
        if (document.lineCount() != before) {
            document.notifyControllerChangeListener();
        }
    };
    install(left, aligned.left);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    install(right, aligned.right);
    co_return aligned.sections;
}

void oneLineCompare(code_editor::TextManager &left, code_editor::TextManager &right, int index) {
    auto [builtLeft, builtRight] = _oneLinePair(left.line(index), right.line(index));
    left.updateLine(index, builtLeft);
    right.updateLine(index, builtRight);
}

} // namespace compare
