/*
 * Asks the default shortcut table which actions answer a key under a given set of modifiers, and
 * checks the codes, flags and printed form of the editor actions. The helper looks a key up, tests
 * each of its shortcuts against a fake keyboard state and returns the codes that match. The last
 * test turns Qt key events into editor keys and checks when typed text goes with them.
 */
#include "code_editor/src/default_shortcuts.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <set>

using namespace code_editor;

namespace {

// The actions of a key that match the given modifiers.
std::vector<int> matching(Key key, bool ctrl, bool shift, bool alt = false, bool meta = false)
{
    FakeKeyboardState keys;
    keys.control = ctrl;
    keys.shift = shift;
    keys.alt = alt;
    keys.meta = meta;
    std::vector<int> codes;
    const auto it = defaultShortcuts().find(key);
    // A key without an entry gives the same empty list as a key whose shortcuts all refuse the
    // modifiers.
    if (it == defaultShortcuts().end())
        return codes;
    // Collecting each match instead of stopping at the first lets a case fail when two shortcuts
    // of one key overlap: Shift+Tab must give {31} alone, not {17, 31}.
    for (const auto& s : it->second)
        if (s.matchModifier(keys))
            codes.push_back(s.action.code);
    return codes;
}

} // namespace

TEST(DefaultShortcuts, ModifierCombinations)
{
    struct Case {
        Key key;
        bool ctrl, shift, alt, meta;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {Key::right, false, true, false, false, {7}},
        {Key::left, true, true, false, false, {6}},
        {Key::home, false, true, false, false, {2}},
        {Key::home, true, false, false, false, {1}},
        {Key::tab, false, false, false, false, {17}},
        {Key::tab, false, true, false, false, {31}},
        {Key::tab, true, false, false, false, {}},
        {Key::tab, false, false, true, false, {}},
        {Key::del, false, false, false, false, {21}},
        {Key::del, true, false, false, false, {22}},
        {Key::del, false, true, false, false, {23}},
        {Key::del, true, true, false, false, {}},
        {Key::r, true, false, false, false, {28}},
        {Key::r, true, true, false, false, {}},
        {Key::f, true, true, false, false, {27}},
        {Key::f3, false, true, false, false, {30}},
        {Key::f3, false, false, false, false, {29}},
        {Key::left, false, false, true, false, {}},   // Alt: nothing matches
        {Key::enter, false, false, false, true, {}},  // Meta: nothing matches
        {Key::a, false, false, false, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(c.key, c.ctrl, c.shift, c.alt, c.meta), c.codes) << static_cast<int>(c.key);
    EXPECT_EQ(defaultShortcuts().size(), 20u);
}

TEST(EditorActions, CodesAndFlags)
{
    std::set<int> codes;
    for (const EditorActions& a : EditorActions::all())
        codes.insert(a.code);
    // The set drops duplicates, so 31 counts distinct codes, not list entries.
    EXPECT_EQ(codes.size(), 31u);
    EXPECT_FALSE(codes.count(15));
    EXPECT_EQ(EditorActions::moveLeft, (EditorActions{5, false, false, false, false, "other"}));
    EXPECT_TRUE(EditorActions::onFindNext.inFindBar);
    EXPECT_FALSE(EditorActions::movePageDown.shiftSelection);
    // Shift is "any" while the other three must be up, so Enter and Shift+Enter both start a new
    // line.
    EXPECT_EQ(defaultShortcuts().at(Key::enter).front().toString(EditorActions::newLine.toString()),
              QStringLiteral("EditorShortcut{ctrl: ShortcutModiferState.up, shift: ShortcutModiferState.any, "
                             "alt: ShortcutModiferState.up, meta: ShortcutModiferState.up, action: EditorActions.newLine}"));
}

TEST(KeyInput, QtEventsMapToEditorKeys)
{
    // Enter on the keypad must end up as the same key as the main Enter.
    const QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    const KeyInput enter = keyInputFromQt(keypadEnter);
    EXPECT_EQ(enter.key, Key::enter);
    EXPECT_FALSE(enter.text.has_value()); // a control character is not typed

    // Keypad digits keep keys of their own, also with Alt held, and keypadDigit turns such a key
    // back into its number.
    const QKeyEvent digit(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier | Qt::AltModifier);
    EXPECT_EQ(keyInputFromQt(digit).key, Key::numpad6);
    EXPECT_EQ(keypadDigit(Key::numpad6), 6);

    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("\u00e9"));
    EXPECT_EQ(keyInputFromQt(letter).text, QStringLiteral("\u00e9"));
    // With Ctrl held the event's text is the control character U+0003. It is dropped, but the key
    // stays so that a shortcut can still be found.
    const QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(keyInputFromQt(ctrlC).key, Key::c);
    EXPECT_FALSE(keyInputFromQt(ctrlC).text.has_value());
}
