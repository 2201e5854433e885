/*
 * Arranges items in lines from left to right, starts a new line when the next item no longer fits,
 * and widens the items so that each line fills the available width. A single routine does both
 * measuring and placing, so the height reported for a width matches what setGeometry later
 * produces. Empty items, such as hidden widgets, take neither space nor gaps.
 */
#include "veltraui/dialogs/wrap_layout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace veltraui {

namespace {
// Takes the larger value per dimension: a hint of 80x20 with a minimum of 100x10 gives 100x20.
QSize _itemSize(const QLayoutItem *item) { return item->sizeHint().expandedTo(item->minimumSize()); }
}  // namespace

WrapLayout::WrapLayout(int horizontal, int vertical, QWidget *parent)
    : QLayout(parent), _horizontal(horizontal), _vertical(vertical) {}

// QLayout leaves its items to the subclass, so they are deleted here until takeAt returns null.
WrapLayout::~WrapLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem *item) { _items.append(item); }

// Ownership of the item passes to the caller. Qt's own loops rely on null for an index out of
// range.
QLayoutItem *WrapLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

// The rectangle's height can be zero, as _layout reads just its position and width.
int WrapLayout::heightForWidth(int width) const { return _layout(QRect(0, 0, width, 0), false).first; }

int WrapLayout::lineCount(int width) const { return _layout(QRect(0, 0, width, 0), false).second; }

// The preferred size is that of all shown items side by side on one line.
QSize WrapLayout::sizeHint() const {
    int w = 0, h = 0, shown = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        const QSize s = _itemSize(item);
        w += s.width();
        h = std::max(h, s.height());
        ++shown;
    }
    // Three shown items have two gaps; the max keeps an empty layout from getting a negative one.
    w += std::max(0, shown - 1) * _horizontal;
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

// Large enough for the widest and the tallest minimum, since in the narrowest case an item stands
// alone on its line.
QSize WrapLayout::minimumSize() const {
    QSize s;
    for (const QLayoutItem *item : _items)
        if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    _layout(rect, true);
}

// Returns the total height including margins, and the number of lines. Item geometry is changed
// only when apply is set.
std::pair<int, int> WrapLayout::_layout(const QRect &rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int available = std::max(1, area.width());

    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    std::vector<std::vector<Placed>> lines;
    int used = 0;  // width taken on the current line
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        QSize s = _itemSize(item);
        s.setWidth(std::min(s.width(), available));
        // With 200 available and a gap of 10, widths 90 and 100 fit exactly (90 + 10 + 100); a
        // following 50 would need 260 and opens a new line.
        if (lines.empty() || (used + _horizontal + s.width() > available && !lines.back().empty())) {
            lines.emplace_back();
            used = s.width();
        } else {
            used += _horizontal + s.width();
        }
        lines.back().push_back({item, s});
    }

    int y = area.top();
    for (size_t l = 0; l < lines.size(); ++l) {
        const auto &line = lines[l];
        int taken = 0, height = 0;
        for (const Placed &p : line) {
            taken += p.size.width();
            height = std::max(height, p.size.height());
        }
        taken += int(line.size() - 1) * _horizontal;
        const int spare = std::max(0, available - taken);
        if (apply) {
            int x = area.left();
            for (size_t i = 0; i < line.size(); ++i) {
                // The remainder of the equal shares goes to the last item, so
                // the line ends exactly at the right edge.
                int extra = spare / int(line.size());
                // A spare of 20 among three items is shared out as 6, 6 and 8.
                if (i + 1 == line.size()) extra = spare - extra * int(line.size() - 1);
                const int w = line[i].size.width() + extra;
                line[i].item->setGeometry(QRect(x, y, w, height));
                x += w + _horizontal;
            }
        }
        y += height;
        // The gap belongs between lines, so none follows the last one.
        if (l + 1 < lines.size()) y += _vertical;
    }
    return {y - area.top() + m.top() + m.bottom(), int(lines.size())};
}

}  // namespace veltraui
