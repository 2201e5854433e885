/*
 * Turns shortcut states into text.
 */
#include "code_editor/editor_shortcut.h"

namespace code_editor {

QString toString(ShortcutModiferState s)
{
    switch (s) {
    case ShortcutModiferState::up: return QStringLiteral("ShortcutModiferState.up");
    case ShortcutModiferState::down: return QStringLiteral("ShortcutModiferState.down");
    case ShortcutModiferState::any: return QStringLiteral("ShortcutModiferState.any");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled one.
    return QString();
}

QString toString(ShortcutState)
{
    return QStringLiteral("ShortcutState.any");
}

} // namespace code_editor
