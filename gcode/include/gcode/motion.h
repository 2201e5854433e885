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
#include <optional>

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

    friend bool operator==(const ModalSnapshot &, const ModalSnapshot &) = default;

    // What a snapshot built outside a run points at.
    static const ModalSnapshot initial;
};

size_t qHash(const ModalSnapshot &values, size_t seed = 0) noexcept;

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

// The explanation frame of a motion around its own lines.
QStringList explainMotion(const LineInfo &info, const QStringList &own, const Vec3 &from, const Vec3 &to,
                          const SnapshotCore &core, std::int64_t duration, const QString &toolName);

// Straight move. Base provides _core(), _to() and _toolName().
template <class Base, bool Rapid>
class LineMotion : public Base, public LineInstruction {
public:
    using Base::Base;

    const PositionalInstruction *asPositional() const override { return this; }
    const LineInstruction *asLine() const override { return this; }

    Vec3 from() const override { return this->_core().start; }
    Vec3 to() const override { return this->_to(); }
    double distance() const override { return to().distanceTo(from()); }
    bool rapid() const override { return Rapid; }
    BoundaryBox boundaryBox(const BoundaryBox &box) const override {
        return BoundaryBox::fromVector(inArcPlane(Base::_plane, from()), inArcPlane(Base::_plane, to())).update(box);
    }
    std::int64_t duration() const override {
        const SnapshotCore &core = this->_core();
        return Rapid ? motionDuration(distance(), core.modal->rapidFeed, false, this->info())
                     : feedDuration(distance(), *core.modal, this->info());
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
// also provides _adjustRadius() (the cutter compensation of the radius).
//
// An arc by centre has the radius from its start to the centre and may turn
// through any angle up to a full circle, which it is when it ends where it
// starts; an arc by R is the one of at most half a circle. Its length is the
// R rule's (the chord's) up to half a circle, so that those results stay as
// they were, and the sweep times the radius beyond.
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

    Vec2 center() const override {
        if (_arc.kind == CenterKind::incremental) {
            const Vec2 s = _inPlane(from());
            const Vec2 c(double(s.x) + _arc.h, double(s.y) + _arc.v);
            // Under cutter compensation both ends are moved off the
            // programmed circle, which the snapshot does not keep.
            if (this->_core().modal->correctorMode == CorrectorMode::none) {
                checkCenterOnCircle(s, _inPlane(to()), c, this->info());
            }
            return c;
        }
        try {
            return MathCircle::calculateCircleCenter(_inPlane(from()), _inPlane(to()), Dir, radius());
        } catch (const ArcArgumentError &e) {
            throw InstructionException(this->info(), e.toString());
        }
    }

    double radius() const override {
        if (_arc.kind == CenterKind::radius) {
            return this->_adjustRadius(_arc.r);
        }
        return this->_adjustRadius(_inPlane(from()).distanceTo(center()));
    }

    double sweep() const override {
        if (_arc.kind == CenterKind::incremental) {
            return MathCircle::calculateSweep(_inPlane(from()), _inPlane(to()), center(), Dir);
        }
        try {
            return MathCircle::calculateArcAngle(_inPlane(from()), _inPlane(to()), radius());
        } catch (const ArcArgumentError &e) {
            throw InstructionException(this->info(), e.toString());
        }
    }

    double distance() const override {
        const Vec2 s = _inPlane(from());
        const Vec2 e = _inPlane(to());
        double r = 0;
        if (_arc.kind == CenterKind::incremental) {
            const Vec2 c = center();
            r = this->_adjustRadius(s.distanceTo(c));
            const double turn = MathCircle::calculateSweep(s, e, c, Dir);
            if (!(turn <= std::numbers::pi && s.distanceTo(e) <= 2 * r)) {
                return turn * r;
            }
        } else {
            r = radius();
        }
        try {
            return MathCircle::calculateArcLength(s, e, r);
        } catch (const ArcArgumentError &error) {
            throw InstructionException(this->info(), error.toString());
        }
    }

    BoundaryBox boundaryBox(const BoundaryBox &box) const override {
        return MathCircle::calculateBoundaryBox(_inPlane(from()), _inPlane(to()), center(), Dir,
                                                _arc.kind == CenterKind::incremental)
            .update(box);
    }

    std::int64_t duration() const override {
        return feedDuration(distance(), *this->_core().modal, this->info());
    }

    QStringList explain() const override {
        QString line = Dir == ArcDirection::clockwise ? QStringLiteral("Milling in a clockwise direction to ")
                                                      : QStringLiteral("Milling in an anticlockwise direction to ");
        line += str(to()) + QLatin1Char(' ');
        if (_arc.kind == CenterKind::radius) {
            line += QStringLiteral("with a radius of ") + formatNumber(_arc.r) + QStringLiteral("mm");
        } else {
            // The start coordinate widened to double plus the offset, so the
            // float's full expansion may show (0.10000000149011612).
            const Vec3 s = from();
            if (Base::_plane == ArcPlane::zx) {
                line += QStringLiteral("with a center at X") + formatNumber(double(s.x) + _arc.v) +
                        QStringLiteral(" Z") + formatNumber(double(s.z) + _arc.h);
            } else {
                line += QStringLiteral("with a center at X") + formatNumber(double(s.x) + _arc.h) +
                        QStringLiteral(" Y") + formatNumber(double(s.y) + _arc.v);
            }
        }
        return explainMotion(this->info(), {line}, from(), to(), this->_core(), duration(), this->_toolName());
    }

private:
    static Vec2 _inPlane(const Vec3 &p) { return inArcPlane(Base::_plane, p); }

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
