/*
 * Shows a long column of equally high rows while building widgets only for those in view.
 * setRows() takes a count and a function that makes one row; _place() works out the visible
 * indices from the scroll position, keeps the widgets it has for them, builds the others and drops
 * those that left. Scrolling, resizing and a new row height also end in _place().
 */
#include "shared_dnc/widgets/lazy_rows.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace shared_dnc {

namespace {

// Later, not at once: a row may be dropped from within its own click.
void drop(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

}  // namespace

LazyRows::LazyRows(int rowHeight, int spacing, QWidget *parent)
    : QAbstractScrollArea(parent), _rowHeight(std::max(1, rowHeight)), _spacing(std::max(0, spacing))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(std::max(10, rowHeight / 2));
}

// No spacing follows the last row: with a pitch of 46 and a spacing of 6, 3 rows take 132 pixels.
int LazyRows::_contentHeight() const { return _count == 0 ? 0 : _count * _pitch() - _spacing; }

QSize LazyRows::sizeHint() const { return {300, std::min(_contentHeight(), 600)}; }

void LazyRows::setRows(int count, Build build)
{
    _count = std::max(0, count);
    _build = std::move(build);
    for (auto &[index, widget] : _live)
        drop(widget.data());
    _live.clear();
    updateGeometry();
    _place();
}

void LazyRows::setRowHeight(int height)
{
    height = std::max(1, height);
    if (height == _rowHeight)
        return;
    _rowHeight = height;
    for (auto &[index, widget] : _live)
        drop(widget.data());
    _live.clear();
    _place();
}

QWidget *LazyRows::row(int index) const
{
    const auto it = _live.find(index);
    return it == _live.end() ? nullptr : it->second.data();
}

std::vector<QWidget *> LazyRows::builtRows() const
{
    std::vector<QWidget *> out;
    for (const auto &[index, widget] : _live)
        if (widget)
            out.push_back(widget.data());
    return out;
}

// Scrolls no further than needed: a row above the view lands at its top, one below at its bottom,
// and a fully visible row moves nothing.
void LazyRows::scrollToRow(int index)
{
    if (index < 0 || index >= _count)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = index * _pitch();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + _rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + _rowHeight - viewport()->height());
}

void LazyRows::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _place();
}

void LazyRows::scrollContentsBy(int, int)
{
    _place();
}

void LazyRows::_place()
{
    const int view = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(std::max(1, view));
    // A shorter range can clamp the value and so call _place() again from within; the offset is
    // therefore read only afterwards.
    bar->setRange(0, std::max(0, _contentHeight() - view));
    const int offset = bar->value();
    const int width = viewport()->width();
    const int first = std::min(_count, offset / _pitch());
    // With a pitch of 46, a view of 200 and an offset of 100, rows 2 to 6 are placed, row 2
    // starting at -8.
    const int last = std::min(_count, (offset + view) / _pitch() + 1);

    std::map<int, QPointer<QWidget>> keep;
    for (int i = first; i < last; ++i) {
        QPointer<QWidget> widget;
        if (const auto found = _live.find(i); found != _live.end() && found->second) {
            widget = found->second;
            _live.erase(found);
        } else if (_build) {
            widget = _build(i, viewport());
            // A row that was not built is not kept either, so the next placing asks for it again.
            if (!widget)
                continue;
            if (widget->parent() != viewport())
                widget->setParent(viewport());
            // Needed because a child added to a visible parent, or given a new one, stays hidden
            // until shown.
            widget->show();
        }
        if (!widget)
            continue;
        widget->setGeometry(0, i * _pitch() - offset, width, _rowHeight);
        keep[i] = widget;
    }
    // Rows that left the view.
    for (auto &[index, widget] : _live)
        drop(widget.data());
    _live = std::move(keep);
}

}  // namespace shared_dnc
