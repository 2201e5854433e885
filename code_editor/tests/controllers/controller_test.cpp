#include "code_editor/controllers/controller.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

struct Pane : ::testing::Test {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc = std::shared_ptr<FileService>(FileService::newFile(FileIO{}));
    std::unique_ptr<Controller> pane;

    void open(const QString& text, FileIOState state = FileIOState::writable)
    {
        pane.reset();
        doc = std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8(), std::nullopt, state));
        doc->textManager().setTimerFactory(&timers);
        pane = std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers});
    }
    TextManager& tm() { return doc->textManager(); }
    QString text() { return tm().text(); }

    // Presses a key with the given modifiers and releases it again.
    bool press(Key key, bool ctrl = false, bool shift = false, std::optional<QString> typed = std::nullopt)
    {
        keys.control = ctrl;
        keys.shift = shift;
        keys.press(key);
        const bool handled = pane->keyEvent(KeyInput{key, typed});
        keys.release(key);
        keys.control = keys.shift = false;
        return handled;
    }
    bool type(const QString& s)
    {
        bool all = true;
        for (const QChar c : s)
            all &= press(Key::other, false, false, QString(c));
        return all;
    }
};

} // namespace

TEST_F(Pane, ShiftArrowsExtendTheSelectionAndPlainArrowsClearIt)
{
    open("G01 X10 Y20\nM30");
    EXPECT_TRUE(press(Key::right, false, true));
    EXPECT_TRUE(press(Key::right, false, true));
    EXPECT_EQ(pane->selection().start(), Position(0, 0));
    EXPECT_EQ(pane->selection().end(), Position(0, 2));
    EXPECT_TRUE(press(Key::right));
    EXPECT_FALSE(pane->selection().hasSelection());
    EXPECT_EQ(pane->cursor().position(), Position(0, 2)); // to the selection's end

    pane->moveTo(0, 11);
    press(Key::left, true, true);
    EXPECT_EQ(pane->selection().start(), Position(0, 8));
    press(Key::home, false, true);
    EXPECT_EQ(pane->selection().start(), Position(0, 0));
    EXPECT_EQ(pane->selection().end(), Position(0, 11));

    // Neither flag: Shift+Page Down leaves the selection as it was.
    press(Key::pageDown, false, true);
    EXPECT_TRUE(pane->selection().hasSelection());
    // Alt with an arrow: no shortcut and never typed.
    keys.alt = true;
    EXPECT_FALSE(press(Key::left));
    keys.alt = false;
}

TEST_F(Pane, TypingDeadKeysAndSelectionReplacement)
{
    open("abc");
    pane->moveTo(0, 3);
    EXPECT_TRUE(type("^"));
    EXPECT_EQ(pane->pendingDeadKey(), QStringLiteral("^"));
    type("^");
    EXPECT_EQ(text(), QStringLiteral("abc^"));
    type(QStringLiteral("^\u00a8"));
    EXPECT_EQ(text(), QStringLiteral("abc^^\u00a8"));
    type(QStringLiteral("^\u00ea"));
    EXPECT_EQ(text(), QStringLiteral("abc^^\u00a8\u00ea"));

    pane->select(Position(0, 0), Position(0, 3));
    type("^"); // a dead key alone already deletes the selection
    EXPECT_EQ(text(), QStringLiteral("^^\u00a8\u00ea"));
    keys.meta = true;
    EXPECT_FALSE(type("x"));
    keys.meta = false;
}

TEST_F(Pane, AltCodes)
{
    open("");
    keys.press(Key::altLeft);
    keys.alt = true;
    for (const Key k : {Key::numpad6, Key::numpad5})
        EXPECT_TRUE(press(k));
    keys.release(Key::altLeft);
    keys.alt = false;
    EXPECT_TRUE(pane->keyEvent(KeyInput{Key::altLeft, std::nullopt}));
    EXPECT_EQ(text(), QStringLiteral("A"));
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));

    // Three digits with a leading zero give nothing; another key clears.
    keys.alt = true;
    for (const Key k : {Key::numpad0, Key::numpad6, Key::numpad5})
        press(k);
    keys.alt = false;
    pane->keyEvent(KeyInput{Key::altLeft, std::nullopt});
    EXPECT_EQ(text(), QStringLiteral("A"));
    EXPECT_FALSE(pane->altCodeDigits().has_value());
    keys.alt = true;
    press(Key::numpad1);
    press(Key::f3);
    EXPECT_FALSE(pane->altCodeDigits().has_value());
    // With Shift held the keypad keys are not collected.
    EXPECT_FALSE(press(Key::numpad1, false, true));
    keys.alt = false;
}

TEST_F(Pane, WordDeletion)
{
    struct Case {
        const char* line;
        int column;
        bool left;
        const char* expected;
        int cursor;
    };
    const Case cases[] = {
        {"G01 X10 Y20", 11, true, "b\nG01 X10 \na", 8},
        {"G01 X10", 0, false, "b\nX10\na", 0},
        {"X(1)", 0, false, "b\n(1)\na", 0},
        {"X(1)", 1, true, "b\n(1)\na", 0},
        {"X(1)", 1, false, "b\nX)\na", 1},
        {"a(b", 3, true, "b\na\na", 1},
        {"G01 X10", 0, true, "bG01 X10\na", 1},
    };
    for (const Case& c : cases) {
        open(QStringLiteral("b\n") + c.line + QStringLiteral("\na"));
        pane->moveTo(1, c.column);
        if (c.left)
            pane->deleteWordLeft();
        else
            pane->deleteWordRight();
        EXPECT_EQ(text(), QString::fromUtf8(c.expected)) << c.line << " " << c.column;
        EXPECT_EQ(pane->cursor().column(), c.cursor) << c.line;
    }
}

TEST_F(Pane, TabAndUntab)
{
    open("l0\nl1\nl2\nl3\nl4\nl5 six");
    pane->select(Position(2, 1), Position(4, 0));
    pane->moveTo(4, 0);
    EXPECT_TRUE(press(Key::tab));
    EXPECT_EQ(text(), QStringLiteral("l0\nl1\n\tl2\n\tl3\n\tl4\nl5 six"));
    EXPECT_EQ(pane->selection().start(), Position(2, 2));
    EXPECT_EQ(pane->selection().end(), Position(4, 1));
    press(Key::tab, false, true);
    EXPECT_EQ(text(), QStringLiteral("l0\nl1\nl2\nl3\nl4\nl5 six"));

    pane->moveTo(5, 6);
    pane->select(Position(5, 0), Position(5, 6));
    pane->tab();
    EXPECT_EQ(tm().line(5).content(), QStringLiteral("\tl5 six"));
    EXPECT_EQ(pane->selection().end(), Position(5, 7));

    struct Untab {
        const char* before;
        const char* after;
    };
    const Untab untabs[] = {
        {"  \tX", "  X"}, {"X\tY", "X\tY"}, {"  X", "  X"}, {"\t\tX", "\tX"},
    };
    for (const Untab& u : untabs) {
        open(QString::fromUtf8(u.before));
        pane->moveTo(0, 3);
        pane->removeTab();
        EXPECT_EQ(text(), QString::fromUtf8(u.after)) << u.before;
    }
    // Several lines without tabs: one (empty) undo step, selection kept.
    open("a\nb");
    pane->select(Position(0, 0), Position(1, 1));
    pane->removeTab();
    EXPECT_TRUE(tm().canUndo());
    EXPECT_EQ(pane->selection().end(), Position(1, 1));
}

TEST_F(Pane, ClipboardAndUndoSteps)
{
    open("G0 X1\nM30");
    pane->copy();
    EXPECT_FALSE(clipboard.text().has_value());
    pane->select(Position(0, 0), Position(0, 2));
    pane->copy();
    EXPECT_EQ(clipboard.text(), QStringLiteral("G0"));
    clipboard.setText("A\r\nB\rC");
    pane->select(Position(0, 3), Position(0, 5));
    pane->paste();
    EXPECT_EQ(text(), QStringLiteral("G0 A\nB\nC\nM30"));
    EXPECT_EQ(pane->cursor().position(), Position(2, 1));
    pane->undo();
    EXPECT_EQ(text(), QStringLiteral("G0 \nM30"));
    pane->undo();
    EXPECT_EQ(text(), QStringLiteral("G0 X1\nM30"));

    // A slow clipboard: the text goes where the cursor is when it arrives.
    clipboard.deferred = true;
    pane->moveTo(1, 0);
    pane->paste();
    pane->moveTo(0, 0);
    clipboard.deliver();
    EXPECT_EQ(text(), QStringLiteral("A\nB\nCG0 X1\nM30"));
    // An answer after the pane is gone does nothing.
    pane->paste();
    pane.reset();
    clipboard.deliver();
}

TEST_F(Pane, NotWritableRefusesEditsButNotCopy)
{
    open("G0", FileIOState::notWritable);
    pane->selectAll();
    EXPECT_FALSE(type("x"));
    press(Key::backspace);
    press(Key::enter);
    pane->cut();
    pane->undo();
    EXPECT_EQ(text(), QStringLiteral("G0"));
    pane->selectAll(); // Backspace's action cleared it
    pane->copy();
    EXPECT_EQ(clipboard.text(), QStringLiteral("G0"));
}

TEST_F(Pane, SharedDocumentShortenedByAnotherPaneIsClamped)
{
    open("line one\nline two\nline three");
    Controller other(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keys, &clipboard, &timers});
    pane->moveTo(2, 10);
    pane->select(Position(1, 2), Position(2, 10));
    other.select(Position(1, 0), Position(2, 10));
    other.deleteSelection();
    // Before the text hook runs, every command clamps instead of failing.
    EXPECT_TRUE(type("x"));
    pane->deleteLeft();
    pane->moveRight();
    pane->tab();
    timers.runDue();
    EXPECT_LE(pane->cursor().line(), tm().lineCount() - 1);
    EXPECT_LE(pane->cursor().column(), tm().lineLength(pane->cursor().line()));
}

TEST_F(Pane, SurrogatePairsAreNeverSplit)
{
    // "😀" is one character in two UTF-16 units (D83D DE00).
    const QString smile = QStringLiteral("\U0001F600");
    // Set as text: bytes would be read in the system code page.
    open(QString());
    tm().setAll(QStringLiteral("a") + smile + QStringLiteral("b\n") + smile + smile);

    // Arrows step over the whole character.
    pane->moveTo(0, 1);
    press(Key::right);
    EXPECT_EQ(pane->cursor().position(), Position(0, 3));
    press(Key::left);
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));
    press(Key::right, false, true);
    EXPECT_EQ(pane->selection().end(), Position(0, 3));
    press(Key::right);

    // A position between the halves (a click, a move, a line change) goes
    // to the character's start.
    pane->moveTo(0, 2);
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));
    pane->moveTo(0, 4);
    press(Key::down);
    EXPECT_EQ(pane->cursor().position().column(), 4);
    pane->moveTo(1, 3);
    EXPECT_EQ(pane->cursor().position(), Position(1, 2));
    press(Key::up); // column 2 of "a😀b" is inside the pair
    EXPECT_EQ(pane->cursor().position().column(), 1);

    // Typed, then Left and Backspace: the character before the caret goes
    // whole, and so does Delete after it.
    open(QStringLiteral("x"));
    pane->moveTo(0, 1);
    type(smile);
    EXPECT_EQ(text(), QStringLiteral("x") + smile);
    press(Key::backspace);
    EXPECT_EQ(text(), QStringLiteral("x"));
    type(smile + QStringLiteral("y"));
    press(Key::left);
    press(Key::backspace);
    EXPECT_EQ(text(), QStringLiteral("xy"));
    type(smile);
    press(Key::left);
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));
    press(Key::del);
    EXPECT_EQ(text(), QStringLiteral("xy"));
    EXPECT_TRUE(pane->fileService().fileIO().encoding.encode(text()).has_value());
}

// The gutter of an aligned view counts the file's lines: a text typed into
// a filler keeps the row count, and every number below it still moves, at
// once and without the after-change callbacks.
TEST_F(Pane, GutterNumbersAreCountedAgainAfterTextTypedIntoAFiller)
{
    open("A\nC\nD");
    std::vector<FileLine> rows{FileLine(QStringLiteral("A")), FileLine::nullLine(), FileLine(QStringLiteral("C")),
                               FileLine(QStringLiteral("D"))};
    tm().loadLines(std::move(rows));
    pane->setFileLineNumbers(RowLineNumbers::counted(tm()));
    const auto gutter = [&] {
        QStringList out;
        for (int i = 0; i < pane->lineCount(); ++i) {
            const std::optional<int> n = pane->gutterNumber(i);
            out << (n ? QString::number(*n) : QStringLiteral("-"));
        }
        return out;
    };
    ASSERT_EQ(gutter(), (QStringList{"1", "-", "2", "3"}));
    pane->moveTo(1, 0);
    EXPECT_TRUE(type("X"));
    ASSERT_EQ(text(), QStringLiteral("A\nX\nC\nD"));
    EXPECT_EQ(gutter(), (QStringList{"1", "2", "3", "4"}));
    pane->undo();
    EXPECT_EQ(gutter(), (QStringList{"1", "-", "2", "3"}));
}
