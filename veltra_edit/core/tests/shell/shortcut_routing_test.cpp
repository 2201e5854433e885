/*
 * Checks how routeShortcut turns a key event and the held modifiers into actions. Matching feature
 * shortcuts run first, then the application's own action is passed to a callback. The tests record
 * what ran, as a code or as a log, so both the choice and the order can be compared.
 */
#include "veltra_edit/core/actions/app_shortcuts.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit;

// Gives the code passed to the callback, or nothing when no application action matched. The event
// holds a pointer to the modifier state, which therefore has to outlive the call.
std::optional<int> _route(int key, Qt::KeyboardModifiers mods, const FeatureShortcutMap &features = {},
                          bool down = true) {
    const ModifierState state(mods);
    std::optional<int> ran;
    routeShortcut({key, down, &state}, features, [&](AppActions a) { ran = a.code; });
    return ran;
}

TEST(ShortcutRouting, ApplicationTable) {
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier, M = Qt::MetaModifier;
    // Shift decides between undo and redo on Z and between save and save as on S, is needed for D,
    // and makes no difference for O.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<int> action;
    } cases[] = {
        {Qt::Key_Z, C | S, AppActions::redo},
        {Qt::Key_Z, C, AppActions::undo},
        {Qt::Key_Y, C, AppActions::redo},
        {Qt::Key_O, C, AppActions::openFiles},
        {Qt::Key_O, C | S, AppActions::openFiles},
        {Qt::Key_O, C | A, std::nullopt},
        {Qt::Key_N, C | S, AppActions::newFile},
        {Qt::Key_D, C | S, AppActions::duplicateTab},
        {Qt::Key_D, C, std::nullopt},
        {Qt::Key_S, C, AppActions::save},
        {Qt::Key_S, C | S, AppActions::saveAs},
        {Qt::Key_1, A, AppActions::alt1},
        {Qt::Key_2, A | S, AppActions::alt2},
        {Qt::Key_1, C | A, std::nullopt},
        {Qt::Key_G, C, AppActions::goToLine},
        {Qt::Key_S, C | M, std::nullopt},  // Meta never matches
        {Qt::Key_F, C, std::nullopt},      // the editor's own key
        {Qt::Key_Control, C, std::nullopt},
        {Qt::Key_Shift, S, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_route(c.key, c.mods), c.action) << c.key << " mods " << int(c.mods);
    EXPECT_EQ(_route(Qt::Key_S, Qt::ControlModifier, {}, false), std::nullopt);  // a release
}

TEST(ShortcutRouting, FeatureShortcutsRunFirstAndDoNotHideTheApplicationAction) {
    QStringList log;
    FeatureShortcut ctrlS;
    ctrlS.ctrl = code_editor::ShortcutModiferState::down;
    ctrlS.action = [&] { log << "feature 1"; };
    FeatureShortcut anyS = ctrlS;
    anyS.ctrl = code_editor::ShortcutModiferState::any;
    anyS.action = [&] { log << "feature 2"; };
    FeatureShortcut noCtrl = ctrlS;
    noCtrl.ctrl = code_editor::ShortcutModiferState::up;
    noCtrl.action = [&] { log << "not run"; };
    // noCtrl sits between the two that match, so the log also shows that a mismatch does not stop
    // the ones after it.
    const FeatureShortcutMap features{{Qt::Key_S, {ctrlS, noCtrl, anyS}}};

    const ModifierState state(Qt::ControlModifier);
    routeShortcut({Qt::Key_S, true, &state}, features, [&](AppActions a) { log << QString("app %1").arg(a.code); });
    // The 5 is the code of save, the action that Ctrl+S has in the table above.
    EXPECT_EQ(log, (QStringList{"feature 1", "feature 2", "app 5"}));

    log.clear();
    // Pressing Ctrl itself runs nothing, although the state says that Ctrl is down.
    routeShortcut({Qt::Key_Control, true, &state}, features, [&](AppActions) { log << "app"; });
    EXPECT_TRUE(log.empty());
}

}  // namespace
