/*
 * Turns Qt key events into the editor's own KeyInput and offers a keyboard whose state is set by
 * hand. keyInputFromQt picks the Key first, asking modifierSide which key of a modifier pair was
 * used, then adds the event's text if it is printable. The range tests and digit arithmetic depend
 * on the order of the Key enumerators.
 */
#include "code_editor/controllers/key_input.h"

#include <QKeyEvent>

namespace code_editor {

// Holds as long as the modifiers form one unbroken run in Key; another key placed between control
// and metaRight would count as a modifier.
bool isModifierKey(Key key)
{
    return key >= Key::control && key <= Key::metaRight;
}

std::optional<int> keypadDigit(Key key)
{
    if (key >= Key::numpad0 && key <= Key::numpad9)
        return static_cast<int>(key) - static_cast<int>(Key::numpad0);
    return std::nullopt;
}

bool FakeKeyboardState::isPressed(Key key) const
{
    // One bit per key in 64-bit words: value 70 is bit 6 of word 1. pressed_ needs a word for the
    // highest Key value.
    const auto i = static_cast<unsigned>(key);
    return (pressed_[i / 64] >> (i % 64)) & 1u;
}

// Presses are not counted, so one release undoes several presses. The 1ull matters because bit
// numbers go up to 63, too far for a 32-bit int.
void FakeKeyboardState::press(Key key)
{
    const auto i = static_cast<unsigned>(key);
    pressed_[i / 64] |= 1ull << (i % 64);
}

void FakeKeyboardState::release(Key key)
{
    const auto i = static_cast<unsigned>(key);
    pressed_[i / 64] &= ~(1ull << (i % 64));
}

namespace {

enum class Side { unknown, left, right };

// Which physical key of a pair sent the event, from its native codes.
Side modifierSide(const QKeyEvent& event)
{
    // Each platform needs its own table: 0x38 is the left Alt as a Windows scan code but the left
    // Shift as a macOS virtual key.
    const quint32 scan = event.nativeScanCode();
#if defined(Q_OS_WIN)
    switch (scan) {
    case 0x1D: case 0x2A: case 0x38: case 0x15B: return Side::left;   // Ctrl, Shift, Alt, Win
    case 0x11D: case 0x36: case 0x138: case 0x15C: return Side::right; // extended codes
    default: break;
    }
#elif defined(Q_OS_MACOS)
    (void)scan;
    switch (event.nativeVirtualKey()) {
    case 0x3B: case 0x38: case 0x3A: case 0x37: return Side::left;   // kVK_Control, Shift, Option, Command
    case 0x3E: case 0x3C: case 0x3D: case 0x36: return Side::right;
    default: break;
    }
#else
    // X11 and Wayland: evdev codes + 8.
    switch (scan) {
    case 37: case 50: case 64: case 133: return Side::left;   // Control_L, Shift_L, Alt_L, Super_L
    case 105: case 62: case 108: case 134: return Side::right; // Control_R, Shift_R, Alt_R, Super_R
    default: break;
    }
#endif
    return Side::unknown;
}

Key sided(Key left, Key right, Side side)
{
    // Without native codes (synthetic events, some platforms) the key is
    // taken as the left one, the one keyboards have and Alt codes use.
    return side == Side::right ? right : left;
}

} // namespace

KeyInput keyInputFromQt(const QKeyEvent& event)
{
    KeyInput in;
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    const int k = event.key();
    // Digits of the main row have the same Qt codes, so the keypad flag tells them apart: keypad 7
    // gives numpad0 + 7, while the main 7 matches no case below and leaves in.key at its default.
    if (keypad && k >= Qt::Key_0 && k <= Qt::Key_9) {
        in.key = static_cast<Key>(static_cast<int>(Key::numpad0) + (k - Qt::Key_0));
    } else {
        switch (k) {
        case Qt::Key_Control: in.key = sided(Key::controlLeft, Key::controlRight, modifierSide(event)); break;
        case Qt::Key_Shift: in.key = sided(Key::shiftLeft, Key::shiftRight, modifierSide(event)); break;
        case Qt::Key_Alt: in.key = sided(Key::altLeft, Key::altRight, modifierSide(event)); break;
        case Qt::Key_AltGr: in.key = Key::altRight; break;
        case Qt::Key_Meta: in.key = sided(Key::metaLeft, Key::metaRight, modifierSide(event)); break;
        case Qt::Key_Home: in.key = Key::home; break;
        case Qt::Key_End: in.key = Key::end; break;
        case Qt::Key_Left: in.key = Key::left; break;
        case Qt::Key_Right: in.key = Key::right; break;
        case Qt::Key_Up: in.key = Key::up; break;
        case Qt::Key_Down: in.key = Key::down; break;
        case Qt::Key_PageUp: in.key = Key::pageUp; break;
        case Qt::Key_PageDown: in.key = Key::pageDown; break;
        case Qt::Key_Tab: in.key = Key::tab; break;
        // Qt reports Shift+Tab as Backtab. Both become Key::tab, so Shift has to be learned from
        // the keyboard state.
        case Qt::Key_Backtab: in.key = Key::tab; break;
        case Qt::Key_Backspace: in.key = Key::backspace; break;
        case Qt::Key_Delete: in.key = Key::del; break;
        case Qt::Key_Return: in.key = Key::enter; break;
        case Qt::Key_Enter: in.key = Key::enter; break; // keypad Enter is Enter
        case Qt::Key_Escape: in.key = Key::escape; break;
        case Qt::Key_A: in.key = Key::a; break;
        case Qt::Key_X: in.key = Key::x; break;
        case Qt::Key_C: in.key = Key::c; break;
        case Qt::Key_V: in.key = Key::v; break;
        case Qt::Key_F: in.key = Key::f; break;
        case Qt::Key_R: in.key = Key::r; break;
        case Qt::Key_F3: in.key = Key::f3; break;
        default: break;
        }
    }
    const QString text = event.text();
    bool printable = !text.isEmpty();
    // One control character rejects the whole text. Qt can send such text for Enter, Backspace or
    // Ctrl+C, which must act through in.key alone.
    for (const QChar ch : text) {
        if (ch.category() == QChar::Other_Control) {
            printable = false;
            break;
        }
    }
    if (printable)
        in.text = text;
    return in;
}

} // namespace code_editor
