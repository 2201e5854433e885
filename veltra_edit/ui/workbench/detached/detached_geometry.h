#pragma once

// The arithmetic of a detached tab window: which edges the pointer holds,
// the resize cursor they show, and how a drag moves or resizes the window
// (logical pixels, window positions relative to the editor area).

#include <QPointF>
#include <QSizeF>
#include <Qt>

namespace veltra_edit {

struct GrabbedEdges {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
    bool operator==(const GrabbedEdges &) const = default;
};

// Edges within 8 px of the pointer; the title bar is the top 25 px away
// from every edge.
struct HoverGrab {
    GrabbedEdges edges;
    bool titleBar = false;
    bool listenDrag() const { return edges.any() || titleBar; }
};
HoverGrab detectEdge(QPointF pointer, QSizeF size);

Qt::CursorShape cursorFor(const GrabbedEdges &edges);

constexpr double kDetachedMinWidth = 200;
constexpr double kDetachedMinHeight = 150;

// One drag of a detached window, from its start to the next start.
class DetachedDrag {
public:
    // `limit` is the largest allowed top-left corner.
    void start(QPointF pointer, QPointF position, QSizeF size, GrabbedEdges edges, QPointF limit);
    // Moves or resizes from the start; the size never goes below 200 x 150
    // and the top-left corner stays within (0, 0)..limit.
    void update(QPointF pointer, QPointF &position, QSizeF &size, QPointF limit) const;

private:
    QPointF _grabOffset;
    QPointF _origin;
    GrabbedEdges _edges;
    QSizeF _sizeAtStart;
};

}  // namespace veltra_edit
