#include "compare/src/compare/file_compare.h"

#include "compare/src/compare/whole_text_diff.h"
#include "code_editor/src/file/text_manager.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace compare {

using code_editor::LineDecoration;
using code_editor::LineDecorationType;

namespace {

FileLine _takeOpenLine(LineList &lines) {
    if (lines.empty()) {
        return FileLine();
    }
    FileLine open = std::move(lines.back());
    lines.pop_back();
    return open;
}

void _addDecoration(FileLine &line, Argb color, int start, int end) {
    QList<LineDecoration> decorations = line.decorations();
    decorations.append(LineDecoration{LineDecorationType::background, color, start, end});
    line.setDecorations(std::move(decorations));
}

// One insertion (own = right list) or deletion (own = left list).
// The pieces of a text between its line feeds (k feeds give k + 1 pieces,
// empty ones included), as views: the lines of a large equal block are then
// materialised once each instead of once for the split and once per side.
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

void _syncEdit(LineList &own, LineList &other, const Parts &parts, bool last,
               Argb lineColor, Argb charColor) {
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
        // highlight for whatever text continues it, unless both sides go on
        // with a common line (see the equal case).
        own.push_back(FileLine(QString(), std::nullopt, lineColor));
    }
}

} // namespace

void _addEmptyLines(LineList &lines, int count, bool keepOpenLineLast) {
    if (count <= 0) {
        return;
    }
    if (keepOpenLineLast && !lines.empty()) {
        FileLine open = _takeOpenLine(lines);
        lines.insert(lines.end(), size_t(count), FileLine::nullLine());
        lines.push_back(std::move(open));
        return;
    }
    lines.insert(lines.end(), size_t(count), FileLine::nullLine());
}

AlignedLines _syncCompare(const DiffList &diffs) {
    LineList left;
    LineList right;
    // Each side gets at most one line per line feed of all texts plus one.
    size_t capacity = 1;
    for (const Diff &diff : diffs) {
        capacity += size_t(diff.text.count(u'\n'));
    }
    left.reserve(capacity);
    right.reserve(capacity);
    for (size_t index = 0; index < diffs.size(); ++index) {
        const Diff &diff = diffs[index];
        const bool last = index + 1 == diffs.size();
        const Parts parts = _splitLines(diff.text);
        switch (diff.operation) {
        case Operation::equal: {
            // Both sides at the start of a line: the equal text begins a line
            // common to both, so the open line that an edit's final line
            // break left highlighted is not a changed line.
            auto atLineStart = [](const LineList &list) {
                return !list.empty() && !list.back().isNullLine() && list.back().content().isEmpty();
            };
            if (atLineStart(left) && atLineStart(right)) {
                left.back().setHighlight(std::nullopt);
                right.back().setHighlight(std::nullopt);
            }
            for (LineList *list : {&right, &left}) {
                FileLine open = _takeOpenLine(*list);
                open.setContent(parts.front().isEmpty() ? open.content() : open.content() + parts.front().toString());
                list->push_back(std::move(open));
            }
            for (size_t i = 1; i < parts.size(); ++i) {
                // One string shared by both sides.
                QString text = parts[i].toString();
                right.emplace_back(text);
                left.emplace_back(std::move(text));
            }
            break;
        }
        case Operation::insert:
            _syncEdit(right, left, parts, last, kInsertedLineColor, kInsertedCharColor);
            break;
        case Operation::delete_:
            _syncEdit(left, right, parts, last, kDeletedLineColor, kDeletedCharColor);
            break;
        }
    }
    return {std::move(left), std::move(right)};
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

QCoro::Task<QList<Section>> compareDocuments(code_editor::TextManager &left,
                                             code_editor::TextManager &right) {
    left.cleanLines();
    right.cleanLines();

    // Both the diff and the alignment run on the worker pool: the line pass
    // of a large file takes longer than the event loop may stall. The texts
    // are copies, so the worker shares nothing with the documents.
    QString leftText = left.text();
    QString rightText = right.text();
    QFuture<AlignedLines> future = QtConcurrent::run(
        [](const QString &a, const QString &b) {
            return _syncCompare(diffWholeTexts(a, b, kWholeFileTimeoutSeconds));
        },
        std::move(leftText), std::move(rightText));
    AlignedLines aligned = co_await future;

    if (aligned.first.size() != aligned.second.size()) {
        throw std::runtime_error(
            QStringLiteral("left and right file should have the same line count after comparison. "
                           "(left: %1 != right: %2")
                .arg(aligned.first.size())
                .arg(aligned.second.size())
                .toStdString());
    }
    left.setAllFileLines(aligned.first, true);
    right.setAllFileLines(aligned.second, true);
    co_return _calculateSections(aligned.first, aligned.second);
}

void oneLineCompare(code_editor::TextManager &left, code_editor::TextManager &right, int index) {
    auto [builtLeft, builtRight] = _oneLinePair(left.line(index), right.line(index));
    left.updateLine(index, builtLeft);
    right.updateLine(index, builtRight);
}

} // namespace compare
