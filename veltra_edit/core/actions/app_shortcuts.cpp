/*
 * Holds the application's key table and matches a key press against it after the features have had
 * their turn. A feature that ran does not end the search, so one press can run several feature
 * actions and one application action. The result speaks of the application action alone: it is
 * empty even when a feature's shortcut has run.
 */
#include "veltra_edit/core/actions/app_shortcuts.h"

namespace veltra_edit {

namespace {

using code_editor::ShortcutModiferState;
constexpr auto up = ShortcutModiferState::up;
constexpr auto down = ShortcutModiferState::down;
constexpr auto any = ShortcutModiferState::any;

// Meta is fixed to `up` for every entry; a combination that needs it cannot be written with this
// helper.
AppShortcut _s(ShortcutModiferState ctrl, ShortcutModiferState shift, ShortcutModiferState alt, int code) {
    AppShortcut s;
    s.ctrl = ctrl;
    s.shift = shift;
    s.alt = alt;
    s.meta = up;
    s.action = AppActions{code};
    return s;
}

bool _isModifier(int key) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

}  // namespace

const std::map<int, std::vector<AppShortcut>> &defaultAppShortcuts() {
    // Built on the first call and then shared. Entries of one key should exclude each other, since
    // the first match wins: Ctrl+Shift+Z fits just the redo entry and Ctrl+Z just the undo one.
    static const std::map<int, std::vector<AppShortcut>> table = {
        {Qt::Key_Z, {_s(down, down, up, AppActions::redo), _s(down, up, up, AppActions::undo)}},
        {Qt::Key_Y, {_s(down, up, up, AppActions::redo)}},
        {Qt::Key_O, {_s(down, any, up, AppActions::openFiles)}},
        {Qt::Key_N, {_s(down, any, up, AppActions::newFile)}},
        {Qt::Key_D, {_s(down, down, up, AppActions::duplicateTab)}},
        {Qt::Key_S, {_s(down, up, up, AppActions::save), _s(down, down, up, AppActions::saveAs)}},
        {Qt::Key_1, {_s(up, any, down, AppActions::alt1)}},
        {Qt::Key_2, {_s(up, any, down, AppActions::alt2)}},
        {Qt::Key_G, {_s(down, up, up, AppActions::goToLine)}},
    };
    return table;
}

std::optional<AppActions> routeShortcut(const KeyPress &press, const FeatureShortcutMap &features,
                                        const std::function<void(AppActions)> &doAction) {
    // `keys` is dereferenced below, so a press without a keyboard state ends here.
    if (!press.down || !press.keys || _isModifier(press.key)) return std::nullopt;
    if (const auto it = features.find(press.key); it != features.end())
        for (const auto &s : it->second)
            if (s.matchModifier(*press.keys) && s.action) s.action();
    const auto &table = defaultAppShortcuts();
    if (const auto it = table.find(press.key); it != table.end())
        for (const auto &s : it->second)
            if (s.matchModifier(*press.keys)) {
                // A match is reported even when there is no callback to run it.
                if (doAction) doAction(s.action);
                return s.action;
            }
    return std::nullopt;
}

}  // namespace veltra_edit
