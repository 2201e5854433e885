#include "code_editor/input/qt_keyboard_state.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace code_editor {

KeyInput QtKeyboardState::record(const QKeyEvent& event)
{
    const KeyInput in = keyInputFromQt(event);
    const auto bit = static_cast<std::size_t>(in.key);
    if (in.key == Key::other) {
        // Keys outside the editor's table all share one name, so they cannot
        // be told apart by it: "pressed" here means the event just recorded
        // was their press (auto-repeats included), which is exactly what the
        // pane asks right after recording it.
        if (event.type() == QEvent::KeyPress)
            otherPressed_ = true;
        else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat())
            otherPressed_ = false;
    } else if (bit < pressed_.size()) {
        if (event.type() == QEvent::KeyPress)
            pressed_.set(bit);
        else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat())
            pressed_.reset(bit);
    }
    return in;
}

Qt::KeyboardModifiers QtKeyboardState::modifiers() const
{
    return QGuiApplication::keyboardModifiers();
}

bool QtKeyboardState::isPressed(Key key) const
{
    if (key == Key::other)
        return otherPressed_;
    const auto bit = static_cast<std::size_t>(key);
    if (bit >= pressed_.size() || !pressed_.test(bit))
        return false;
    switch (key) {
    case Key::control: case Key::controlLeft: case Key::controlRight: return controlDown();
    case Key::shift: case Key::shiftLeft: case Key::shiftRight: return shiftDown();
    case Key::alt: case Key::altLeft: case Key::altRight: return altDown();
    case Key::meta: case Key::metaLeft: case Key::metaRight: return metaDown();
    default: return true;
    }
}

bool QtKeyboardState::controlDown() const
{
    return modifiers().testFlag(Qt::ControlModifier);
}

bool QtKeyboardState::shiftDown() const
{
    return modifiers().testFlag(Qt::ShiftModifier);
}

bool QtKeyboardState::altDown() const
{
    return modifiers().testFlag(Qt::AltModifier);
}

bool QtKeyboardState::metaDown() const
{
    return modifiers().testFlag(Qt::MetaModifier);
}

} // namespace code_editor
