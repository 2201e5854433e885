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

// How an arc's centre is given: by R and the end point, or by I/J offsets
// from the start point.
enum class CenterKind : std::uint8_t { radius, incremental };

struct ArcParams {
    CenterKind kind = CenterKind::radius;
    std::optional<double> i, j, r;
};

// Takes I, J and R (not K). R alone: radius kind; I and/or J without R:
// incremental kind; anything else raises InvalidParameterException with
// `errorMessage` (empty: the error shows the line).
ArcParams takeArcParams(InstructionParam &params, const LineInfo &info, const QString &errorMessage);

// distance / feed minutes as whole microseconds, halves away from zero.
// Raises InstructionException "Feedrate cannot be 0" when checkZero and the
// feed is 0, and "Duration out of range: <value>" for a result that is not a
// finite 64-bit count (infinite or NaN geometry).
std::int64_t motionDuration(double distance, double feed, bool checkZero, const LineInfo &info);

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
        return BoundaryBox::fromVector(from().xy(), to().xy()).update(box);
    }
    std::int64_t duration() const override {
        const SnapshotCore &core = this->_core();
        return Rapid ? motionDuration(distance(), core.modal->rapidFeed, false, this->info())
                     : motionDuration(distance(), core.modal->feed, true, this->info());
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

// Arc in the plane Base::_inArcPlane() projects to (XY on every machine so
// far; the explanation still names X and Y). RadiusFromCenter: radius()
// accepts an I/J centre (its distance from the start) instead of raising
// "unsupported center". LengthFromCenter: the path length of an I/J arc uses
// that distance even where radius() refuses it. Base also provides
// _adjustRadius().
template <class Base, ArcDirection Dir, bool RadiusFromCenter, bool LengthFromCenter>
class ArcMotion : public Base, public ArcInstruction {
public:
    template <class Context>
    ArcMotion(LineInfo info, Context context, const ArcParams &arc)
        : Base(std::move(info), std::move(context)), _arc(arc) {}

    const PositionalInstruction *asPositional() const override { return this; }
    const ArcInstruction *asArc() const override { return this; }

    ArcParams arcParams() const { return _arc.params(); }

    Vec3 from() const override { return this->_core().start; }
    Vec3 to() const override { return this->_to(); }
    ArcDirection direction() const override { return Dir; }

    Vec2 center() const override {
        if (_arc.kind == CenterKind::incremental) {
            const Vec2 s = this->_inArcPlane(from());
            return {double(s.x) + _arc.i, double(s.y) + _arc.j};
        }
        try {
            return MathCircle::calculateCircleCenter(this->_inArcPlane(from()), this->_inArcPlane(to()), Dir,
                                                     radius());
        } catch (const ArcArgumentError &e) {
            throw InstructionException(this->info(), e.toString());
        }
    }

    double radius() const override {
        if (_arc.kind == CenterKind::radius) {
            return this->_adjustRadius(_arc.r);
        }
        if (!RadiusFromCenter) {
            throw InstructionException(this->info(), QStringLiteral("unsupported center"));
        }
        return this->_adjustRadius(this->_inArcPlane(from()).distanceTo(center()));
    }

    double distance() const override {
        double r = 0;
        if (LengthFromCenter && _arc.kind == CenterKind::incremental) {
            r = this->_adjustRadius(this->_inArcPlane(from()).distanceTo(center()));
        } else {
            r = radius();
        }
        try {
            return MathCircle::calculateArcLength(this->_inArcPlane(from()), this->_inArcPlane(to()), r);
        } catch (const ArcArgumentError &e) {
            throw InstructionException(this->info(), e.toString());
        }
    }

    BoundaryBox boundaryBox(const BoundaryBox &box) const override {
        return MathCircle::calculateBoundaryBox(this->_inArcPlane(from()), this->_inArcPlane(to()), center(), Dir)
            .update(box);
    }

    std::int64_t duration() const override {
        return motionDuration(distance(), this->_core().modal->feed, true, this->info());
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
            line += QStringLiteral("with a center at X") + formatNumber(double(s.x) + _arc.i) +
                    QStringLiteral(" Y") + formatNumber(double(s.y) + _arc.j);
        }
        return explainMotion(this->info(), {line}, from(), to(), this->_core(), duration(), this->_toolName());
    }

private:
    // ArcParams without its three optionals' padding: 32 bytes instead of
    // 56 in every arc.
    struct _CompactArc {
        double i = 0, j = 0, r = 0;
        CenterKind kind = CenterKind::radius;
        bool hasI = false, hasJ = false, hasR = false;

        explicit _CompactArc(const ArcParams &a)
            : i(a.i.value_or(0.0)), j(a.j.value_or(0.0)), r(a.r.value_or(0.0)), kind(a.kind), hasI(a.i.has_value()),
              hasJ(a.j.has_value()), hasR(a.r.has_value()) {}
        ArcParams params() const {
            ArcParams a;
            a.kind = kind;
            if (hasI) a.i = i;
            if (hasJ) a.j = j;
            if (hasR) a.r = r;
            return a;
        }
    };
    _CompactArc _arc;
};

}  // namespace gcode
