/*
 * Works out where the centre of a milling tool ends each move when cutter radius compensation is
 * on, and which extra piece, if any, leads into the move. _toolEnd reduces a planned motion to
 * plane geometry, shifts it sideways by the tool radius, and looks at the next motion to cut
 * inside corners short at the crossing of the two shifted paths. An outside corner is handled one
 * move later, as a lead recorded in a PathOffset. The direction and mode of the last compensated
 * move live in _previous, so motions must arrive in program order and reset() must come before a
 * new run. _makeMotion then hands the tool end and the offset record to the instruction it builds.
 */
#include "gcode/milling_machine.h"

#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <numbers>
#include <optional>

namespace gcode {

QString Tool::toString() const {
    return QStringLiteral("Tool{name: ") + name + QStringLiteral(", diameter: ") + formatNumber(diameter) +
           QStringLiteral(", angle: ") + formatNumber(angle) + QStringLiteral(", height: ") + formatNumber(height) +
           QLatin1Char('}');
}

// With duplicate names the first tool in the list wins, and an unknown name gives null. The result
// points into tools, so it lasts only as long as that element does.
const Tool *MillingParam::searchTool(QStringView name) const {
    for (const Tool &tool : tools) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

namespace {

const QString _toolRequired = QStringLiteral("Tool is not defined and is required to calculate the corrector");

constexpr GCodeEntry _gCodes[] = {
    {u"17", MachineCode::g17}, {u"40", MachineCode::g40}, {u"41", MachineCode::g41}, {u"42", MachineCode::g42},
    {u"49", MachineCode::g49}, {u"54", MachineCode::g54}, {u"80", MachineCode::g80}, {u"90", MachineCode::g90},
    {u"91", MachineCode::g91},
};

MachineDialect _millingDialect() {
    MachineDialect d;
    d.gCodes = _gCodes;
    d.toolChange = true;
    d.clockwiseArcError = QStringLiteral("A parameter R, I or J is required");
    d.unusedParamIsInvalid = true;
    return d;
}

}  // namespace

// Shifts the programmed radius by half the tool diameter, inwards or outwards by side and
// direction. With r = 10 and a tool of diameter 6, left compensation gives 7 on a
// counter-clockwise arc and 13 on a clockwise one.
double MillingInstruction::_adjustRadius(double r, ArcDirection direction) const {
    const ModalSnapshot &m = *context().modal;
    if (m.correctorMode == CorrectorMode::none) {
        return r;
    }
    if (!m.tool) {
        throw InstructionException(info(), _toolRequired);
    }
    // Left of a counter-clockwise arc is its inside.
    const bool inside = (m.correctorMode == CorrectorMode::left) == (direction == ArcDirection::counterclockwise);
    const double tool = m.tool->diameter / 2;
    const double adjusted = inside ? r - tool : r + tool;
    // Written as a negation so that NaN is refused along with zero and negative radii.
    if (!(adjusted > 0)) {
        throw InstructionException(info(), QStringLiteral("The tool (radius ") + formatNumber(tool) +
                                               QStringLiteral("mm) does not fit inside the arc (radius ") +
                                               formatNumber(r) + QStringLiteral("mm)"));
    }
    return adjusted;
}

namespace {

// Plane geometry of the compensation, in double.
struct _P {
    double x = 0, y = 0;
};
_P operator+(_P a, _P b) { return {a.x + b.x, a.y + b.y}; }
_P operator-(_P a, _P b) { return {a.x - b.x, a.y - b.y}; }
_P operator*(_P a, double k) { return {a.x * k, a.y * k}; }
// Positive when b points to the left of a; for unit vectors it is the sine of the turn from a to
// b, and _dot is its cosine.
double _cross(_P a, _P b) { return a.x * b.y - a.y * b.x; }
double _dot(_P a, _P b) { return a.x * b.x + a.y * b.y; }
double _length(_P a) { return std::hypot(a.x, a.y); }
// A quarter turn counter-clockwise with the length kept: (1, 0) becomes (0, 1). Multiplying the
// result by a negative number gives the right side.
_P _left(_P t) { return {-t.y, t.x}; }
_P _xy(const Vec3 &v) { return {v.x, v.y}; }

// One programmed move in XY: a line, or an arc around `c`.
struct _Move {
    // The centre and radius mean something only when arc is set. Both tangents have length 1,
    // which the offsets and the corner test rely on.
    bool arc = false;
    bool counterclockwise = false;
    _P s, e, c;
    double radius = 0;
    _P startTangent, endTangent;
};

// The move's geometry; none for a straight move without XY motion.
std::optional<_Move> _geometry(const PlannedMotion &m) {
    _Move g;
    g.s = _xy(m.start);
    g.e = _xy(m.end);
    const bool arc = m.motion == MotionKind::clockwiseArc || m.motion == MotionKind::counterclockwiseArc;
    if (arc) {
        g.counterclockwise = m.motion == MotionKind::counterclockwiseArc;
        const ArcDirection dir = g.counterclockwise ? ArcDirection::counterclockwise : ArcDirection::clockwise;
        std::optional<_P> centre;
        if (m.arc.kind == CenterKind::incremental) {
            centre = _P{double(m.start.x) + m.arc.i.value_or(0.0), double(m.start.y) + m.arc.j.value_or(0.0)};
        } else {
            try {
                const Vec2 c = MathCircle::calculateCircleCenter(Vec2(g.s.x, g.s.y), Vec2(g.e.x, g.e.y), dir,
                                                                 m.arc.r.value_or(0.0));
                centre = _P{c.x, c.y};
            } catch (const ArcArgumentError &) {
                // The arc's own error shows on its line; its chord stands in.
            }
        }
        // A centre lying on either end has no tangent there, so such an arc falls through to its
        // chord. A full circle has equal ends but passes this test, and so returns before the zero
        // length check below can drop it.
        if (centre && _length(g.s - *centre) > 0 && _length(g.e - *centre) > 0) {
            g.arc = true;
            g.c = *centre;
            g.radius = _length(g.s - g.c);
            auto tangent = [&](_P q) {
                const _P v = q - g.c;
                // The tangent is the spoke turned by a quarter in the direction of travel. At (10,
                // 0) around the origin it is (0, 1) counter-clockwise and (0, -1) clockwise.
                const _P t = g.counterclockwise ? _left(v) : _P{v.y, -v.x};
                return t * (1 / _length(t));
            };
            g.startTangent = tangent(g.s);
            g.endTangent = tangent(g.e);
            return g;
        }
    }
    const _P d = g.e - g.s;
    const double length = _length(d);
    if (length == 0) {
        return std::nullopt;
    }
    g.startTangent = g.endTangent = d * (1 / length);
    return g;
}

enum class _Join { tangent, inside, outside };

// How the tool meets the corner from direction a to direction b, with the
// tool on side k (+1 left, -1 right). A turn below 1e-4 rad (a few
// hundredths of a micrometre at the tool) counts as tangent; a reversal is
// an outside corner on either side.
_Join _join(_P a, _P b, double k) {
    // Going from (1, 0) to (0, 1) the cross product is 1, a left turn: inside for a tool on the
    // left, outside for one on the right.
    const double cross = _cross(a, b);
    const double dot = _dot(a, b);
    constexpr double slight = 1e-4;
    if (std::fabs(cross) < slight) {
        return dot > 0 ? _Join::tangent : _Join::outside;
    }
    return k * cross > 0 ? _Join::inside : _Join::outside;
}

// The offset path of a move: a line through `p` along `t`, or the circle
// around `c` of radius `r`.
struct _Body {
    // The path has no ends: a line runs on both ways and a circle is whole, so _crossing can find
    // a point beyond the programmed corner.
    bool circle = false;
    _P p, t, c;
    double r = 0;
};

std::optional<_Body> _body(const _Move &g, double k, double tool) {
    _Body b;
    if (g.arc) {
        b.circle = true;
        b.c = g.c;
        // The radius shrinks when the tool is on the centre's side. Radius 10 with a tool radius
        // of 3 on the left gives 7 counter-clockwise and 13 clockwise. When nothing is left of it
        // there is no path, and _toolEnd keeps its unshortened end.
        b.r = g.radius - k * tool * (g.counterclockwise ? 1 : -1);
        if (!(b.r > 0)) {
            return std::nullopt;
        }
        return b;
    }
    b.p = g.s + _left(g.startTangent) * (k * tool);
    b.t = g.startTangent;
    return b;
}

// The crossing of two offset paths nearest `near`.
std::optional<_P> _crossing(const _Body &a, const _Body &b, _P near) {
    auto nearest = [&](std::initializer_list<_P> points) {
        std::optional<_P> best;
        for (const _P &p : points) {
            if (!best || _length(p - near) < _length(*best - near)) {
                best = p;
            }
        }
        return best;
    };
    if (!a.circle && !b.circle) {
        const double d = _cross(a.t, b.t);
        if (d == 0) {
            return std::nullopt;
        }
        // Cutting (0, 0) to (10, 0) to (10, 10) with a radius of 3 on the left gives lines through
        // (0, 3) and (7, 0). Here d is 1 and the factor 7, so the paths cross at (7, 3).
        return a.p + a.t * (_cross(b.p - a.p, b.t) / d);
    }
    if (a.circle != b.circle) {
        const _Body &line = a.circle ? b : a;
        const _Body &circle = a.circle ? a : b;
        const _P w = line.p - circle.c;
        // As line.t has length 1, the distance along the line solves a quadratic with leading
        // factor 1, and half is half its linear term. A negative disc means the line misses the
        // circle.
        const double half = _dot(line.t, w);
        const double disc = half * half - (_dot(w, w) - circle.r * circle.r);
        if (disc < 0) {
            return std::nullopt;
        }
        const double root = std::sqrt(disc);
        return nearest({line.p + line.t * (-half + root), line.p + line.t * (-half - root)});
    }
    const _P between = b.c - a.c;
    const double d = _length(between);
    // Circles with a common centre, too far apart, or one within the other have no crossing to
    // offer.
    if (d == 0 || d > a.r + b.r || d < std::fabs(a.r - b.r)) {
        return std::nullopt;
    }
    // Distance from a's centre to the chord shared by both circles. Radii of 5 with centres 6
    // apart give along = 3 and h = 4. The max below keeps rounding on touching circles from
    // reaching the root as a negative number.
    const double along = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
    const double h = std::sqrt(std::max(0.0, a.r * a.r - along * along));
    const _P u = between * (1 / d);
    const _P m = a.c + u * along;
    return nearest({m + _left(u) * h, m - _left(u) * h});
}

}  // namespace

MillingMachine::MillingMachine(MillingParam param)
    : MachineCore(std::make_shared<const MillingParam>(std::move(param)), _millingDialect(),
                  std::make_unique<MillingContext>()) {}

void MillingMachine::reset() {
    MachineCore::reset();
    // Without this the first compensated move of the next run would be joined to the last one of
    // this run.
    _previous = _Previous();
}

// Returns the end point of the tool centre. *offset is written only when a record is needed and is
// otherwise left as it was, so the caller has to set it beforehand.
Vec3 MillingMachine::_toolEnd(const LineInfo &info, const PlannedMotion &motion, const SnapshotCore &core,
                              const ModalSnapshot &modal, LookAhead &lookAhead, InstructionArena *arena,
                              const PathOffset **offset) {
    const bool arc = motion.motion == MotionKind::clockwiseArc || motion.motion == MotionKind::counterclockwiseArc;
    if (modal.correctorMode == CorrectorMode::none) {
        if (_previous.valid && arc) {
            // Leaving compensation on an arc: a straight piece back to the
            // programmed start, then the programmed arc.
            PathOffset record;
            record.programmedStart = motion.start;
            record.bodyStart = motion.start.xy();
            record.lead = PathOffset::Lead::straight;
            *offset = InstructionArena::make<PathOffset>(arena, record);
        }
        // The next compensated move then counts as an entry and not as a corner.
        _previous.valid = false;
        return core.end;
    }
    if (!modal.tool) {
        // The plain error of the compensation, given the line it belongs to.
        throw InstructionException(info, QStringLiteral("Exception: ") + _toolRequired);
    }
    const std::optional<_Move> g = _geometry(motion);
    if (!g) {
        // Without XY motion the tool keeps its place and only Z changes. _previous is left alone,
        // so a plunge between two cuts does not break the corner between them.
        return Vec3(core.start.x, core.start.y, core.end.z);
    }
    const double tool = modal.tool->diameter / 2;
    const double k = modal.correctorMode == CorrectorMode::left ? 1 : -1;

    PathOffset record;
    record.programmedStart = motion.start;
    record.bodyStart = core.start.xy();
    const _P bodyStart = g->s + _left(g->startTangent) * (k * tool);
    // A change of side fails this test as well, and is treated like a fresh entry.
    if (_previous.valid && _previous.mode == modal.correctorMode) {
        if (_join({_previous.tx, _previous.ty}, g->startTangent, k) == _Join::outside) {
            record.lead = PathOffset::Lead::corner;
            record.corner = Vec2(g->s.x, g->s.y);
            record.bodyStart = Vec2(bodyStart.x, bodyStart.y);
            // With the tool on the left an outside corner is a right turn, so the tool rolls round
            // it clockwise; on the right it is the mirror image.
            record.cornerDirection = k > 0 ? ArcDirection::clockwise : ArcDirection::counterclockwise;
        }
    } else if (g->arc) {
        // An arc can only begin on its shifted circle, so the tool first goes straight there. A
        // line needs no such piece, as it can run from wherever the tool stands to its shifted
        // end.
        record.lead = PathOffset::Lead::straight;
        record.bodyStart = Vec2(bodyStart.x, bodyStart.y);
    }

    // The end square to the path is right for tangent and outside corners. Only an inside corner
    // moves it, since the tool would otherwise cut into the next contour.
    _P end = g->e + _left(g->endTangent) * (k * tool);
    if (const std::optional<PlannedMotion> next = _nextMotion(info.line, lookAhead);
        next && next->correctorMode == modal.correctorMode) {
        if (const std::optional<_Move> n = _geometry(*next);
            n && _join(g->endTangent, n->startTangent, k) == _Join::inside) {
            const std::optional<_Body> mine = _body(*g, k, tool);
            const std::optional<_Body> theirs = _body(*n, k, tool);
            if (mine && theirs) {
                if (const std::optional<_P> p = _crossing(*mine, *theirs, end)) {
                    // The next move starts at this crossing, and as its corner is an inside one it
                    // records no lead.
                    end = *p;
                }
            }
        }
    }
    _previous = _Previous{true, g->endTangent.x, g->endTangent.y, modal.correctorMode};
    // An arc gets a record even without a lead, because its programmed start and the start of its
    // shifted body can differ.
    if (g->arc || record.lead != PathOffset::Lead::none) {
        *offset = InstructionArena::make<PathOffset>(arena, record);
    }
    return Vec3(end.x, end.y, core.end.z);
}

Instruction *MillingMachine::_makeMotion(MotionKind motion, LineInfo &&info, const SnapshotCore &core,
                                         const Vec3 &toolEnd, const ArcParams &arc, const PathOffset *offset,
                                         InstructionArena *arena) const {
    return makeMotionInstruction<G0Instruction, G1Instruction, G2Instruction, G3Instruction>(
        motion, std::move(info), milling::ExtractedContext{core, toolEnd, offset}, arc, arena);
}

}  // namespace gcode
