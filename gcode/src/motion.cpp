#include "gcode/motion.h"

#include <algorithm>
#include <cmath>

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
    return {};
}

QString toString(PositionMode mode) {
    return mode == PositionMode::absolute ? QStringLiteral("PositionMode.absolute")
                                          : QStringLiteral("PositionMode.incremental");
}

QString toString(OriginMode) { return QStringLiteral("Origin machine"); }

const ModalSnapshot ModalSnapshot::initial{};

size_t qHash(const ModalSnapshot &v, size_t seed) noexcept {
    return qHashMulti(seed, v.feed, v.spindleSpeed, v.rapidFeed, v.previousFeed, v.previousSpindleSpeed,
                      reinterpret_cast<quintptr>(v.tool), static_cast<int>(v.correctorMode), v.hasPrevious,
                      static_cast<int>(v.previousCorrectorMode), v.feedPerRevolution);
}

QStringList InstructionParam::notConsumed() const {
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

ArcParams takeArcParams(InstructionParam &params, const LineInfo &info, const QString &errorMessage,
                        ArcPlane plane) {
    ArcParams arc;
    arc.i = params.consumeI();
    if (plane == ArcPlane::zx) {
        arc.k = params.consumeK();
    } else {
        arc.j = params.consumeJ();
    }
    arc.r = params.consumeR();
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
    const double tolerance = std::max(0.002, 0.001 * fromStart);
    if (std::fabs(fromStart - fromEnd) <= tolerance) {
        return;
    }
    throw InstructionException(info, QStringLiteral("The center is not on the arc: it lies ") + formatFixed3(fromStart) +
                                         QStringLiteral("mm from the start and ") + formatFixed3(fromEnd) +
                                         QStringLiteral("mm from the end"));
}

std::int64_t motionDuration(double distance, double feed, bool checkZero, const LineInfo &info) {
    if (checkZero && feed == 0) {
        throw InstructionException(info, QStringLiteral("Feedrate cannot be 0"));
    }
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
    return motionDuration(distance, modal.feed * std::fabs(modal.spindleSpeed), true, info);
}

QStringList explainMotion(const LineInfo &info, const QStringList &own, const Vec3 &from, const Vec3 &to,
                          const SnapshotCore &core, std::int64_t duration, const QString &toolName) {
    const ModalSnapshot &m = *core.modal;
    auto change = [&](double previous, double current, const char *unit) {
        QString prefix;
        if (!m.hasPrevious || previous != current) {
            prefix = (m.hasPrevious ? formatNumber(previous) : QStringLiteral("null")) + QLatin1Char(' ') +
                     QLatin1String(unit) + QStringLiteral(" -> ");
        }
        return prefix + formatNumber(current) + QLatin1Char(' ') + QLatin1String(unit);
    };
    QStringList lines;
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
