/*
 * Checks the classes that connect the editor to Qt: key events become KeyInput values,
 * QtKeyboardState remembers which keys are down, and the clipboard, text measure and environment
 * are backed by Qt. Key events are built by hand and passed in directly, so no window or event
 * loop delivers them. The last test changes the environment that the whole process shares and has
 * to put it back.
 */
#include "code_editor/controllers/editor_environment.h"
#include "code_editor/src/input/qt_clipboard.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/input/qt_keyboard_state.h"
#include "code_editor/src/input/qt_text_measure.h"

#include <QFontDatabase>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

QKeyEvent keyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
                   quint32 scanCode = 0)
{
    // The constructor with native fields is used because the scan code can be set there. Its
    // default of 0 stands for an event without a native code.
    return QKeyEvent(type, key, mods, scanCode, 0, 0, text);
}

} // namespace

TEST(QtKeys, EventsBecomeKeyInputs)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        Key expected;
        std::optional<QString> typed;
    };
    // Text that contains a control character is dropped as a whole, so "a\x7f" types nothing.
    // Digits arrive with the same Qt key from both places, and the keypad modifier is what turns 7
    // into numpad7. Qt reports Shift+Tab as Key_Backtab, which has to come back as tab.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", Key::enter, std::nullopt},
        {"keypad Enter is Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", Key::enter, std::nullopt},
        {"keypad digit", Qt::Key_7, Qt::KeypadModifier, "7", Key::numpad7, QStringLiteral("7")},
        {"top-row digit", Qt::Key_7, Qt::NoModifier, "7", Key::other, QStringLiteral("7")},
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", Key::a, QStringLiteral("a")},
        {"Ctrl+A types nothing", Qt::Key_A, Qt::ControlModifier, "\x01", Key::a, std::nullopt},
        {"Tab types nothing", Qt::Key_Tab, Qt::NoModifier, "\t", Key::tab, std::nullopt},
        {"Backspace types nothing", Qt::Key_Backspace, Qt::NoModifier, "\b", Key::backspace, std::nullopt},
        {"Escape types nothing", Qt::Key_Escape, Qt::NoModifier, "\x1b", Key::escape, std::nullopt},
        {"a control character inside text", Qt::Key_unknown, Qt::NoModifier, "a\x7f", Key::other, std::nullopt},
        {"a dead key", Qt::Key_Dead_Circumflex, Qt::NoModifier, "^", Key::other, QStringLiteral("^")},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", Key::tab, std::nullopt},
        {"F3", Qt::Key_F3, Qt::NoModifier, "", Key::f3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyInput in = keyInputFromQt(keyEvent(QEvent::KeyPress, c.key, c.mods, c.text));
        EXPECT_EQ(in.key, c.expected);
        EXPECT_EQ(in.text, c.typed);
    }
}

TEST(QtKeys, ModifierSidesComeFromScanCodes)
{
    struct Case {
        int key;
        quint32 scanCode;
        Key expected;
    };
    // Qt gives left and right modifiers the same key value, so the side is read from the scan
    // code. Those numbers depend on the platform, which is why they are compiled for Linux only.
    const Case cases[] = {
#if defined(Q_OS_LINUX)
        {Qt::Key_Control, 37, Key::controlLeft},
        {Qt::Key_Control, 105, Key::controlRight},
        {Qt::Key_Alt, 64, Key::altLeft},
        {Qt::Key_Alt, 108, Key::altRight},
        {Qt::Key_Shift, 62, Key::shiftRight},
#endif
        {Qt::Key_Control, 0, Key::controlLeft}, // no native code: the left key
        {Qt::Key_AltGr, 0, Key::altRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCode);
        EXPECT_EQ(keyInputFromQt(keyEvent(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.scanCode)).key,
                  c.expected);
    }
}

TEST(QtKeys, KeyboardStateTracksPressesAndReleases)
{
    QtKeyboardState state;
    const KeyInput f = state.record(keyEvent(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f"));
    EXPECT_EQ(f.key, Key::f);
    EXPECT_TRUE(state.isPressed(Key::f));
    // An auto-repeated release is not a release.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f", true);
    state.record(repeat);
    EXPECT_TRUE(state.isPressed(Key::f));
    state.record(keyEvent(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f"));
    EXPECT_FALSE(state.isPressed(Key::f));
    state.record(keyEvent(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, QString()));
    // Home gets no release here, so clear alone must forget it.
    state.clear();
    EXPECT_FALSE(state.isPressed(Key::home));
}

TEST(QtKeyboardStateAdapter, KeysOutsideTheTableCountAsPressedOnTheirPress)
{
    // Digits, space and most letters have no key of their own in the table;
    // a pane drops a key that is not pressed, so they must count on press.
    QtKeyboardState state;
    const struct {
        Qt::Key key;
        const char* text;
    } keys[] = {{Qt::Key_1, "1"}, {Qt::Key_N, "N"}, {Qt::Key_Space, " "}, {Qt::Key_Period, "."}};
    for (const auto& k : keys) {
        // These keys share the one value Key::other, so its pressed state stands for whichever of
        // them was recorded last.
        const KeyInput in = state.record(keyEvent(QEvent::KeyPress, k.key, Qt::NoModifier, k.text));
        EXPECT_EQ(in.key, Key::other) << k.text;
        EXPECT_TRUE(state.isPressed(in.key)) << k.text;
        state.record(keyEvent(QEvent::KeyRelease, k.key, Qt::NoModifier, k.text));
        EXPECT_FALSE(state.isPressed(in.key)) << k.text;
    }
    state.record(keyEvent(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2"));
    state.clear();
    EXPECT_FALSE(state.isPressed(Key::other));
}

TEST(QtClipboardAdapter, WritesAndReadsPlainText)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("G01 X10\nM30"));
    std::optional<QString> got;
    bool answered = false;
    // The callback writes to locals by reference, and the check right after the call requires the
    // answer to come before requestText returns.
    clipboard.requestText([&](std::optional<QString> t) {
        answered = true;
        got = std::move(t);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(got, QStringLiteral("G01 X10\nM30"));
}

TEST(QtTextMeasureAdapter, AdvancesAddUpAndTabsReachTheNextStop)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QtTextMeasure measure(font, 4);
    const double space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    std::vector<double> w;
    // Entry i is the width of the first i UTF-16 units. The text has 7 units, counting the emoji
    // as two, so there are 8 entries.
    measure.prefixWidths(u"ab\tc\U0001F600d", w);
    // This has to be an ASSERT: the lines below index up to w[7] and must not run on a shorter
    // vector.
    ASSERT_EQ(w.size(), 8u);
    for (std::size_t i = 1; i < w.size(); ++i)
        EXPECT_LE(w[i - 1], w[i]);
    EXPECT_DOUBLE_EQ(w[3], 4 * space); // the tab ends at the first stop
    EXPECT_DOUBLE_EQ(w[5], w[4]);      // between the halves of a surrogate pair
    EXPECT_DOUBLE_EQ(measure.width(u"ab"), w[2]);
    // "abcd" ends exactly on the stop at 4 spaces, so the tab goes on to the next one at 8 and
    // does not have zero width.
    EXPECT_DOUBLE_EQ(measure.width(u"abcd\t"), 8 * space);
}

TEST(QtEnvironment, PanesBuiltAfterInstallingUseTheQtServices)
{
    const EditorEnvironment before = editorEnvironment();
    QtKeyboardState& keyboard = installQtEditorEnvironment();
    // Installing twice returns the same keyboard object, so references from an earlier call stay
    // valid.
    EXPECT_EQ(&installQtEditorEnvironment(), &keyboard);
    // EXPECT rather than ASSERT matters in this test: a failed ASSERT would return early and skip
    // the restore at the end.
    EXPECT_EQ(editorEnvironment().keyboard, &keyboard);
    EXPECT_NE(dynamic_cast<QtClipboard*>(editorEnvironment().clipboard), nullptr);
    setEditorEnvironment(before); // other tests expect the headless default
}
