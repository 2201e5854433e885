#pragma once

#include "code_editor/controllers/key_input.h"

#include <QtGlobal>

#include <bitset>

class QKeyEvent;

namespace code_editor {

// The keyboard state of the running application, for the panes: which keys
// are down (tracked from the key events the editor sees, sides of modifiers
// from their native scan codes) and which modifiers are down (Qt's own state,
// which every input event refreshes, mouse presses included).
//
// A modifier key counts as pressed only while Qt also reports its modifier,
// so a release lost to another window cannot leave Control stuck down.
// The view feeds every key event through record() before it hands the
// returned KeyInput to Controller::keyEvent. UI thread only.
class QtKeyboardState final : public KeyboardState {
public:
    // Records a press or release and answers the event as the panes see it.
    KeyInput record(const QKeyEvent& event);
    // Forgets every key (focus left the window).
    void clear()
    {
        pressed_.reset();
        otherPressed_ = false;
    }

    bool isPressed(Key key) const override;
    bool controlDown() const override;
    bool shiftDown() const override;
    bool altDown() const override;
    bool metaDown() const override;

private:
    Qt::KeyboardModifiers modifiers() const;
    std::bitset<64> pressed_;
    bool otherPressed_ = false;
};

} // namespace code_editor
