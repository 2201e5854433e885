#include "veltra_edit/features/simulation/drawing.h"

#include "veltra_edit/features/simulation/parallel.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace veltra_edit::simulation {

namespace {

QPen _pen(QRgb color, double width, Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPen pen{QColor::fromRgba(color), width};
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(join);
    return pen;
}

bool _kindShown(const DrawSettings &s, MoveKind kind) {
    return kind == MoveKind::rapid ? s.filter(Tovel2FilterType::fast) : s.filter(Tovel2FilterType::mill);
}

// Strokes the pieces of `vertices[first, last)` for which `keep` holds, as
// polylines; a piece whose both ends lie beyond the same side of `clip`
// breaks the polyline, so a zoomed-in view does not stroke what it cannot
// show.
// The picture a painter paints into, read back while it paints: `rows` of
// the screen starting at `top`.
struct _Canvas {
    const QImage *image = nullptr;
    int top = 0;
};

// Whether a (premultiplied) pixel shows mostly `color`: at least half
// covered, and in that colour (within the rounding of the premultiplying).
bool _mostlyOf(QRgb pixel, QRgb color) {
    if (qAlpha(pixel) < 128) return false;
    const QRgb plain = qUnpremultiply(pixel);
    return std::abs(qRed(plain) - qRed(color)) <= 6 && std::abs(qGreen(plain) - qGreen(color)) <= 6 &&
           std::abs(qBlue(plain) - qBlue(color)) <= 6;
}

// Whether the piece a-b (screen pixels) of a 2-pixel stroke in `color`
// would add nothing the eye sees to `canvas`: every pixel along its middle
// already shows mostly that colour and every pixel its edge reaches is
// already painted. Pixels outside the canvas cannot be read, so a piece
// that reaches them is never found drawn.
bool _alreadyPainted(const _Canvas &canvas, QPointF a, QPointF b, QRgb color) {
    // Long pieces are few and cheap to stroke, and costly to look at.
    if (std::abs(b.x() - a.x()) > 8 || std::abs(b.y() - a.y()) > 8) return false;
    const QImage &image = *canvas.image;
    // The pixels whose centres lie within 1.71 of the piece.
    constexpr double reach = 1.71;
    const int x0 = int(std::floor(std::min(a.x(), b.x()) - reach + 0.5));
    const int x1 = int(std::ceil(std::max(a.x(), b.x()) + reach - 0.5));
    const int y0 = int(std::floor(std::min(a.y(), b.y()) - reach + 0.5));
    const int y1 = int(std::ceil(std::max(a.y(), b.y()) + reach - 0.5));
    if (x0 < 0 || x1 > image.width() || y0 < canvas.top || y1 > canvas.top + image.height()) return false;
    // Most pieces that are not drawn over are told by their middle pixel.
    const QPointF middle = (a + b) / 2;
    if (!_mostlyOf(image.pixel(int(middle.x()), int(middle.y()) - canvas.top), color)) return false;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    const double inverse = length2 > 0 ? 1 / length2 : 0;
    // The squared distance of a point from the piece.
    auto distance2 = [&](double qx, double qy) {
        const double px = qx - a.x(), py = qy - a.y();
        const double t = std::clamp((px * dx + py * dy) * inverse, 0.0, 1.0);
        const double ex = px - t * dx, ey = py - t * dy;
        return ex * ex + ey * ey;
    };
    // Whether some point of the pixel at (x, y) lies within the pen's half
    // width (1) of the piece: the nearest points of a segment and a square
    // include a corner of the one or an end of the other.
    auto reached = [&](int x, int y) {
        for (const auto &[cx, cy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
            if (distance2(x + cx, y + cy) < 1) return true;
        for (const QPointF &q : {a, b}) {
            const double ox = std::max({x - q.x(), 0.0, q.x() - (x + 1)});
            const double oy = std::max({y - q.y(), 0.0, q.y() - (y + 1)});
            if (ox * ox + oy * oy < 1) return true;
        }
        return false;
    };
    for (int y = y0; y < y1; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y - canvas.top));
        for (int x = x0; x < x1; ++x) {
            const double d2 = distance2(x + 0.5, y + 0.5);
            // No point of a pixel whose centre lies further than
            // 1 + 1/sqrt(2) from the piece is within the pen's reach.
            if (d2 > reach * reach) continue;
            if (d2 <= 0.6 * 0.6) {
                if (!_mostlyOf(row[x], color)) return false;
            } else if (qAlpha(row[x]) == 0 && reached(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// With a `canvas`, a piece that would add nothing to what the canvas
// already shows is left out (see _alreadyPainted): a CAM program passes
// over the same rings level after level, and at a fitting zoom most of its
// million moves lie on pixels drawn before, whose stroking was nearly all of
// a picture's time. The polylines are then painted every 128 vertices, so
// that the pixels of a pass are there when the next pass comes.
template <class Keep, class Color>
void _stroke(QPainter &painter, const std::vector<PathVertex> &vertices, size_t first, size_t last,
             const ViewTransform &view, const QRectF &clip, double width, Keep keep, Color color,
             Qt::PenJoinStyle join = Qt::RoundJoin, const _Canvas &canvas = {}) {
    QPolygonF run;
    QRgb runColor = 0;
    auto flush = [&] {
        if (run.size() >= 2) {
            painter.setPen(_pen(runColor, width, join));
            painter.drawPolyline(run);
        }
        run.clear();
    };
    auto outcode = [&clip](QPointF p) {
        return (p.x() < clip.left() ? 1 : 0) | (p.x() > clip.right() ? 2 : 0) | (p.y() < clip.top() ? 4 : 0) |
               (p.y() > clip.bottom() ? 8 : 0);
    };
    QPointF previous;
    int previousCode = 0;
    if (first > 0) {
        previous = view.toScreen(QPointF(vertices[first - 1].x, vertices[first - 1].y));
        previousCode = outcode(previous);
    }
    for (size_t i = first; i < last; ++i) {
        const PathVertex &v = vertices[i];
        const QPointF p = view.toScreen(QPointF(v.x, v.y));
        const int code = outcode(p);
        bool drawn = v.penDown && i > 0 && keep(v) && !(code & previousCode);
        const QRgb c = drawn ? color(v) : 0;
        if (drawn && canvas.image) {
            // By vertex index, not by run length, so that every band paints
            // its polylines at the same vertices.
            if ((i & 127) == 0 && run.size() >= 2) {
                const QPointF end = run.back();
                flush();
                run << end;
            }
            drawn = !_alreadyPainted(canvas, previous, p, c);
        }
        if (drawn) {
            if (!run.isEmpty() && c != runColor) flush();
            if (run.isEmpty()) {
                runColor = c;
                run << previous;
            }
            run << p;
        } else {
            flush();
        }
        previous = p;
        previousCode = code;
    }
    flush();
}

void _axis(QPainter &painter, const ViewTransform &view) {
    painter.setPen(_pen(colors::axis, 2));
    auto line = [&](double x0, double y0, double x1, double y1) {
        painter.drawLine(view.toScreen(QPointF(x0, y0)), view.toScreen(QPointF(x1, y1)));
    };
    // Ticks every millimetre from zoom 2, every 5 mm from 1, else every 10.
    const double zoom = view.zoom;
    for (int i = 0; i < 100; ++i) {
        double h = 0;
        if (zoom >= 2) h = i % 5 == 0 ? 0.2 : 0.1;
        else if (zoom >= 1) h = i % 5 == 0 ? 0.5 : 0;
        else h = i % 10 == 0 ? 1.0 : 0;
        if (h == 0) continue;
        const double d = i;
        line(d, -h, d, h);
        line(-h, d, h, d);
        line(-d, -h, -d, h);
        line(-h, -d, h, -d);
    }
    line(0, -1000, 0, 1000);
    line(-1000, 0, 1000, 0);
}

// Half a pixel: the simplified path stays within the stroke.
double _detail(const ViewTransform &view) { return 0.5 / view.pixelsPerMm(); }

// Fewer vertices than this stroke faster on one thread than the bands start.
constexpr size_t _bandedVertices = 50000;

// The path layer into the `area` of the painter's device (screen pixels),
// with the pieces beyond it left out.
void _paintPath(QPainter &painter, const DrawSettings &s, const QRectF &area, const _Canvas &canvas = {}) {
    if (!s.path || s.path->empty() || s.onlySelection) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto &vertices = s.path->levelOfDetail(_detail(s.view));
    const QRectF clip = area.adjusted(-4, -4, 4, 4);
    _stroke(
        painter, vertices, 0, vertices.size(), s.view, clip, 2,
        [&s](const PathVertex &v) { return _kindShown(s, v.kind); },
        [](const PathVertex &v) { return v.kind == MoveKind::rapid ? colors::rapid : colors::feed; },
        // A round join costs an ellipse per vertex, and at two pixels wide
        // nobody sees the difference: bevels halve the time of a million
        // vertices.
        Qt::BevelJoin, canvas);
}

}  // namespace

namespace Drawing {

void paintPath(QPainter &painter, const DrawSettings &s, QSize size) {
    _paintPath(painter, s, QRectF(QPointF(0, 0), QSizeF(size)));
}

QImage renderPath(const DrawSettings &settings, QSize size, int bands) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (bands <= 0) {
        const bool shown = settings.path && !settings.path->empty() && !settings.onlySelection;
        const size_t vertices = shown ? settings.path->levelOfDetail(_detail(settings.view)).size() : 0;
        bands = vertices < _bandedVertices ? 1 : parallelParts();
    }
    bands = std::min(bands, image.height());
    // Stroking is the cost of a large path. Each band of rows gets a painter
    // of its own over its rows of the one image, and strokes only what
    // reaches its rows; the bands meet exactly, so nothing is painted twice.
    const int rows = (image.height() + bands - 1) / bands;
    // Taken once here: bits() detaches, which writes to the image.
    uchar *const bits = image.bits();
    runParts(bands, [&](int band) {
        const int top = band * rows;
        const int height = std::min(rows, image.height() - top);
        if (height <= 0) return;
        QImage part(bits + qsizetype(top) * image.bytesPerLine(), image.width(), height, image.bytesPerLine(),
                    image.format());
        QPainter painter(&part);
        painter.translate(0, -top);
        _paintPath(painter, settings, QRectF(0, top, image.width(), height), _Canvas{&part, top});
    });
    return image;
}

void paintLive(QPainter &painter, const DrawSettings &s, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (s.filter(Tovel2FilterType::axis)) _axis(painter, s.view);
    if (s.filter(Tovel2FilterType::boundaryBox) && s.box) {
        painter.setPen(_pen(colors::box, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(s.view.toScreen(s.box->topLeft()), s.view.toScreen(s.box->bottomRight())).normalized());
    }
    if (!s.path || s.path->empty()) return;
    const auto &vertices = s.path->vertices();
    const QRectF clip = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-4, -4, 4, 4);
    const Tovel2Range range = s.activeRange;
    const bool highlights = s.highlights();
    auto inRange = [&](int line) { return highlights && line >= range.start && line <= range.end; };

    if (highlights) {
        auto [first, last] = s.path->lineSlice(range.start, range.end);
        _stroke(
            painter, vertices, first, last, s.view, clip, 4, [](const PathVertex &) { return true; },
            [](const PathVertex &) { return colors::highlighted; });
    }
    auto paintLines = [&](const std::vector<int> &lines, QRgb color) {
        for (int line : lines) {
            auto [first, last] = s.path->lineSlice(line, line);
            _stroke(
                painter, vertices, first, last, s.view, clip, inRange(line) ? 4 : 2,
                [](const PathVertex &) { return true; }, [color](const PathVertex &) { return color; });
        }
    };
    if (s.selectedHits) paintLines(*s.selectedHits, colors::selected);
    if (s.hoveredHits) paintLines(*s.hoveredHits, colors::hovered);

    if (s.tool) {
        const QPointF c = s.view.toScreen(*s.tool);
        painter.setPen(_pen(colors::tool, 2));
        painter.setBrush(QColor::fromRgba(0x40E81123));
        if (s.turning) {
            // A lathe insert: a diamond with its tip on the point.
            QPolygonF insert;
            insert << c << c + QPointF(8, -14) << c + QPointF(22, -14) << c + QPointF(14, 0);
            painter.drawPolygon(insert);
        } else {
            const double r = std::max(6.0, s.toolDiameter.value_or(0) / 2 * s.view.pixelsPerMm());
            painter.drawEllipse(c, r, r);
            painter.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
            painter.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
        }
        painter.setBrush(Qt::NoBrush);
    }
}

}  // namespace Drawing

}  // namespace veltra_edit::simulation
