#include "compare/src/compare/file_compare.h"

namespace compare {

using code_editor::LineDecoration;
using code_editor::LineDecorationType;

namespace {

FileLine _takeOpenLine(QList<FileLine> &lines) {
    if (lines.isEmpty()) {
        return FileLine();
    }
    return lines.takeLast();
}

void _addDecoration(FileLine &line, Argb color, int start, int end) {
    QList<LineDecoration> decorations = line.decorations();
    decorations.append(LineDecoration{LineDecorationType::background, color, start, end});
    line.setDecorations(std::move(decorations));
}

// One insertion (own = right list) or deletion (own = left list).
void _syncEdit(QList<FileLine> &own, QList<FileLine> &other, const QStringList &parts, bool last,
               Argb lineColor, Argb charColor) {
    if (own.isEmpty()) {
        other.append(FileLine());
    }

    FileLine open = _takeOpenLine(own);
    open.setHighlight(lineColor);
    const QString &first = parts.first();
    if (!first.isEmpty()) {
        const int former = open.length();
        open.setContent(open.content() + first);
        _addDecoration(open, charColor, former, former + int(first.size()) - 1);
    }
    own.append(std::move(open));

    qsizetype further = parts.size() - 1;
    bool endsWithLineBreak = false;
    if (further >= 1 && parts.last().isEmpty() && !last) {
        --further;
        endsWithLineBreak = true;
    }
    for (qsizetype i = 1; i <= further; ++i) {
        FileLine line(parts[i], std::nullopt, lineColor);
        // A whole line inside the block is marked up to one past its end.
        _addDecoration(line, charColor, 0, line.length());
        own.append(std::move(line));
    }
    _addEmptyLines(other, int(further) + (endsWithLineBreak ? 1 : 0), !last);
    if (endsWithLineBreak) {
        // The block's last line break opens a line that keeps the block's
        // highlight for whatever text continues it.
        own.append(FileLine(QString(), std::nullopt, lineColor));
    }
}

} // namespace

void _addEmptyLines(QList<FileLine> &lines, int count, bool keepOpenLineLast) {
    if (count <= 0) {
        return;
    }
    if (keepOpenLineLast && !lines.isEmpty()) {
        FileLine open = lines.takeLast();
        for (int i = 0; i < count; ++i) {
            lines.append(FileLine::nullLine());
        }
        lines.append(std::move(open));
        return;
    }
    for (int i = 0; i < count; ++i) {
        lines.append(FileLine::nullLine());
    }
}

AlignedLines _syncCompare(const DiffList &diffs) {
    QList<FileLine> left;
    QList<FileLine> right;
    for (size_t index = 0; index < diffs.size(); ++index) {
        const Diff &diff = diffs[index];
        const bool last = index + 1 == diffs.size();
        const QStringList parts = diff.text.split(u'\n');
        switch (diff.operation) {
        case Operation::equal: {
            for (QList<FileLine> *list : {&right, &left}) {
                FileLine open = _takeOpenLine(*list);
                open.setContent(open.content() + parts.first());
                list->append(std::move(open));
            }
            for (qsizetype i = 1; i < parts.size(); ++i) {
                right.append(FileLine(parts[i]));
                left.append(FileLine(parts[i]));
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

QList<Section> _calculateSections(const QList<FileLine> &left, const QList<FileLine> &right) {
    QList<Section> sections;
    const int n = int(left.size());
    bool open = false;
    Section current;
    for (int i = 0; i < n; ++i) {
        const bool difference = left[i].highlight().has_value()
            || (i < right.size() && right[i].highlight().has_value());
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

} // namespace compare
