#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace veltraui {

// Glyphs are named by the code points of the Windows icon font the screens
// were drawn with; each one used maps to an SVG of the Fluent System Icons
// embedded at build time (see icon_table.cpp, the only list).
namespace glyph {
inline constexpr char16_t add = 0xE710;
inline constexpr char16_t more = 0xE712;
inline constexpr char16_t settings = 0xE713;
inline constexpr char16_t phone = 0xE717;
inline constexpr char16_t home = 0xE80F;
inline constexpr char16_t document = 0xE8A5;
inline constexpr char16_t close = 0xE8BB;
inline constexpr char16_t copy = 0xE8C8;
inline constexpr char16_t info = 0xE946;
inline constexpr char16_t chevronRightSmall = 0xE970;
inline constexpr char16_t chevronDown = 0xE70D;
inline constexpr char16_t caretLeft = 0xEDD9;
inline constexpr char16_t caretRight = 0xEDDA;
inline constexpr char16_t reveal = 0xE7B3;
inline constexpr char16_t ping = 0xE701;
inline constexpr char16_t checkMark = 0xE73E;
inline constexpr char16_t errorBadge = 0xEA39;
inline constexpr char16_t warning = 0xE7BA;
inline constexpr char16_t completed = 0xE930;
inline constexpr char16_t folder = 0xE8B7;
inline constexpr char16_t save = 0xE74E;
inline constexpr char16_t edit = 0xE70F;
inline constexpr char16_t globe = 0xE774;
inline constexpr char16_t unsaved = 0xE915;
}  // namespace glyph

// The Fluent icon name for a code point, or an empty string for one that the
// table does not know.
QString iconName(char16_t codePoint);

// The glyph drawn in one colour at `size` logical pixels (device-pixel ratio
// of the primary screen). Unknown code points give a transparent pixmap and a
// warning in the log, never a crash.
QPixmap glyphPixmap(char16_t codePoint, const QColor &colour, int size);
QIcon glyphIcon(char16_t codePoint, const QColor &colour, int size = 16);

// A PNG image (the bytes of the file, or a file or resource path); null when
// it is not one. Unlike QPixmap's own loading, which probes the format by
// loading every image-format plugin installed, this reads PNG only: a start-up
// cost the program's logos need not pay.
QPixmap pngPixmap(const QByteArray &bytes);
QPixmap pngPixmapFromFile(const QString &path);

}  // namespace veltraui

namespace veltraui {
// Registers the kit's embedded assets (icons, licence texts); idempotent.
// Every entry point that reads them calls it, so callers never need to.
void ensureKitResources();
}  // namespace veltraui
