#pragma once

// What the milling and turning motions share: the modal enumerations, the
// snapshot values every motion reads, the line's parameter words, and the
// geometry of straight moves and arcs, written once as templates over the
// milling or turning instruction base.

#include "gcode/exceptions.h"
#include "gcode/instruction.h"
#include "gcode/math_circle.h"
#include "gcode/text_forms.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <numbers>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace gcode {

enum class CorrectorMode : std::uint8_t { none, left, right };
enum class PositionMode : std::uint8_t { absolute, incremental };
enum class OriginMode : std::uint8_t { machine };

// "CorrectorMode.none" / ".left" / ".right".
QString toString(CorrectorMode mode);
// "PositionMode.absolute" / "PositionMode.incremental".
QString toString(PositionMode mode);
// "Origin machine".
QString toString(OriginMode mode);

// The rapid feed used for G0, millimetres per minute.
struct FeedRate {
    double value = 6000;
    friend bool operator==(const FeedRate &, const FeedRate &) = default;
};

struct Tool;

// The modal values a motion was interpreted under. The previous snapshot's
// feed, speed and mode are copied in instead of linking to the previous
// snapshot: a chain of a million snapshots would make destruction recursive,
// and the explanation needs only these three values. A long program repeats
// a handful of these for thousands of lines, so a run keeps each distinct
// one once and its motions point at it: a million motions are kept at once.
struct ModalSnapshot {
    double feed = 0;
    double spindleSpeed = 0;
    double rapidFeed = 6000;  // the options' FeedRate, for G0 durations
    double previousFeed = 0;
    double previousSpindleSpeed = 0;
    const Tool *tool = nullptr;  // milling only; points into the run's options (kept alive by the result)
    CorrectorMode correctorMode = CorrectorMode::none;
    // `feed` is millimetres per revolution of the spindle (G95; G99 on the
    // lathe) rather than per minute.
    bool feedPerRevolution = false;
    bool hasPrevious = false;
    CorrectorMode previousCorrectorMode = CorrectorMode::none;
    // G96 on the lathe: `spindleSpeed` is the cutting speed in metres per
    // minute, and the spindle turns 1000 * S / (pi * D) at the diameter D.
    bool constantSurfaceSpeed = false;
    // The spindle's highest speed (G50 S on the lathe), rpm; 0: none given.
    double spindleLimit = 0;

    friend bool operator==(const ModalSnapshot &, const ModalSnapshot &) = default;

    // What a snapshot built outside a run points at.
    static const ModalSnapshot initial;
};

size_t qHash(const ModalSnapshot &values, size_t seed = 0) noexcept;

// Where a move under cutter compensation was programmed and how its tool
// path begins (XY plane): `lead` is none when the offset path begins where
// the previous move left the tool.
struct PathOffset {
    Vec3 programmedStart;
    Vec2 bodyStart;  // where the offset path of the move itself begins
    Vec2 corner;     // the programmed corner a corner arc turns around
    enum class Lead : std::uint8_t { none, straight, corner };
    Lead lead = Lead::none;
    ArcDirection cornerDirection = ArcDirection::clockwise;
};

// The part of one line's snapshot that every motion reads.
struct SnapshotCore {
    Vec3 start;  // machine position before the line (previous motion's `to`)
    Vec3 end;    // programmed position after the line
    const ModalSnapshot *modal = &ModalSnapshot::initial;  // never null; owned by the run
};

// The parameter words of one line, each cleared when an instruction takes it.
class InstructionParam {
public:
    std::optional<double> i, j, k, r, h, d, q, p;
    std::optional<QString> t;

    std::optional<double> consumeI() { return std::exchange(i, std::nullopt); }
    std::optional<double> consumeJ() { return std::exchange(j, std::nullopt); }
    std::optional<double> consumeK() { return std::exchange(k, std::nullopt); }
    std::optional<double> consumeR() { return std::exchange(r, std::nullopt); }
    std::optional<QString> consumeT() { return std::exchange(t, std::nullopt); }
    std::optional<double> consumeH() { return std::exchange(h, std::nullopt); }
    std::optional<double> consumeD() { return std::exchange(d, std::nullopt); }
    std::optional<double> consumeQ() { return std::exchange(q, std::nullopt); }
    std::optional<double> consumeP() { return std::exchange(p, std::nullopt); }
    void consumeAll() { *this = InstructionParam(); }
    // Letters still set, in the order I, J, K, R, T, H, D, Q, P.
    QStringList notConsumed() const;
};

// How an arc's centre is given: by R and the end point, or by offsets from
// the start point (I/J on the mill, I/K on the lathe).
enum class CenterKind : std::uint8_t { radius, incremental };

struct ArcParams {
    CenterKind kind = CenterKind::radius;
    std::optional<double> i, j, k, r;
};

// Takes R and the centre offsets of `plane`: I and J in XY; I (along X, a
// radius) and K (along Z) in ZX, where a J is left for the check of unused
// parameters. R alone: radius kind; offsets without R: incremental kind;
// anything else raises InvalidParameterException with `errorMessage`
// (empty: the error shows the line).
ArcParams takeArcParams(InstructionParam &params, const LineInfo &info, const QString &errorMessage,
                        ArcPlane plane = ArcPlane::xy);

// The error of a centre that is not as far from the end as from the start,
// beyond 0.002 mm or 0.1 % of the radius, whichever is larger; nothing when
// it is (start, end and centre in the arc's plane).
void checkCenterOnCircle(const Vec2 &start, const Vec2 &end, const Vec2 &center, const LineInfo &info);

// distance / feed minutes as whole microseconds, halves away from zero.
// Raises InstructionException "Feedrate cannot be 0" when checkZero and the
// feed is 0, and "Duration out of range: <value>" for a result that is not a
// finite 64-bit count (infinite or NaN geometry).
std::int64_t motionDuration(double distance, double feed, bool checkZero, const LineInfo &info);

// The duration of a feed move under `modal`: per minute, or per revolution
// times the spindle speed. Raises "Feedrate cannot be 0" for a zero feed and
// SpindleSpeedUnknown for a feed per revolution without a spindle speed.
std::int64_t feedDuration(double distance, const ModalSnapshot &modal, const LineInfo &info);

// A piece of a turned path for its time under constant surface speed: its
// length and the diameters at its two ends (the diameter changing linearly
// between them).
struct TurnedPiece {
    double length = 0;
    double d0 = 0;
    double d1 = 0;
};

// The duration of a move fed per revolution under constant surface speed
// (G96): along each piece the spindle turns 1000 * S / (pi * D), at most
// the G50 limit. Raises SpindleSpeedUnknown when S is 0, or when the move
// runs on the axis (D = 0) without a limit.
std::int64_t surfaceSpeedDuration(std::span<const TurnedPiece> pieces, const ModalSnapshot &modal,
                                  const LineInfo &info);

// The lead of a move under compensation (none without one). `from` is
// where the tool stands before the move.
std::optional<MoveLead> leadOf(const PathOffset *offset, const Vec3 &from, double toolRadius);

// The box of a lead: its end points and, for a corner arc, the extremes
// of the circle it passes.
BoundaryBox leadBox(const MoveLead &lead, const Vec2 &from);

// The explanation frame of a motion around its own lines.
QStringList explainMotion(const LineInfo &info, const QStringList &own, const Vec3 &from, const Vec3 &to,
                          const SnapshotCore &core, std::int64_t duration, const QString &toolName);

// Straight move. Base provides _core(), _to(), _toolName(), _offset() (the
// compensation's record or null) and _toolRadius().
template <class Base, bool Rapid>
class LineMotion : public Base, public LineInstruction {
public:
    using Base::Base;

    const PositionalInstruction *asPositional() const override { return this; }
    const LineInstruction *asLine() const override { return this; }

    Vec3 from() const override { return this->_core().start; }
    Vec3 to() const override { return this->_to(); }
    std::optional<MoveLead> lead() const override {
        return leadOf(this->_offset(), from(), this->_toolRadius());
    }
    double distance() const override {
        const Vec3 start = from();
        if (const std::optional<MoveLead> l = lead()) {
            return l->length(start.xy()) + to().distanceTo(Vec3(l->end.x, l->end.y, start.z));
        }
        return to().distanceTo(start);
    }
    bool rapid() const override { return Rapid; }
    BoundaryBox boundaryBox(const BoundaryBox &box) const override {
        BoundaryBox own = BoundaryBox::fromVector(inArcPlane(Base::_plane, from()), inArcPlane(Base::_plane, to()));
        if (const std::optional<MoveLead> l = lead()) {
            own = own.update(leadBox(*l, from().xy()));
        }
        return own.update(box);
    }
    std::int64_t duration() const override {
        const SnapshotCore &core = this->_core();
        if (Rapid) {
            return motionDuration(distance(), core.modal->rapidFeed, false, this->info());
        }
        if (core.modal->constantSurfaceSpeed && core.modal->feedPerRevolution) {
            const TurnedPiece piece{distance(), 2 * std::fabs(double(from().x)), 2 * std::fabs(double(to().x))};
            return surfaceSpeedDuration({&piece, 1}, *core.modal, this->info());
        }
        return feedDuration(distance(), *core.modal, this->info());
    }
    QStringList explain() const override {
        QStringList own;
        if (Rapid) {
            own << QStringLiteral("Move to ") + str(to()) + QStringLiteral(" at the maximal speed");
        } else {
            own << QStringLiteral("Move to ") + str(to()) + QStringLiteral(" at ") + formatNumber(this->_core().modal->feed) +
                       QStringLiteral(" mm/min");
        }
        own << QStringLiteral("Distance: ") + formatFixed3(distance()) + QStringLiteral("mm");
        return explainMotion(this->info(), own, from(), to(), this->_core(), duration(), this->_toolName());
    }
};

// Arc in the plane Base::_plane (XY on the mill, ZX on the lathe). Base
// also provides _adjustRadius() (the radius of the tool centre's circle
// under cutter compensation).
//
// An arc by centre has the radius from its start to the centre and may turn
// through any angle up to a full circle, which it is when it ends where it
// starts; its length is the sweep times the radius. An arc by R is the one
// of at most half a circle through both ends, of more for a negative R.
// Under compensation the tool centre runs on the circle concentric with the
// programmed one, so the centre comes from the programmed points.
template <class Base, ArcDirection Dir>
class ArcMotion : public Base, public ArcInstruction {
public:
    template <class Context>
    ArcMotion(LineInfo info, Context context, const ArcParams &arc)
        : Base(std::move(info), std::move(context)), _arc(arc, Base::_plane) {}

    const PositionalInstruction *asPositional() const override { return this; }
    const ArcInstruction *asArc() const override { return this; }

    Vec3 from() const override { return this->_core().start; }
    Vec3 to() const override { return this->_to(); }
    ArcDirection direction() const override { return Dir; }
    ArcPlane plane() const override { return Base::_plane; }
    std::optional<MoveLead> lead() const override {
        return leadOf(this->_offset(), from(), this->_toolRadius());
    }

    Vec2 center() const override {
        const Vec2 s = _inPlane(_programmedStart());
        const Vec2 e = _inPlane(_programmedEnd());
        if (_arc.kind == CenterKind::incremental) {
            const Vec2 c(double(s.x) + _arc.h, double(s.y) + _arc.v);
            checkCenterOnCircle(s, e, c, this->info());
            return c;
        }
        try {
            return MathCircle::calculateCircleCenter(s, e, Dir, _arc.r);
        } catch (const ArcArgumentError &error) {
            throw InstructionException(this->info(), error.toString());
        }
    }

    double radius() const override {
        if (_arc.kind == CenterKind::radius) {
            return this->_adjustRadius(std::fabs(_arc.r), Dir);
        }
        return this->_adjustRadius(_inPlane(_programmedStart()).distanceTo(center()), Dir);
    }

    double sweep() const override {
        const Vec2 b = _bodyStart();
        if (_arc.kind == CenterKind::incremental) {
            return MathCircle::calculateSweep(b, _inPlane(to()), center(), Dir);
        }
        try {
            if (this->_offset()) {
                // The offset ends lie on the concentric circle; an arc cut to
                // nothing at two inside corners has no sweep rather than a
                // whole turn.
                const double turn = MathCircle::calculateSweep(b, _inPlane(to()), center(), Dir);
                return turn == 2 * std::numbers::pi && _arc.r >= 0 ? 0.0 : turn;
            }
            return MathCircle::calculateArcAngle(b, _inPlane(to()), _arc.r);
        } catch (const ArcArgumentError &e) {
            throw InstructionException(this->info(), e.toString());
        }
    }

    double distance() const override {
        const std::optional<MoveLead> l = lead();
        const double before = l ? l->length(from().xy()) : 0.0;
        if (_arc.kind == CenterKind::incremental || this->_offset()) {
            return before + sweep() * radius();
        }
        try {
            return before + MathCircle::calculateArcLength(_inPlane(from()), _inPlane(to()), _arc.r);
        } catch (const ArcArgumentError &error) {
            throw InstructionException(this->info(), error.toString());
        }
    }

    BoundaryBox boundaryBox(const BoundaryBox &box) const override {
        BoundaryBox own = MathCircle::calculateBoundaryBox(_bodyStart(), _inPlane(to()), center(), Dir,
                                                           _arc.kind == CenterKind::incremental);
        if (const std::optional<MoveLead> l = lead()) {
            own = own.update(leadBox(*l, from().xy()));
        }
        return own.update(box);
    }

    std::int64_t duration() const override {
        const ModalSnapshot &modal = *this->_core().modal;
        if (modal.constantSurfaceSpeed && modal.feedPerRevolution) {
            return surfaceSpeedDuration(_turnedPieces(), modal, this->info());
        }
        return feedDuration(distance(), modal, this->info());
    }

    QStringList explain() const override {
        QString line = Dir == ArcDirection::clockwise ? QStringLiteral("Milling in a clockwise direction to ")
                                                      : QStringLiteral("Milling in an anticlockwise direction to ");
        line += str(to()) + QLatin1Char(' ');
        if (_arc.kind == CenterKind::radius) {
            line += QStringLiteral("with a radius of ") + formatNumber(_arc.r) + QStringLiteral("mm");
        } else {
            line += QStringLiteral("with a center at ") + centerText();
        }
        return explainMotion(this->info(), {line}, from(), to(), this->_core(), duration(), this->_toolName());
    }

    // The centre given by I and J (I and K on the lathe) as "X… Y…" (on
    // the lathe "X… Z…", X as a radius): the programmed start coordinate
    // widened to double plus the offset, so the float's full expansion may
    // show (0.10000000149011612).
    QString centerText() const {
        const Vec3 s = _programmedStart();
        if (Base::_plane == ArcPlane::zx) {
            return QStringLiteral("X") + formatNumber(double(s.x) + _arc.v) + QStringLiteral(" Z") +
                   formatNumber(double(s.z) + _arc.h);
        }
        return QStringLiteral("X") + formatNumber(double(s.x) + _arc.h) + QStringLiteral(" Y") +
               formatNumber(double(s.y) + _arc.v);
    }

private:
    static Vec2 _inPlane(const Vec3 &p) { return inArcPlane(Base::_plane, p); }
    // Where the arc was programmed to begin and end: the tool's own start
    // and end without compensation.
    Vec3 _programmedStart() const {
        const PathOffset *offset = this->_offset();
        return offset ? offset->programmedStart : from();
    }
    Vec3 _programmedEnd() const { return this->_offset() ? this->_core().end : to(); }
    // Where the tool starts on the arc's own circle.
    Vec2 _bodyStart() const {
        const PathOffset *offset = this->_offset();
        return offset ? offset->bodyStart : _inPlane(from());
    }
    // The arc in short pieces, for the time under constant surface speed
    // (the diameter is twice the X coordinate).
    std::vector<TurnedPiece> _turnedPieces() const {
        constexpr int pieces = 32;
        const Vec2 c = center();
        const double r = radius();
        const double turn = sweep();
        const Vec2 b = _bodyStart();
        const double a0 = std::atan2(double(b.y) - c.y, double(b.x) - c.x);
        auto diameter = [&](double a) {
            const double h = c.x + r * std::cos(a);
            const double v = c.y + r * std::sin(a);
            return 2 * std::fabs(Base::_plane == ArcPlane::zx ? v : h);
        };
        std::vector<TurnedPiece> out;
        out.reserve(pieces);
        double previous = diameter(a0);
        for (int k = 1; k <= pieces; ++k) {
            const double a = Dir == ArcDirection::clockwise ? a0 - turn * k / pieces : a0 + turn * k / pieces;
            const double d = diameter(a);
            out.push_back(TurnedPiece{turn * r / pieces, previous, d});
            previous = d;
        }
        return out;
    }

    // What the geometry reads of ArcParams, without its optionals' padding:
    // the centre's offsets along the plane's horizontal and vertical axes.
    struct _CompactArc {
        double h = 0, v = 0, r = 0;
        CenterKind kind = CenterKind::radius;

        _CompactArc(const ArcParams &a, ArcPlane plane)
            : h((plane == ArcPlane::zx ? a.k : a.i).value_or(0.0)),
              v((plane == ArcPlane::zx ? a.i : a.j).value_or(0.0)), r(a.r.value_or(0.0)), kind(a.kind) {}
    };
    _CompactArc _arc;
};

}  // namespace gcode
