#pragma once

// Building blocks of the calculators' technical drawings, all as filled
// outlines: strokes turned into shapes, arrowheads, hatching clipped to a
// section, and a small stroke alphabet for the dimension labels, so that a
// drawing is only paths filled in one colour and needs no font.

#include <QPainterPath>
#include <QString>

namespace veltra_edit::line_art {

// The outline of a stroke of `width` along `line`.
QPainterPath stroke(const QPainterPath &line, qreal width, Qt::PenCapStyle cap = Qt::FlatCap);
QPainterPath segment(QPointF from, QPointF to, qreal width);

// A filled arrowhead whose tip lies at `tip`, pointing away from `from`.
QPainterPath arrowHead(QPointF tip, QPointF from, qreal length, qreal halfWidth);
// A dimension line from a to b with an arrowhead at each end pointing
// outwards onto the extension lines (or only at b).
QPainterPath dimension(QPointF a, QPointF b, qreal width, bool bothEnds = true);

// Parallel strokes across `region`, `spacing` apart measured across the
// strokes, at `angleDeg` (0: horizontal, 45: rising to the right on a y-down
// canvas is -45), cut to the region.
QPainterPath hatch(const QPainterPath &region, qreal spacing, qreal angleDeg, qreal width);

// `text` in the stroke alphabet (A D H P d h r 0-9 = ° Ø, blank); a "_"
// writes the next character as a subscript. The text's left end of its
// baseline lies at `origin`; `height` is the capital height; the text runs
// at `angleDeg` (90: reading upwards). Unknown characters leave a gap.
QPainterPath label(const QString &text, QPointF origin, qreal height, qreal angleDeg = 0, qreal weight = 0.11);
// The advance of `text` at `height` (for centring).
qreal labelWidth(const QString &text, qreal height);

}  // namespace veltra_edit::line_art
