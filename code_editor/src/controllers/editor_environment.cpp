/*
 * Keeps the process-wide EditorEnvironment, which starts with a fake keyboard and clipboard until
 * setEditorEnvironment installs others, and supplies a steady millisecond clock.
 */
#include "code_editor/controllers/editor_environment.h"

namespace code_editor {

namespace {

EditorEnvironment& current()
{
    // Leaked on purpose: panes may be torn down during static destruction.
    static auto* keyboard = new FakeKeyboardState();
    static auto* clipboard = new FakeClipboard();
    static EditorEnvironment environment{keyboard, clipboard, nullptr};
    return environment;
}

} // namespace

const EditorEnvironment& editorEnvironment()
{
    return current();
}

// A null keyboard or clipboard keeps the one in place, while timers and clock are overwritten even
// by null.
void setEditorEnvironment(const EditorEnvironment& environment)
{
    EditorEnvironment& e = current();
    if (environment.keyboard)
        e.keyboard = environment.keyboard;
    if (environment.clipboard)
        e.clipboard = environment.clipboard;
    e.timers = environment.timers;
    e.clock = environment.clock;
}

const Clock& steadyClock()
{
    // The epoch is arbitrary, so only the difference between two readings means anything.
    struct Steady final : Clock {
        std::chrono::milliseconds now() const override
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        }
    };
    static const Steady clock;
    return clock;
}

} // namespace code_editor
