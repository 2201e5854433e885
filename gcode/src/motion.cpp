/*
 * Holds the shared arithmetic of motions: reading arc words, checking centres, estimating times,
 * describing leads and writing the explanation text. Times are whole microseconds, from
 * millimetres and millimetres per minute. feedDuration turns a feed per revolution into one per
 * minute before calling motionDuration, while surfaceSpeedDuration sums pieces itself because the
 * spindle speed changes with the diameter. leadOf turns a PathOffset into a lead that leadBox can
 * then bound. Bad input is reported by exceptions carrying the LineInfo of the command.
 */
#include "gcode/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gcode {

QString toString(CorrectorMode mode) {
    switch (mode) {
    case CorrectorMode::none:
        return QStringLiteral("CorrectorMode.none");
    case CorrectorMode::left:
        return QStringLiteral("CorrectorMode.left");
    case CorrectorMode::right:
        return QStringLiteral("CorrectorMode.right");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return {};
}

QString toString(PositionMode mode) {
    return mode == PositionMode::absolute ? QStringLiteral("PositionMode.absolute")
                                          : QStringLiteral("PositionMode.incremental");
}

QString toString(OriginMode) { return QStringLiteral("Origin machine"); }

const ModalSnapshot ModalSnapshot::initial{};

size_t qHash(const ModalSnapshot &v, size_t seed) noexcept {
    // The tool enters by address, so two tools with equal contents stored in different places
    // count as different here.
    return qHashMulti(seed, v.feed, v.spindleSpeed, v.rapidFeed, v.previousFeed, v.previousSpindleSpeed,
                      reinterpret_cast<quintptr>(v.tool), static_cast<int>(v.correctorMode), v.hasPrevious,
                      static_cast<int>(v.previousCorrectorMode), v.feedPerRevolution, v.constantSurfaceSpeed,
                      v.spindleLimit);
}

QStringList InstructionParam::notConsumed() const {
    // The order of the letters comes from these tests and not from the order in the program line.
    QStringList letters;
    if (i) letters << QStringLiteral("I");
    if (j) letters << QStringLiteral("J");
    if (k) letters << QStringLiteral("K");
    if (r) letters << QStringLiteral("R");
    if (t) letters << QStringLiteral("T");
    if (h) letters << QStringLiteral("H");
    if (d) letters << QStringLiteral("D");
    if (q) letters << QStringLiteral("Q");
    if (p) letters << QStringLiteral("P");
    return letters;
}

// Takes the centre words out of params and decides which form they use. R alone selects the radius
// form, one or more offsets without R the incremental form; both together, or neither, raise
// errorMessage.
ArcParams takeArcParams(InstructionParam &params, const LineInfo &info, const QString &errorMessage,
                        ArcPlane plane) {
    ArcParams arc;
    arc.i = params.consumeI();
    if (plane == ArcPlane::zx) {
        arc.k = params.consumeK();
        // Lathe programs carry a J now and then (a mill's habit): taken and
        // ignored, as it names no axis of the lathe's plane.
        (void)params.consumeJ();
    } else {
        arc.j = params.consumeJ();
    }
    arc.r = params.consumeR();
    // This asks whether a word is present, not whether it differs from 0, so I0 alone is enough
    // for the incremental form. A J dropped on the ZX plane does not count.
    const bool offsets = arc.i || arc.j || arc.k;
    if (arc.r && !offsets) {
        arc.kind = CenterKind::radius;
    } else if (offsets && !arc.r) {
        arc.kind = CenterKind::incremental;
    } else {
        throw InvalidParameterException(info, errorMessage);
    }
    return arc;
}

void checkCenterOnCircle(const Vec2 &start, const Vec2 &end, const Vec2 &center, const LineInfo &info) {
    const double fromStart = start.distanceTo(center);
    const double fromEnd = end.distanceTo(center);
    // The allowed difference grows with the radius: 0.01 mm at a radius of 10, but never under
    // 0.002 mm, which applies up to a radius of 2.
    const double tolerance = MathCircle::chordTolerance(fromStart);
    if (std::fabs(fromStart - fromEnd) <= tolerance) {
        return;
    }
    throw InstructionException(info, QStringLiteral("The center is not on the arc: it lies ") + formatFixed3(fromStart) +
                                         QStringLiteral("mm from the start and ") + formatFixed3(fromEnd) +
                                         QStringLiteral("mm from the end"));
}

// With checkZero off a feed of 0 is still refused, but by the range test: the division gives
// infinity, or NaN for a zero distance, and neither passes.
std::int64_t motionDuration(double distance, double feed, bool checkZero, const LineInfo &info) {
    if (checkZero && feed == 0) {
        throw InstructionException(info, QStringLiteral("Feedrate cannot be 0"));
    }
    // Minutes become microseconds: 100 mm at 200 mm/min is half a minute, or 30,000,000.
    const double us = std::round(distance / feed * 60'000'000.0);
    // 2^63 is exactly representable; anything at or beyond it has no count.
    if (!(us > -9.2233720368547758e18 && us < 9.2233720368547758e18)) {
        throw InstructionException(info, QStringLiteral("Duration out of range: ") + formatNumber(us));
    }
    return static_cast<std::int64_t>(us);
}

std::int64_t feedDuration(double distance, const ModalSnapshot &modal, const LineInfo &info) {
    if (!modal.feedPerRevolution) {
        return motionDuration(distance, modal.feed, true, info);
    }
    if (modal.feed == 0) {
        throw InstructionException(info, QStringLiteral("Feedrate cannot be 0"));
    }
    if (modal.spindleSpeed == 0) {
        throw SpindleSpeedUnknown(info, QStringLiteral("The feed is per revolution and no spindle speed (S) is known"));
    }
    // A feed of 0.2 mm per revolution at 1000 rpm is 200 mm/min. The sign of the spindle speed is
    // dropped, as it would make the time negative.
    return motionDuration(distance, modal.feed * std::fabs(modal.spindleSpeed), true, info);
}

// Adds up the time of a cut whose spindle speed follows the diameter. Under this mode
// modal.spindleSpeed is a cutting speed and not a number of revolutions.
std::int64_t surfaceSpeedDuration(std::span<const TurnedPiece> pieces, const ModalSnapshot &modal,
                                  const LineInfo &info) {
    if (modal.feed == 0) {
        throw InstructionException(info, QStringLiteral("Feedrate cannot be 0"));
    }
    const double cuttingSpeed = std::fabs(modal.spindleSpeed);  // m/min
    if (cuttingSpeed == 0) {
        throw SpindleSpeedUnknown(info, QStringLiteral("The feed is per revolution and no cutting speed (S) is "
                                                       "known under constant surface speed (G96)"));
    }
    const double feed = std::fabs(modal.feed);  // mm per revolution
    // Zero or a negative value means that no limit is set.
    const double limit = modal.spindleLimit > 0 ? modal.spindleLimit : 0;
    // The spindle reaches its limit below this diameter.
    const double limitDiameter = limit > 0 ? 1000 * cuttingSpeed / (std::numbers::pi * limit) : 0;
    // Minutes per millimetre at diameter d above the limit diameter: one
    // revolution, pi * d / (1000 * S) minutes, feeds `feed` millimetres.
    const double perMmAndDiameter = std::numbers::pi / (1000 * cuttingSpeed * feed);
    double minutes = 0;
    // A piece whose ends lie on one side of the limit diameter follows one
    // rule; one that crosses it is cut there.
    auto sameSide = [&](double length, double d0, double d1) {
        if (length <= 0) {
            return;
        }
        if (limit <= 0 || std::min(d0, d1) >= limitDiameter) {
            // Time per millimetre grows in proportion to the diameter, so the mean of the end
            // diameters is exact for an even taper. At 100 m/min and 0.2 mm per revolution, 10 mm
            // from diameter 20 to 40 takes about 0.047 minutes.
            minutes += perMmAndDiameter * length * (d0 + d1) / 2;
            return;
        }
        // The spindle stays at its limit here, so the diameter no longer matters: at 2000 rpm and
        // 0.2 mm per revolution the feed is 400 mm/min, and 10 mm takes 0.025 minutes.
        minutes += length / (feed * limit);
    };
    auto linear = [&](double length, double d0, double d1) {
        // Only a piece lying wholly on the axis is refused, since it would need endless spindle
        // speed over its whole length. One that merely reaches the axis still has a finite time.
        if (limit <= 0 && d0 == 0 && d1 == 0 && length > 0) {
            throw SpindleSpeedUnknown(info, QStringLiteral("Under constant surface speed (G96) the spindle speed "
                                                           "on the axis has no limit (G50 S)"));
        }
        // The strict test leaves a piece that only touches the limit diameter whole, and
        // guarantees that d0 and d1 differ for the division below.
        if (limit > 0 && (d0 - limitDiameter) * (d1 - limitDiameter) < 0) {
            const double t = (limitDiameter - d0) / (d1 - d0);
            // Passing limitDiameter itself matters: sameSide compares the smaller diameter with
            // it, so the half below takes the limited rule and the half above the other one. With
            // a limit diameter of 15 and ends of 10 and 30, t is 0.25.
            sameSide(length * t, d0, limitDiameter);
            sameSide(length * (1 - t), limitDiameter, d1);
            return;
        }
        sameSide(length, d0, d1);
    };
    for (const TurnedPiece &piece : pieces) {
        linear(piece.length, piece.d0, piece.d1);
    }
    // Rounding once after the sum keeps the errors of many short pieces from adding up.
    const double us = std::round(minutes * 60'000'000.0);
    if (!(us > -9.2233720368547758e18 && us < 9.2233720368547758e18)) {
        throw InstructionException(info, QStringLiteral("Duration out of range: ") + formatNumber(us));
    }
    return static_cast<std::int64_t>(us);
}

// Gives the extra piece between the tool's position and the start of the move's body. There is
// none without a record, without a lead, or when the tool already stands at that start.
std::optional<MoveLead> leadOf(const PathOffset *offset, const Vec3 &from, double toolRadius) {
    if (!offset || offset->lead == PathOffset::Lead::none || from.xy() == offset->bodyStart) {
        return std::nullopt;
    }
    MoveLead lead;
    lead.end = offset->bodyStart;
    if (offset->lead == PathOffset::Lead::corner) {
        lead.arc = true;
        lead.center = offset->corner;
        // The tool centre keeps one tool radius away from the corner while rolling round it.
        lead.radius = toolRadius;
        lead.direction = offset->cornerDirection;
        // calculateSweep reads equal ends as a whole turn; the comparison with bodyStart above has
        // already sorted that case out. A right-angled corner gives a quarter turn.
        lead.sweep = MathCircle::calculateSweep(from.xy(), offset->bodyStart, offset->corner, offset->cornerDirection);
        // An outside corner turns by at most half a circle; more is the
        // rounding of a corner too slight to draw.
        if (lead.sweep > 1.5 * std::numbers::pi) {
            // The centre, radius and sweep stay filled in, so readers must look at arc first, as
            // leadBox does.
            lead.arc = false;
        }
    }
    return lead;
}

BoundaryBox leadBox(const MoveLead &lead, const Vec2 &from) {
    if (!lead.arc) {
        return BoundaryBox::fromVector(from, lead.end);
    }
    // The ends alone are not enough here, because the arc can bulge past both of them.
    return MathCircle::calculateBoundaryBox(from, lead.end, lead.center, lead.direction);
}

QStringList explainMotion(const LineInfo &info, const QStringList &own, const Vec3 &from, const Vec3 &to,
                          const SnapshotCore &core, std::int64_t duration, const QString &toolName) {
    const ModalSnapshot &m = *core.modal;
    // Shows the old value before the new one only when they differ. With no earlier state the word
    // null takes the old value's place, even if the stored numbers are equal.
    auto change = [&](double previous, double current, const char *unit) {
        QString prefix;
        if (!m.hasPrevious || previous != current) {
            prefix = (m.hasPrevious ? formatNumber(previous) : QStringLiteral("null")) + QLatin1Char(' ') +
                     QLatin1String(unit) + QStringLiteral(" -> ");
        }
        return prefix + formatNumber(current) + QLatin1Char(' ') + QLatin1String(unit);
    };
    QStringList lines;
    // Ten lines are fixed and the rest come from own; the number is only a size hint for the list.
    lines.reserve(own.size() + 10);
    lines << QString(33, QLatin1Char('='));
    lines << QStringLiteral("GCODE: ") + info.toString();
    for (const QString &line : own) {
        lines << QStringLiteral("  ") + line;
    }
    lines << QStringLiteral("  Context: (modal action)");
    lines << QStringLiteral("    Start position: ") + str(from);
    lines << QStringLiteral("    End position: ") + str(to);
    lines << QStringLiteral("    Feedrate: ") + change(m.previousFeed, m.feed, "mm/m");
    lines << QStringLiteral("    Spindle speed: ") + change(m.previousSpindleSpeed, m.spindleSpeed, "rpm");
    QString corrector;
    if (!m.hasPrevious || m.previousCorrectorMode != m.correctorMode) {
        corrector = (m.hasPrevious ? toString(m.previousCorrectorMode) : QStringLiteral("null")) +
                    QStringLiteral(" -> ");
    }
    lines << QStringLiteral("    Corrector: ") + corrector + toString(m.correctorMode);
    lines << QStringLiteral("    Estimated duration: ") + formatDuration(duration);
    lines << QStringLiteral("    Tool: ") + toolName;
    return lines;
}

}  // namespace gcode
