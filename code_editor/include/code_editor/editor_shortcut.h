#pragma once

#include "code_editor/controllers/key_input.h"

#include <QString>

namespace code_editor {

enum class ShortcutModiferState { up, down, any };
// Carried by every shortcut; every shortcut uses `any` and nothing reads it.
enum class ShortcutState { any };

QString toString(ShortcutModiferState s);
QString toString(ShortcutState s);

// A key binding: a requirement for each modifier and an action. Generic over
// the action kind: editor actions here, application codes or callbacks in
// the shell's tables, which match with matchModifier the same way.
template <typename Action>
struct EditorShortcut {
    ShortcutModiferState ctrl = ShortcutModiferState::any;
    ShortcutModiferState shift = ShortcutModiferState::any;
    ShortcutModiferState alt = ShortcutModiferState::up;
    ShortcutModiferState meta = ShortcutModiferState::up;
    ShortcutState keyState = ShortcutState::any;
    Action action;

    // True when the keyboard state satisfies Control, Shift and Alt and no
    // Meta key is down.
    bool matchModifier(const KeyboardState& keys) const
    {
        auto ok = [](ShortcutModiferState req, bool down) {
            return req == ShortcutModiferState::any || req == (down ? ShortcutModiferState::down : ShortcutModiferState::up);
        };
        return ok(ctrl, keys.controlDown()) && ok(shift, keys.shiftDown()) && ok(alt, keys.altDown()) && !keys.metaDown();
    }

    QString toString(const QString& actionText) const
    {
        return QStringLiteral("EditorShortcut{ctrl: ") + code_editor::toString(ctrl) + QStringLiteral(", shift: ")
            + code_editor::toString(shift) + QStringLiteral(", alt: ") + code_editor::toString(alt)
            + QStringLiteral(", meta: ") + code_editor::toString(meta) + QStringLiteral(", action: ") + actionText
            + QLatin1Char('}');
    }
};

} // namespace code_editor
