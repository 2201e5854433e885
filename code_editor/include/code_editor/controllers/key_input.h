#pragma once

#include <QString>

#include <optional>

class QKeyEvent;

namespace code_editor {

// The key identities the editor's key path distinguishes.
enum class Key {
    other,
    // modifiers: left, right and without side
    control, controlLeft, controlRight,
    shift, shiftLeft, shiftRight,
    alt, altLeft, altRight,
    meta, metaLeft, metaRight,
    // the keys of the editor's table
    home, end, left, right, up, down, pageUp, pageDown,
    tab, backspace, del, enter, escape,
    a, x, c, v, f, r, f3,
    // numeric keypad digits
    numpad0, numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8, numpad9,
};

bool isModifierKey(Key key);
// The digit of a keypad digit key, or nothing.
std::optional<int> keypadDigit(Key key);

// One key event as the controllers see it: no window needed.
struct KeyInput {
    Key key = Key::other;
    // The character text the key types; nothing for keys that type none.
    // Control characters never count as typed text.
    std::optional<QString> text;
};

// Which keys are down now (and so, at a pointer press, which modifiers).
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool isPressed(Key key) const = 0;
    virtual bool controlDown() const = 0;
    virtual bool shiftDown() const = 0;
    virtual bool altDown() const = 0;
    virtual bool metaDown() const = 0;
};

// A settable keyboard state for tests and the script driver.
class FakeKeyboardState final : public KeyboardState {
public:
    bool isPressed(Key key) const override;
    bool controlDown() const override { return control || isPressed(Key::controlLeft) || isPressed(Key::controlRight); }
    bool shiftDown() const override { return shift || isPressed(Key::shiftLeft) || isPressed(Key::shiftRight); }
    bool altDown() const override { return alt || isPressed(Key::altLeft) || isPressed(Key::altRight); }
    bool metaDown() const override { return meta || isPressed(Key::metaLeft) || isPressed(Key::metaRight); }

    void press(Key key);
    void release(Key key);

    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

private:
    unsigned long long pressed_[2] = {0, 0};
};

// Maps a Qt key event. Keypad Enter is Enter; keypad digits keep their
// keypad identity; text holding a control character is no text (a Tab or
// Ctrl+letter never types). Qt does not tell left from right modifiers
// portably: the side comes from the native scan code (virtual key on
// macOS); without one a modifier counts as the left key.
KeyInput keyInputFromQt(const QKeyEvent& event);

} // namespace code_editor
