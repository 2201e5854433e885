/*
 * Turns the interpreter's positional instructions into a flat list of 2D vertices and answers
 * drawing and picking queries on that list. ToolPath::build cuts a whole program into shares,
 * while ToolPathBuilder takes slices as they arrive; both flatten with _buildPiece and merge with
 * _join, so the rules for lifted vertices and the skipped first move have to agree between those
 * two functions. The queries read the finished vertices, and only levelOfDetail writes afterwards,
 * to a cache behind a mutex. lineSlice needs the vertices in line order, so pieces must be joined
 * in program order.
 */
#include "veltra_edit/features/simulation/tool_path.h"

#include "gcode/exceptions.h"
#include "gcode/milling_machine.h"
#include "gcode/turning_machine.h"
#include "veltra_edit/features/simulation/parallel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace veltra_edit::simulation {

namespace {

// Sets the chord count together with the two limits below. On a 10 mm radius the tolerance allows
// 2 * acos(1 - 0.0005), about 0.063 rad a chord, so a full circle takes 100 chords. Under a radius
// of about 1.3 mm the 10 degree limit is the smaller step and decides instead.
constexpr double _chordTolerance = 0.005;        // mm
constexpr double _maxChordAngle = std::numbers::pi / 18;
constexpr int _maxArcChords = 256;
constexpr double _finestLevel = 0.001;           // mm

}  // namespace

// Instructions that are not positional give a null pointer here and count as not rapid.
bool isRapid(const ::gcode::Instruction &instruction) {
    const ::gcode::PositionalInstruction *move = instruction.asPositional();
    return move && move->rapid();
}

// Projects p on the segment and clamps the foot to its ends. For a = (0,0), b = (10,0), p = (13,4)
// the projection is 130 / 10 = 13, clamped to 10, so the distance is measured from (10,0) and is
// 5.
double distancePointToLine(QPointF p, QPointF a, QPointF b) {
    const QPointF v = b - a;
    const double length = std::hypot(v.x(), v.y());
    // A segment without length has no direction to divide by.
    if (length == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double k = std::clamp(QPointF::dotProduct(p - a, v) / length, 0.0, length);
    const QPointF q = a + v / length * k;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Walks the instructions once, with `pen` as the last point written. A move that starts exactly
// there adds only its end points; otherwise a lifted vertex goes first. As `pen` starts empty, the
// first vertex of a piece that has any is lifted, which _join relies on.
ToolPath::_Piece ToolPath::_buildPiece(std::span<const ::gcode::Instruction *const> instructions, size_t skipped,
                                      Plane plane, const std::stop_token &stop) {
    _Piece piece;
    auto project = [plane](double x, double y, double z) -> QPointF {
        switch (plane) {
        case Plane::xy: return {x, y};
        case Plane::zx: return {z, x};
        case Plane::yz: return {y, z};
        }
        return {x, y};
    };
    auto &out = piece.vertices;
    // Room for one vertex per instruction; arcs and lifted starts may grow it further.
    out.reserve(instructions.size() + 16);
    std::optional<QPointF> pen;
    auto push = [&](QPointF p, int line, MoveKind kind, bool down) {
        const double x = p.x(), y = p.y();
        // The first vertex seeds the extent, so that the zeros of a new piece do not pull it
        // towards the origin.
        if (out.empty()) {
            piece.minX = piece.maxX = x;
            piece.minY = piece.maxY = y;
        } else {
            piece.minX = std::min(piece.minX, x);
            piece.maxX = std::max(piece.maxX, x);
            piece.minY = std::min(piece.minY, y);
            piece.maxY = std::max(piece.maxY, y);
        }
        out.push_back(PathVertex{float(x), float(y), line, kind, down});
        // Kept at float precision like the stored vertex. Against the unrounded doubles the tests
        // below would find a gap between moves that do join, and add needless lifted vertices.
        pen = QPointF(float(x), float(y));
    };
    // Chords for a sweep on a circle of radius r: none strays from the
    // circle by more than the tolerance, and at least two.
    const auto chords = [](double r, double sweep) {
        double step = _maxChordAngle;
        // The radius test keeps the argument of acos between 0 and 1; a radius under half the
        // tolerance would push it below -1 and give NaN.
        if (std::abs(r) > _chordTolerance) step = std::min(step, 2 * std::acos(1 - _chordTolerance / std::abs(r)));
        return std::clamp(int(std::ceil(sweep / step)), 2, _maxArcChords);
    };
    for (size_t i = 0; i < instructions.size(); ++i) {
        // Tested on the first instruction and then every 4096, so a piece started after a
        // cancellation throws before doing any work.
        if ((i & 4095) == 0 && stop.stop_requested()) throw ::gcode::RunCancelled();
        // Leaves `pen` untouched, so the next move opens with a lifted vertex at its own start.
        if (i == skipped) continue;
        const ::gcode::Instruction &instruction = *instructions[i];
        const ::gcode::PositionalInstruction *move = instruction.asPositional();
        if (!move) continue;
        const int line = instruction.info().line;
        ::gcode::Vec3 from = move->from();
        const ::gcode::Vec3 to = move->to();
        const MoveKind ownKind = instruction.asArc() ? MoveKind::arc : move->rapid() ? MoveKind::rapid : MoveKind::feed;
        // Under cutter compensation a move may first turn round a corner or
        // reach its offset path: that piece is drawn as part of the move.
        if (const std::optional<::gcode::MoveLead> lead = move->lead()) {
            // A lead is drawn in X and Y at the height of the move's start; Z changes only in the
            // move proper.
            const QPointF a = project(from.x, from.y, from.z);
            if (!pen || pen->x() != float(a.x()) || pen->y() != float(a.y())) push(a, line, ownKind, false);
            if (lead->arc) {
                const double a0 = std::atan2(double(from.y) - lead->center.y, double(from.x) - lead->center.x);
                const double r = lead->radius;
                const bool clockwise = lead->direction == ::gcode::ArcDirection::clockwise;
                const int n = chords(r, lead->sweep);
                // Stops before the last chord, because the push after the loop writes the given
                // end point itself and so serves straight leads too.
                for (int k = 1; k < n; ++k) {
                    const double an = clockwise ? a0 - lead->sweep * k / n : a0 + lead->sweep * k / n;
                    push(project(lead->center.x + r * std::cos(an), lead->center.y + r * std::sin(an), from.z), line,
                         ownKind, true);
                }
            }
            push(project(lead->end.x, lead->end.y, from.z), line, ownKind, true);
            // The move proper now starts where the lead ended. That is also where the pen is, so a
            // straight move adds no lifted vertex.
            from = ::gcode::Vec3(lead->end.x, lead->end.y, from.z);
        }
        if (const ::gcode::ArcInstruction *arc = instruction.asArc()) {
            // Flattened in the arc's own plane, the third axis (Z on the
            // mill, Y on the lathe) running linearly along it.
            const ::gcode::ArcPlane arcPlane = arc->plane();
            const bool zx = arcPlane == ::gcode::ArcPlane::zx;
            // Puts a point given in arc axes back into X, Y, Z order before projecting. In ZX the
            // first arc axis is Z and the second X, hence (v, across, h).
            auto inSpace = [&](double h, double v, double across) {
                return zx ? project(v, across, h) : project(h, v, across);
            };
            const ::gcode::Vec2 c = arc->center();
            const double r = arc->radius();
            const ::gcode::Vec2 s = ::gcode::inArcPlane(arcPlane, from);
            const double a0 = std::atan2(double(s.y) - c.y, double(s.x) - c.x);
            const bool clockwise = arc->direction() == ::gcode::ArcDirection::clockwise;
            const double sweep = arc->sweep();
            // Must come before chords(), where converting a non-finite count to int would be
            // undefined. Nothing is pushed for the arc itself, and the pen stays where it was.
            if (sweep == 0 || !std::isfinite(sweep) || !std::isfinite(r)) continue;
            const double across0 = zx ? from.y : from.z;
            const double across1 = zx ? to.y : to.z;
            const int n = chords(r, sweep);
            // Computed from centre, radius and angle rather than copied from the move's start. If
            // the two differ even in the last float digit, the arc opens with a lifted vertex of
            // its own.
            const QPointF start = inSpace(c.x + r * std::cos(a0), c.y + r * std::sin(a0), across0);
            if (!pen || pen->x() != float(start.x()) || pen->y() != float(start.y()))
                push(start, line, MoveKind::arc, false);
            // Runs up to and including n, so the last vertex lies at the full sweep and at the end
            // value of the third axis. The sweep carries no sign; the direction decides whether it
            // is added or subtracted.
            for (int k = 1; k <= n; ++k) {
                const double a = clockwise ? a0 - sweep * k / n : a0 + sweep * k / n;
                const double across = across0 + (across1 - across0) * k / n;
                push(inSpace(c.x + r * std::cos(a), c.y + r * std::sin(a), across), line, MoveKind::arc, true);
            }
            continue;
        }
        const QPointF a = project(from.x, from.y, from.z);
        if (!pen || pen->x() != float(a.x()) || pen->y() != float(a.y())) push(a, line, ownKind, false);
        push(project(to.x, to.y, to.z), line, ownKind, true);
    }
    return piece;
}

namespace {

// Below this many instructions (or vertices) one thread does the work
// faster than several start.
constexpr size_t _partedWork = 65536;

}  // namespace

std::shared_ptr<const ToolPath> ToolPath::build(const ::gcode::ProgramMap &map, Plane plane, std::stop_token stop,
                                                int parts) {
    const auto instructions = map.instructions();
    // The first positional move (from the start position) is never drawn.
    size_t skipped = instructions.size();
    for (size_t i = 0; i < instructions.size(); ++i) {
        if ((i & 4095) == 4095 && stop.stop_requested()) throw ::gcode::RunCancelled();
        if (instructions[i]->asPositional()) {
            skipped = i;
            break;
        }
    }
    // Each part is built as if the pen were lifted at its start; joining
    // them drops a part's lifted first vertex where the previous part ended
    // on that very point, which gives the vertices of one build in order.
    if (parts <= 0) parts = instructions.size() < _partedWork ? 1 : parallelParts();
    std::vector<_Piece> pieces(static_cast<size_t>(parts));
    // Rounded up so that the shares cover everything: 10 instructions in 4 parts give a share of 3
    // and the ranges 0-3, 3-6, 6-9, 9-10. The min() calls below turn shares past the end into
    // empty ranges.
    const size_t share = (instructions.size() + size_t(parts) - 1) / size_t(parts);
    runParts(parts, [&](int k) {
        const size_t begin = std::min(instructions.size(), share * size_t(k));
        const size_t end = std::min(instructions.size(), begin + share);
        // Each part writes only its own element, so no lock is needed. The skipped index is made
        // relative to the part; in a part that does not hold the move it becomes an index the loop
        // never reaches.
        pieces[size_t(k)] = _buildPiece(instructions.subspan(begin, end - begin),
                                        skipped >= begin ? skipped - begin : instructions.size(), plane, stop);
    });
    return _join(std::move(pieces), plane);
}

std::shared_ptr<const ToolPath> ToolPath::_join(std::vector<_Piece> pieces, Plane plane) {
    auto path = std::make_shared<ToolPath>();
    path->_plane = plane;
    size_t total = 0;
    for (const _Piece &piece : pieces) total += piece.vertices.size();
    auto &out = path->_vertices;
    out.reserve(total);
    bool bounded = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (_Piece &piece : pieces) {
        // An empty piece still has an extent of zeros, which must not enter the bounds.
        if (piece.vertices.empty()) continue;
        auto from = piece.vertices.begin();
        // Exact comparison is right here, as both sides are stored floats.
        if (!out.empty() && !from->penDown && from->x == out.back().x && from->y == out.back().y) ++from;
        out.insert(out.end(), from, piece.vertices.end());
        if (!bounded) {
            bounded = true;
            minX = piece.minX, maxX = piece.maxX, minY = piece.minY, maxY = piece.maxY;
        } else {
            minX = std::min(minX, piece.minX), maxX = std::max(maxX, piece.maxX);
            minY = std::min(minY, piece.minY), maxY = std::max(maxY, piece.maxY);
        }
        // Frees each piece once it is copied, so that the path and all its pieces are not held
        // together to the end.
        piece.vertices = {};
    }
    // Y points up in the path, so top() of this rectangle is the smallest Y and bottom() the
    // largest.
    if (!out.empty()) path->_bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    return path;
}

ToolPathBuilder::ToolPathBuilder(Plane plane, std::stop_token stop) : _plane(plane), _stop(std::move(stop)) {}

// The threads read slices the builder does not own, so they must end before the caller may free
// them. Futures already emptied by get() are no longer valid and must not be waited on.
ToolPathBuilder::~ToolPathBuilder() {
    for (auto &piece : _pieces)
        if (piece.valid()) piece.wait();
}

// _firstMoveFound lasts across calls: only the first slice with a positional move skips one, and
// later slices get an index past their end.
void ToolPathBuilder::add(std::span<const ::gcode::Instruction *const> slice) {
    size_t skipped = slice.size();
    for (size_t i = 0; !_firstMoveFound && i < slice.size(); ++i) {
        if (slice[i]->asPositional()) {
            skipped = i;
            _firstMoveFound = true;
        }
    }
    // A few slices at a time: a run faster than its drawing waits here
    // instead of piling up threads.
    if (_pieces.size() - _joined >= size_t(parallelParts())) _pieces[_joined++].wait();
    // Plane and stop token are captured by value, so the thread does not touch the builder; the
    // slice is only a view.
    _pieces.push_back(std::async(std::launch::async, [slice, skipped, plane = _plane, stop = _stop] {
        return ToolPath::_buildPiece(slice, skipped, plane, stop);
    }));
}

std::shared_ptr<const ToolPath> ToolPathBuilder::finish() {
    std::vector<ToolPath::_Piece> pieces;
    pieces.reserve(_pieces.size());
    // In line order, so that the first failing slice is the one reported;
    // the destructor waits for those after it.
    for (auto &piece : _pieces) pieces.push_back(piece.get());
    _pieces.clear();
    _joined = 0;
    return ToolPath::_join(std::move(pieces), _plane);
}

// Levels double in tolerance from the finest one, and the request is rounded down: 0.01 mm gives
// log2(10) = 3.3, so level 3 with 0.008 mm. Similar zooms thus share one cached level.
const std::vector<PathVertex> &ToolPath::levelOfDetail(double tolerance) const {
    // Written as a negation so that a NaN tolerance also returns the full path.
    if (!(tolerance > _finestLevel) || _vertices.size() < 4096) return _vertices;
    const int level = std::min(40, int(std::floor(std::log2(tolerance / _finestLevel))));
    // Held while the level is built, so a second caller waits for it instead of building it again.
    std::lock_guard lock(_levelsMutex);
    // Each level is a separate heap vector that is not replaced once made, so returned references
    // stay good when other levels are added.
    auto &slot = _levels[level];
    if (slot) return *slot;
    const double t = _finestLevel * std::exp2(level);
    const double t2 = t * t;
    const size_t n = _vertices.size();
    // Each part keeps its own first vertex: a few points more than one pass
    // would keep, and the same tolerance.
    const int parts = n < _partedWork ? 1 : parallelParts();
    std::vector<std::vector<PathVertex>> kept(static_cast<size_t>(parts));
    const size_t share = (n + size_t(parts) - 1) / size_t(parts);
    runParts(parts, [&](int part) {
        const size_t begin = std::min(n, share * size_t(part)), end = std::min(n, begin + share);
        std::vector<PathVertex> &out = kept[size_t(part)];
        out.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            const PathVertex &v = _vertices[i];
            // A vertex can go when the piece after it continues with the same
            // kind and the vertex lies within the tolerance of the last one
            // kept: replacing two chords by one moves the path by less than t.
            if (v.penDown && !out.empty() && i + 1 < n && _vertices[i + 1].penDown &&
                _vertices[i + 1].kind == v.kind && out.back().kind == v.kind) {
                // Measured from the last kept vertex, not the previous one, so small steps cannot
                // add up. With t = 0.008 and points every 0.003 mm, those at 0.003 and 0.006 go
                // and the one at 0.009 stays.
                const double dx = double(v.x) - out.back().x, dy = double(v.y) - out.back().y;
                if (dx * dx + dy * dy < t2) continue;
            }
            out.push_back(v);
        }
    });
    size_t total = 0;
    for (const auto &part : kept) total += part.size();
    auto simplified = std::make_unique<std::vector<PathVertex>>();
    simplified->reserve(total);
    for (auto &part : kept) {
        simplified->insert(simplified->end(), part.begin(), part.end());
        part = {};
    }
    // Filled only when complete; if building throws, the slot stays null and the next call tries
    // again.
    slot = std::move(simplified);
    return *slot;
}

std::pair<size_t, size_t> ToolPath::lineSlice(int fromLine, int toLine) const {
    auto lower = std::lower_bound(_vertices.begin(), _vertices.end(), fromLine,
                                  [](const PathVertex &v, int line) { return v.line < line; });
    auto upper = std::upper_bound(lower, _vertices.end(), toLine,
                                  [](int line, const PathVertex &v) { return line < v.line; });
    return {size_t(lower - _vertices.begin()), size_t(upper - _vertices.begin())};
}

std::vector<int> ToolPath::hitTest(QPointF point, double tolerance) const {
    std::vector<int> hits;
    double best = std::numeric_limits<double>::infinity();
    // Runs backwards so that later lines enter the list first. Each vertex stands for the piece
    // from its predecessor, so vertex 0 and lifted vertices have nothing to hit.
    for (size_t i = _vertices.size(); i-- > 0;) {
        const PathVertex &v = _vertices[i];
        if (!v.penDown || i == 0) continue;
        const PathVertex &a = _vertices[i - 1];
        // Reject far pieces before any square root.
        const double minX = std::min(a.x, v.x) - tolerance, maxX = std::max(a.x, v.x) + tolerance;
        const double minY = std::min(a.y, v.y) - tolerance, maxY = std::max(a.y, v.y) + tolerance;
        if (point.x() < minX || point.x() > maxX || point.y() < minY || point.y() > maxY) continue;
        const double d = distancePointToLine(point, QPointF(a.x, a.y), QPointF(v.x, v.y));
        if (d > tolerance) continue;
        // Makes near ties equal: 0.008 and 0.012 both become 0.01, so both lines are reported. A
        // smaller rounded distance discards the lines collected so far.
        const double rounded = std::round(d * 100) / 100;
        if (rounded < best) {
            best = rounded;
            hits.assign(1, v.line);
        } else if (rounded == best && std::find(hits.begin(), hits.end(), v.line) == hits.end()) {
            hits.push_back(v.line);
        }
    }
    return hits;
}

}  // namespace veltra_edit::simulation
