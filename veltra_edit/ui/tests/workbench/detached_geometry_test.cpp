/*
 * Checks the arithmetic behind hovering, moving and resizing a detached window, with plain points
 * and sizes and no widget. Hovering turns a pointer position into grabbed edges, a title bar flag
 * and a cursor. Dragging takes those edges at start(), after which update() rewrites the caller's
 * position and size.
 */
#include "veltra_edit/ui/workbench/detached/detached_geometry.h"

#include <gtest/gtest.h>

using namespace veltra_edit;

namespace {

TEST(DetachedHoverTest, EdgesCornersAndTitleBar) {
    const QSizeF size(400, 300);
    struct Case {
        QPointF at;
        // The flags run left, top, right, bottom: at (395, 5) the top and right ones are set.
        GrabbedEdges edges;
        bool titleBar;
        Qt::CursorShape cursor;
    };
    // The border wins over the title bar: (200, 5) grabs the top edge, (200, 12) the title bar.
    const Case cases[] = {
        {{5, 5}, {true, true, false, false}, false, Qt::SizeFDiagCursor},
        {{395, 295}, {false, false, true, true}, false, Qt::SizeFDiagCursor},
        {{395, 5}, {false, true, true, false}, false, Qt::SizeBDiagCursor},
        {{200, 5}, {false, true, false, false}, false, Qt::SizeVerCursor},
        {{200, 12}, {}, true, Qt::ArrowCursor},
        {{3, 150}, {true, false, false, false}, false, Qt::SizeHorCursor},
        {{200, 150}, {}, false, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        const HoverGrab g = detectEdge(c.at, size);
        EXPECT_EQ(g.edges, c.edges) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(g.titleBar, c.titleBar) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(cursorFor(g.edges), c.cursor) << c.at.x() << "," << c.at.y();
    }
}

TEST(DetachedDragTest, MovesAndResizesByTheGrabbedEdges) {
    // This bounds the window's top-left corner, not its far edges, so a window stopped there keeps
    // its full size.
    const QPointF limit(1150, 850);  // area 1200 x 900 less 50
    struct Case {
        const char *name;
        GrabbedEdges edges;
        QPointF grabAt;  // pointer at the start, window at (100, 100) size 400 x 300
        QPointF dragTo;
        QPointF position;
        QSizeF size;
    };
    // The edge opposite the grabbed one stays put. Dragging the left edge 300 to the right would
    // leave a width of 100; it stops at 200, so the left side lands at 500 - 200 = 300.
    const Case cases[] = {
        {"title bar moves", {}, {300, 110}, {350, 160}, {150, 150}, {400, 300}},
        {"right edge widens", {false, false, true, false}, {498, 200}, {548, 200}, {100, 100}, {450, 300}},
        {"top-left corner", {true, true, false, false}, {102, 102}, {82, 72}, {80, 70}, {420, 330}},
        {"left edge past the minimum keeps the right edge", {true, false, false, false}, {102, 200}, {402, 200},
         {300, 100}, {200, 300}},
        {"top-right corner", {false, true, true, false}, {498, 102}, {518, 92}, {100, 90}, {420, 310}},
        {"moved past the corner stops 50 px inside", {}, {300, 110}, {5000, 5000}, {1150, 850}, {400, 300}},
        {"moved past the origin stops at 0", {}, {300, 110}, {-500, -500}, {0, 0}, {400, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointF position(100, 100);
        QSizeF size(400, 300);
        DetachedDrag drag;
        drag.start(c.grabAt, position, size, c.edges, limit);
        drag.update(c.dragTo, position, size, limit);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(size, c.size);
    }
}

}  // namespace
