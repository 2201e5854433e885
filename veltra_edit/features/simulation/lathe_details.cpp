/*
 * Turns one lathe motion into display lines, taking every phrase from the translation tables. The
 * instruction is first tested for being both a turning instruction and a positional one; otherwise
 * a single fallback line is returned. Geometry then comes from the move, while feed and spindle
 * values come from the modal snapshot in its turning context, which must not be null.
 */
#include "veltra_edit/features/simulation/lathe_details.h"

#include "gcode/exceptions.h"
#include "gcode/text_forms.h"
#include "gcode/turning_machine.h"
#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit::simulation {

namespace {

QString _number(double v) { return QString::number(v, 'f', 3); }

// Speeds and feeds as written, without trailing zeros ("0.2", "3000").
QString _value(double v) { return QString::number(v, 'g', 12); }

}  // namespace

QStringList latheDetails(const ::gcode::Instruction &instruction) {
    const auto *turning = dynamic_cast<const ::gcode::TurningInstruction *>(&instruction);
    const ::gcode::PositionalInstruction *move = instruction.asPositional();
    if (!turning || !move) return {i18n::t().features.tovel2.lathe.none};
    const auto &t = i18n::t().features.tovel2.lathe;
    const ::gcode::ModalSnapshot &modal = *turning->context().modal;
    // Positions hold the radius; the program writes X as a diameter.
    auto x = [](const ::gcode::Vec3 &p) { return _number(2 * double(p.x)); };
    auto z = [](const ::gcode::Vec3 &p) { return _number(p.z); };
    const ::gcode::Vec3 from = move->from();
    const ::gcode::Vec3 to = move->to();

    QStringList lines;
    lines << t.line(QString::number(instruction.info().line + 1), instruction.info().code);
    // Arcs are tested first, so an arc gets its centre and radius and never reaches the rapid or
    // feed wording.
    if (const ::gcode::ArcInstruction *arc = instruction.asArc()) {
        lines << (arc->direction() == ::gcode::ArcDirection::clockwise ? t.clockwise(x(to), z(to))
                                                                       : t.counterclockwise(x(to), z(to)));
        const ::gcode::Vec2 c = arc->center();  // (z, x as a radius)
        // The centre's axes are swapped against the text's order: a centre of (-20, 15) is passed
        // as X 30.000 and Z -20.000.
        lines << t.center(_number(2 * double(c.y)), _number(c.x));
        lines << t.radius(_number(arc->radius()));
    } else if (move->rapid()) {
        lines << t.rapid(x(to), z(to));
    } else {
        lines << t.feedMove(x(to), z(to));
    }
    lines << t.start(x(from), z(from));
    lines << t.end(x(to), z(to));
    lines << t.distance(_number(move->distance()));
    if (move->rapid()) {
        lines << t.rapidFeed;
    } else {
        lines << (modal.feedPerRevolution ? t.feedPerRevolution(_value(modal.feed)) : t.feedPerMinute(_value(modal.feed)));
    }
    lines << (modal.constantSurfaceSpeed ? t.cuttingSpeed(_value(modal.spindleSpeed))
                                         : t.spindleSpeed(_value(modal.spindleSpeed)));
    // A limit of zero or less adds no line.
    if (modal.spindleLimit > 0) lines << t.spindleLimit(_value(modal.spindleLimit));
    // The text is built before it is appended, so an unknown spindle speed leaves just the
    // substitute line; other exceptions reach the caller.
    try {
        lines << t.duration(::gcode::formatDuration(move->duration()));
    } catch (const ::gcode::SpindleSpeedUnknown &) {
        lines << i18n::t().features.tovel2.play.timeUnknown;
    }
    return lines;
}

}  // namespace veltra_edit::simulation
