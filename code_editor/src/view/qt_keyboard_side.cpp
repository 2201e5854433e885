/*
 * Maps a Qt modifier key to a left, right or side-less key. The event overload only unpacks its
 * arguments; the other picks the pair of scan codes for that key and platform and compares, so it
 * can run without an event.
 */
#include "code_editor/src/view/qt_keyboard_side.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace code_editor {

Key modifierKeyWithSide(int qtKey, quint32 scan, const QString& platform)
{
    // Any name other than "windows" selects the second set of codes: with Qt::Key_Shift, scan 62
    // gives shiftRight there but plain shift on Windows.
    const bool windows = platform == QLatin1String("windows");
    struct Sides {
        quint32 left, right;
        Key side, leftKey, rightKey;
    };
    Sides s{};
    switch (qtKey) {
    case Qt::Key_Control:
        s = windows ? Sides{0x1D, 0x11D, Key::control, Key::controlLeft, Key::controlRight}
                    : Sides{37, 105, Key::control, Key::controlLeft, Key::controlRight};
        break;
    case Qt::Key_Shift:
        s = windows ? Sides{0x2A, 0x36, Key::shift, Key::shiftLeft, Key::shiftRight}
                    : Sides{50, 62, Key::shift, Key::shiftLeft, Key::shiftRight};
        break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        s = windows ? Sides{0x38, 0x138, Key::alt, Key::altLeft, Key::altRight}
                    : Sides{64, 108, Key::alt, Key::altLeft, Key::altRight};
        break;
    case Qt::Key_Meta:
        s = windows ? Sides{0x15B, 0x15C, Key::meta, Key::metaLeft, Key::metaRight}
                    : Sides{133, 134, Key::meta, Key::metaLeft, Key::metaRight};
        break;
    // Keys that are not modifiers leave here, whatever their scan code.
    default:
        return Key::other;
    }
    if (scan == s.left)
        return s.leftKey;
    if (scan == s.right)
        return s.rightKey;
    return s.side;
}

Key modifierKeyWithSide(const QKeyEvent& event)
{
    return modifierKeyWithSide(event.key(), event.nativeScanCode(), QGuiApplication::platformName());
}

} // namespace code_editor
