/*
 * Turns plain points and sizes into hover grabs, cursor shapes and new window geometry, without
 * touching a widget. The edges found under the pointer select the cursor and are later passed to a
 * drag. A drag freezes its pointer, size and edges in start(), so update() must follow a start().
 * Each update() measures from that frozen state, so steps don't accumulate.
 */
#include "veltra_edit/ui/workbench/detached/detached_geometry.h"

#include <algorithm>

namespace veltra_edit {

HoverGrab detectEdge(QPointF p, QSizeF s) {
    HoverGrab g;
    // The comparisons are strict: in a 300 px wide window x = 292 is still inside, while 293 grabs
    // the right edge.
    g.edges.left = p.x() < 8;
    g.edges.top = p.y() < 8;
    g.edges.right = p.x() > s.width() - 8;
    g.edges.bottom = p.y() > s.height() - 8;
    g.titleBar = !g.edges.any() && p.y() < 25;
    return g;
}

Qt::CursorShape cursorFor(const GrabbedEdges &e) {
    // Corners come first because a corner also passes the single-edge tests below.
    if ((e.top && e.left) || (e.bottom && e.right)) return Qt::SizeFDiagCursor;
    if ((e.top && e.right) || (e.bottom && e.left)) return Qt::SizeBDiagCursor;
    if (e.left || e.right) return Qt::SizeHorCursor;
    if (e.top || e.bottom) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

namespace {
QPointF _clampPoint(QPointF p, QPointF limit) {
    // A window larger than its area can give a negative limit; raising it to 0 keeps std::clamp's
    // bounds in order, as it requires.
    return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, limit.x())), std::clamp(p.y(), 0.0, std::max(0.0, limit.y())));
}
}  // namespace

void DetachedDrag::start(QPointF pointer, QPointF position, QSizeF size, GrabbedEdges edges, QPointF limit) {
    _edges = edges;
    _sizeAtStart = size;
    _origin = pointer;
    // Measured from the clamped corner: position 500 with limit 400 and pointer 510 stores 110, so
    // the unmoved pointer gives 400 again.
    _grabOffset = pointer - _clampPoint(position, limit);
}

void DetachedDrag::update(QPointF pointer, QPointF &position, QSizeF &size, QPointF limit) const {
    const QPointF d = pointer - _origin;
    const QPointF p = pointer - _grabOffset;
    // The left and top edges move the corner; a size raised to the minimum
    // moves it back so that the opposite edges stay put.
    auto negSize = [&] {
        // Example for the left edge: start width 300, pointer 150 px to the right. The corner has
        // moved by 150 and w is 150, so the corner goes back 50 and the right edge stays at its
        // place.
        const double w = _edges.left ? _sizeAtStart.width() - d.x() : size.width();
        const double h = _edges.top ? _sizeAtStart.height() - d.y() : size.height();
        size = QSizeF(w, h);
        if (w < kDetachedMinWidth) position.rx() -= kDetachedMinWidth - w;
        if (h < kDetachedMinHeight) position.ry() -= kDetachedMinHeight - h;
    };
    auto addSize = [&] {
        const double w = _edges.right ? _sizeAtStart.width() + d.x() : size.width();
        const double h = _edges.bottom ? _sizeAtStart.height() + d.y() : size.height();
        size = QSizeF(w, h);
    };
    const GrabbedEdges &e = _edges;
    if (e.top && e.left) {
        position = p;
        negSize();
    } else if (e.top && e.right) {
        position = QPointF(position.x(), p.y());
        negSize();
        // Takes over the height negSize() just stored and replaces the width.
        addSize();
    } else if (e.bottom && e.left) {
        position = QPointF(p.x(), position.y());
        negSize();
        addSize();
    } else if (e.top) {
        position = QPointF(position.x(), p.y());
        negSize();
    } else if (e.left) {
        position = QPointF(p.x(), position.y());
        negSize();
    } else if (e.bottom || e.right) {
        addSize();
    } else {
        position = p;
    }
    position = _clampPoint(position, limit);
    // Raised last, since negSize() needs the raw size to compute its shift.
    size = QSizeF(std::max(size.width(), kDetachedMinWidth), std::max(size.height(), kDetachedMinHeight));
}

}  // namespace veltra_edit
