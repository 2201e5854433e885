#pragma once

// The application's own shortcut table and the routing of a key press that
// reached the main view: the features' shortcuts first (all that match run),
// then the first matching entry of the application's table.

#include "veltra_edit/features/feature/feature.h"

#include <QHash>

#include <map>
#include <vector>

namespace veltra_edit {

// An application action code; equal when the codes are equal.
struct AppActions {
    int code = 0;

    static constexpr int openFiles = 1;
    static constexpr int newFile = 3;
    static constexpr int duplicateTab = 4;
    static constexpr int save = 5;
    static constexpr int saveAs = 6;
    static constexpr int undo = 7;
    static constexpr int redo = 8;
    static constexpr int goToLine = 9;
    static constexpr int alt1 = 100;  // bound so that Alt+1 does nothing else
    static constexpr int alt2 = 101;

    bool operator==(const AppActions &) const = default;
};
inline size_t qHash(AppActions a, size_t seed = 0) { return ::qHash(a.code, seed); }

using AppShortcut = code_editor::EditorShortcut<AppActions>;

// Logical key (Qt::Key) to its shortcuts, in the order they are tried.
const std::map<int, std::vector<AppShortcut>> &defaultAppShortcuts();

// The modifiers of a key event as a keyboard state.
class ModifierState final : public code_editor::KeyboardState {
public:
    explicit ModifierState(Qt::KeyboardModifiers m) : _m(m) {}
    bool isPressed(code_editor::Key) const override { return false; }
    bool controlDown() const override { return _m & Qt::ControlModifier; }
    bool shiftDown() const override { return _m & Qt::ShiftModifier; }
    bool altDown() const override { return _m & Qt::AltModifier; }
    bool metaDown() const override { return _m & Qt::MetaModifier; }

private:
    Qt::KeyboardModifiers _m;
};

struct KeyPress {
    int key = 0;           // Qt::Key
    bool down = true;      // a press or a repeat; false for a release
    const code_editor::KeyboardState *keys = nullptr;
};

// Routes one key event. Answers the application action that matched, if
// any (after `doAction` ran it); releases and modifier keys alone run
// nothing.
std::optional<AppActions> routeShortcut(const KeyPress &press, const FeatureShortcutMap &features,
                                        const std::function<void(AppActions)> &doAction);

}  // namespace veltra_edit
