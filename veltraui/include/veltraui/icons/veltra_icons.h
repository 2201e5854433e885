#pragma once

// VeltraIcons: the kit's own glyph set, for the icons that no Fluent glyph
// stands for. The glyphs are outlines of our own drawing in a 1024-unit em
// square (y down), filled with the non-zero rule, so they stay sharp at any
// size and take any colour; no font file is involved.
//
//   U+E900  isoTolerance: a shaft inside a bore with the fit's limit marks
//           (the ISO tolerance calculator's menu icon)

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>

namespace veltraui {

namespace veltraGlyph {
inline constexpr char16_t isoTolerance = 0xE900;
}  // namespace veltraGlyph

// The outline of a glyph in em units (0..1024 both ways); empty for a code
// point that the set does not hold.
QPainterPath veltraIconPath(char16_t codePoint);

// The glyph in one colour on a transparent square of `size` logical pixels
// (device-pixel ratio of the primary screen); transparent for an unknown code
// point.
QPixmap veltraIconPixmap(char16_t codePoint, const QColor &colour, int size);
QIcon veltraIcon(char16_t codePoint, const QColor &colour, int size = 16);

}  // namespace veltraui
