#pragma once

// The drawing of the tool path: the transform from model millimetres to
// screen pixels (10 pixels per millimetre at zoom 1), the colours, and the
// painting of the layers the simulation view stacks:
//
//  - the path layer, everything the cursor does not change: the moves the
//    filters keep, from the path's level of detail for the zoom (a million
//    moves at a fitting zoom become about as many points as the view has
//    pixels). The view renders it into an image and, between renders, only
//    moves and scales that image, so a frame never walks the whole path;
//  - the live layer, drawn every frame and small: axes with their ticks,
//    the bounding box, the active line range, hovered and selected moves,
//    and the tool at the cursor.
//
// Stateless; every call takes a DrawSettings value. Painting into an image
// may run on a worker (the path is shared read-only).

#include "veltra_edit/features/simulation/tool_path.h"
#include "veltra_edit/features/simulation/tovel2_types.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::simulation {

namespace colors {
constexpr QRgb axis = 0xFF323130;
constexpr QRgb rapid = 0xFF6AAD6A;
constexpr QRgb feed = 0xFF094C09;
constexpr QRgb highlighted = 0xFF744DA9;
constexpr QRgb hovered = 0xFFFFEB3B;
constexpr QRgb selected = 0xFFFBC02D;
constexpr QRgb box = 0xFFA890C9;
constexpr QRgb tool = 0xFFE81123;
}  // namespace colors

struct ViewTransform {
    QPointF offset;  // screen position of the model origin
    double zoom = 1;
    bool invertX = false;
    bool invertY = false;

    double pixelsPerMm() const { return 10 * zoom; }
    QPointF toScreen(QPointF model) const {
        const double k = pixelsPerMm();
        return {offset.x() + (invertX ? -k : k) * model.x(), offset.y() - (invertY ? -k : k) * model.y()};
    }
    QPointF toModel(QPointF screen) const {
        const double k = pixelsPerMm();
        return {(invertX ? -1 : 1) * (screen.x() - offset.x()) / k, -(invertY ? -1 : 1) * (screen.y() - offset.y()) / k};
    }
    friend bool operator==(const ViewTransform &, const ViewTransform &) = default;
};

struct DrawSettings {
    ViewTransform view;
    std::shared_ptr<const ToolPath> path;
    FilterMap filters;
    bool onlySelection = false;
    Tovel2Range activeRange;
    std::optional<std::vector<int>> hoveredHits;
    std::optional<std::vector<int>> selectedHits;
    std::optional<QRectF> box;  // mm, in the drawn plane
    std::optional<QPointF> tool;  // where the tool stands, mm
    std::optional<double> toolDiameter;
    bool turning = false;

    bool filter(Tovel2FilterType type) const {
        auto it = filters.find(type);
        return it != filters.end() && it->second;
    }
    // The active range is drawn highlighted.
    bool highlights() const { return filter(Tovel2FilterType::selection) || onlySelection; }
};

namespace Drawing {

// The path layer into `painter`, clipped to a `size` area.
void paintPath(QPainter &painter, const DrawSettings &settings, QSize size);
// The same into a new transparent image of `size`. A large path is drawn
// in `bands` of rows side by side (0: as many as the cores and the path
// make worth it).
QImage renderPath(const DrawSettings &settings, QSize size, int bands = 0);
// Axes and ticks, the box, the highlighted range, the hovered and selected
// moves, and the tool.
void paintLive(QPainter &painter, const DrawSettings &settings, QSize size);

}  // namespace Drawing

}  // namespace veltra_edit::simulation
