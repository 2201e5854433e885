/*
 * Tests searching and replacing through a pane and its FindController: what matches, how stepping
 * wraps, what replacing does to text, undo and focus, and how the search bar moves the view. Apart
 * from the history test, each calls open() for a document and pane, starts a search and then
 * steps, replaces or edits. Searching goes line by line while replace-all works on the whole text,
 * so one pattern can give different results in the two. Search history is a single shared instance
 * and is cleared around each test.
 */
#include "code_editor/controllers/controller.h"
#include "code_editor/find/find_history.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/controllers/printers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace code_editor;

namespace {

// pane is declared last and so is destroyed first, before the document, parameters and fakes it
// was given.
struct Find : ::testing::Test {
    ManualTimerFactory timers;
    FakeKeyboardState keys;
    FakeClipboard clipboard;
    ControllerParams params;
    FocusNode editorFocus;
    std::shared_ptr<FileService> doc;
    std::unique_ptr<Controller> pane;

    void SetUp() override { FindHistory::instance().clear(); }
    void TearDown() override { FindHistory::instance().clear(); }

    void open(const QString& text, FileIOState state = FileIOState::writable)
    {
        // The old pane goes before the document it shows is replaced. A reference from fc() ends
        // with it, while the history, params and the focus count of editorFocus carry over.
        pane.reset();
        FileIO io;
        io.favUtf8 = true;
        doc = std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8(), io, state));
        doc->textManager().setTimerFactory(&timers);
        pane = std::make_unique<Controller>(doc, [this] { return params; }, ControllerScrollers{},
                                            EditorEnvironment{&keys, &clipboard, &timers});
        pane->scrollController().bind();
        pane->scrollController().setLayout(pane->lineCount(), 20.0 * pane->lineCount(), 100);
    }
    FindController& fc() { return pane->findController(); }
    QString text() { return pane->document().text(); }
    QString selected()
    {
        if (!pane->selection().hasSelection())
            return QString();
        return pane->document().getText(*pane->selection().start(), *pane->selection().end());
    }
    void search(const QString& t, bool regex = false, bool word = false, bool caseSensitive = false)
    {
        // The bar has to be open for stepping: with it closed, onFindPrevious() does nothing.
        pane->find();
        // FindData takes case, word, regex, which is the reverse of this helper's parameters.
        pane->doFind(FindData{t, QString(), caseSensitive, word, regex});
    }
};

QString positions(const FindController& f)
{
    QStringList out;
    for (const FindMatch& m : f.allMatches())
        out << QStringLiteral("%1:%2-%3").arg(m.line).arg(m.start).arg(m.end);
    return out.join(u' ');
}

} // namespace

TEST_F(Find, WhatASearchMatches)
{
    struct Case {
        const char* name;
        QString line;
        FindData data;
        QString expected; // line:start-end of each match
    };
    // In "xa b" the a has a letter before it, and the word rule covers both sides of a|b, so b
    // alone is found. x* matches emptily at each column up to and including the line end, 0, 1 and
    // 2; the search must step on after each or it would stay at 0.
    const Case cases[] = {
        {"literal dot", "a.b axb", {"a.b"}, "0:0-3"},
        {"regex dot", "a.b axb", {"a.b", "", false, false, true}, "0:0-3 0:4-7"},
        {"case-insensitive by default", "G01 g01", {"G01"}, "0:0-3 0:4-7"},
        {"case-sensitive", "G01 g01", {"G01", "", true}, "0:0-3"},
        {"word between separators", "x ab;", {"ab", "", false, true}, "0:2-4"},
        {"word: letters before", "cab", {"ab", "", false, true}, ""},
        {"word: digit after", "ab2", {"ab", "", false, true}, ""},
        {"word: a non-ASCII letter before", "\u00e9ab", {"ab", "", false, true}, ""},
        {"word with alternation binds to the ends", "xa b", {"a|b", "", false, true, true}, "0:3-4"},
        {"caseless Unicode", "\u00c9T\u00c9 \u00e9t\u00e9", {"\u00e9t\u00e9"}, "0:0-3 0:4-7"},
        {"metacharacters are literal", "(a+)*[b]", {"(a+)*[b]"}, "0:0-8"},
        {"empty matches move on", "ab", {"x*", "", false, false, true}, "0:0-0 0:1-1 0:2-2"},
        {"^ is the start of each line", "ab\nab", {"^a", "", false, false, true}, "0:0-1 1:0-1"},
        {"a line feed is never found", "a\nb", {"\\n", "", false, false, true}, ""},
        {"empty text finds nothing", "abc", {""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.line);
        pane->doFind(c.data);
        EXPECT_EQ(positions(fc()), c.expected);
        EXPECT_FALSE(fc().error());
    }
}

TEST_F(Find, BadOrRunawayPatternsAreAnErrorStateNotACrash)
{
    open("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\nG01 X10");
    pane->doFind(FindData{"(unclosed", "", false, false, true});
    ASSERT_TRUE(fc().error());
    EXPECT_EQ(fc().error()->kind, FindRegex::Error::invalidPattern);
    EXPECT_EQ(fc().resultCount(), 0);
    pane->moveTo(1, 0);
    pane->insertText(QStringLiteral("x"));            // editing is unaffected
    pane->onReplaceAll(editorFocus, QStringLiteral("y")); // and nothing is replaced
    EXPECT_EQ(text(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\nxG01 X10"));

    // Exponential backtracking: stopped by the match limit, no matches.
    pane->doFind(FindData{"^(a+)+$", "", false, false, true});
    // The run of a's can be split between the nested + signs in exponentially many ways, and the !
    // makes each attempt fail.
    ASSERT_TRUE(fc().error());
    EXPECT_EQ(fc().error()->kind, FindRegex::Error::tooComplex);
    EXPECT_EQ(fc().resultCount(), 0);
    pane->onReplaceAll(editorFocus, QStringLiteral("y"));
    // Nothing to redo shows that no replacement was made and then taken back.
    EXPECT_FALSE(pane->canRedo());
    EXPECT_EQ(text(), QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\nxG01 X10"));

    // A new, sound search clears the error.
    pane->doFind(FindData{"G01"});
    EXPECT_FALSE(fc().error());
    EXPECT_EQ(fc().resultCount(), 1);
}

TEST_F(Find, NextWrapsUnlessDeniedAndPreviousMirrorsIt)
{
    open("0\n1\n2\nX here\n4\n5\n6\nX there\n8");
    search("X");
    struct Case {
        bool deny;
        bool forward;
        Position from;
        std::optional<int> line;
    };
    const Case cases[] = {
        {false, true, Position(7, 7), 3},         // after the last: wraps to the first
        {true, true, Position(7, 7), std::nullopt}, // or stops at the end
        {false, true, Position(3, 0), 3},         // a match ending after the cursor counts
        {false, true, Position(3, 1), 7},         // the cursor at its end: the next one
        {false, false, Position(0, 0), 7},        // before the first: wraps to the last
        {true, false, Position(0, 0), std::nullopt},
        {false, false, Position(7, 1), 3},        // the match ending at the cursor is not before it
        {false, false, Position(7, 2), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString());
        params.denySearchLoop = c.deny;
        // Each row starts a fresh walk. The search itself outlives reset(), as update() is enough
        // to have the matches again.
        fc().reset();
        fc().update(pane->document());
        const auto m = c.forward ? fc().next(c.from) : fc().previous(c.from);
        EXPECT_EQ(m ? std::optional<int>(m->line) : std::nullopt, c.line);
    }
}

TEST_F(Find, LoopReachedWhenTheFirstVisitedMatchComesBack)
{
    open("a\na\na");
    search("a");
    struct Case {
        const char* name;
        const char* steps; // n = next, p = previous, from the match reached
        const char* loop;  // loopReached after each step
    };
    const Case cases[] = {
        {"three forward steps come back", "nnnn", "0001"},
        {"forward, back, forward onto the first", "npn", "001"},
        {"back alone, then forward onto the first", "ppn", "000"},
        {"three backward steps come back", "pppp", "0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fc().reset();
        fc().update(pane->document());
        Position at(0, 0);
        QString loops;
        for (const char* s = c.steps; *s; ++s) {
            const auto m = *s == 'n' ? fc().next(at) : fc().previous(at);
            ASSERT_TRUE(m);
            at = m->to(); // where the pane puts the cursor
            loops += fc().loopReached() ? u'1' : u'0';
        }
        EXPECT_EQ(loops, QString::fromLatin1(c.loop));
    }
}

TEST_F(Find, ActiveMatchIsTheOneTheCursorEnds)
{
    open("G01 X10");
    search("X10");
    EXPECT_TRUE(fc().activeMatch(Position(0, 7)));
    // A caret inside the match counts as well; one at its first column, 4, does not.
    EXPECT_TRUE(fc().activeMatch(Position(0, 5)));
    EXPECT_FALSE(fc().activeMatch(Position(0, 4)));
}

TEST_F(Find, ReplaceOneAtATime)
{
    open("X1 X2 X3");
    search("X");
    pane->replace();
    pane->onFindNext();
    EXPECT_EQ(pane->cursor().position(), Position(0, 1));
    pane->onReplace(QString()); // an empty replacement deletes and selects the next
    EXPECT_EQ(text(), QStringLiteral("1 X2 X3"));
    EXPECT_EQ(selected(), QStringLiteral("X"));
    // The deletion has moved the next X from column 3 to 2, so its end is 3.
    EXPECT_EQ(pane->cursor().position(), Position(0, 3));
    pane->onReplace(QStringLiteral("Y$0"));
    // $0 is no group reference here and goes in as typed; the 2 after it belongs to X2.
    EXPECT_EQ(text(), QStringLiteral("1 Y$02 X3"));
    pane->undo();
    EXPECT_EQ(text(), QStringLiteral("1 X2 X3"));
    // Without a match at the cursor nothing is replaced; it only moves on.
    pane->moveTo(0, 0);
    pane->onReplace(QStringLiteral("Z"));
    EXPECT_EQ(text(), QStringLiteral("1 X2 X3"));
    EXPECT_EQ(selected(), QStringLiteral("X"));
}

TEST_F(Find, ReplaceAllIsLiteralWholeTextAndOneUndoStep)
{
    struct Case {
        const char* name;
        QString before;
        FindData data;
        QString replacement;
        QString after;
    };
    // Replace-all takes the text as one string, unlike the search by line. \n therefore finds line
    // feeds, which the search does not match, and ^ fits once, at the very start: a\na becomes
    // b\na, though the search marks the a on both lines.
    const Case cases[] = {
        {"group references stay literal", "x x", {"x"}, "$1", "$1 $1"},
        {"backslashes stay literal", "ab", {"(a)", "", false, false, true}, "\\1\\\\", "\\1\\\\b"},
        {"a line feed pattern joins lines", "a\nb\nc", {"\\n", "", false, false, true}, " ", "a b c"},
        {"^ is the start of the document", "a\na", {"^a", "", false, false, true}, "b", "b\na"},
        {"case-insensitive", "G01 g01", {"g01"}, "G00", "G00 G00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.before);
        pane->doFind(c.data);
        pane->select(Position(0, 0), Position(0, 1));
        pane->onReplaceAll(editorFocus, c.replacement);
        EXPECT_EQ(text(), c.after);
        EXPECT_FALSE(pane->selection().hasSelection());
        pane->undo();
        EXPECT_EQ(text(), c.before);
        // One undo was enough for all the replacements, and opening the document left no step of
        // its own.
        EXPECT_FALSE(pane->canUndo());
    }
    // open() keeps editorFocus, so the count adds up over the five rows, one request for each
    // replace-all.
    EXPECT_EQ(editorFocus.focusRequests(), 5);
    // Nothing found: no undo step, nothing marked changed.
    open("abc");
    pane->doFind(FindData{"zz"});
    pane->onReplaceAll(editorFocus, QStringLiteral("y"));
    EXPECT_FALSE(pane->canUndo());
    // A document that cannot be written is left alone.
    open("abc", FileIOState::notWritable);
    pane->doFind(FindData{"b"});
    pane->onReplaceAll(editorFocus, QStringLiteral("y"));
    EXPECT_EQ(text(), QStringLiteral("abc"));
}

TEST_F(Find, OpeningTheBarSeedsTheSearchAndKeepsTheTextInPlace)
{
    open(QStringLiteral("  abc \nabc\nxyz") + QStringLiteral("\nline").repeated(27));
    pane->scrollController().jumpTo(100);
    pane->select(Position(0, 0), Position(0, 6));
    pane->find();
    EXPECT_EQ(fc().data()->text, QStringLiteral("abc"));
    EXPECT_EQ(pane->searchMode(), SearchMode::find);
    // Opening the bar adds 40 to the offset and replace mode another 40: 100, 140, 180. cancel()
    // takes off both at once. The 30 lines of 20 px can scroll up to 500, so no value is cut off.
    EXPECT_DOUBLE_EQ(pane->scrollController().offset(), 140);
    EXPECT_EQ(pane->findFocusNode().focusRequests(), 1);
    pane->replace();
    EXPECT_EQ(pane->searchMode(), SearchMode::replace);
    EXPECT_DOUBLE_EQ(pane->scrollController().offset(), 180);
    EXPECT_EQ(pane->replaceFocusNode().focusRequests(), 1); // there are matches
    pane->cancel();
    EXPECT_DOUBLE_EQ(pane->scrollController().offset(), 100);
    EXPECT_EQ(pane->searchMode(), SearchMode::none);
    EXPECT_FALSE(fc().data());
    EXPECT_TRUE(pane->selection().hasSelection()); // closing the bar keeps it
    pane->onFindPrevious();
    EXPECT_EQ(selected(), QStringLiteral("  abc ")); // closed bar: nothing happens
    // With the bar closed already, cancel() drops the selection instead.
    pane->cancel();
    EXPECT_FALSE(pane->selection().hasSelection());

    // No selection: the newest history text; then a step records the search.
    FindHistory::instance().addToHistory(QStringLiteral("xyz"));
    pane->find();
    EXPECT_EQ(fc().data()->text, QStringLiteral("xyz"));
    pane->doFind(FindData{"line"});
    pane->onFindNext();
    EXPECT_EQ(FindHistory::instance().lastSearch(), QStringLiteral("line"));
    // Replace without selection keeps the current search text.
    pane->resetSelection();
    // The match selected by the step was dropped first, since it would seed the search with the
    // same word and hide the difference.
    pane->replace();
    EXPECT_EQ(fc().data()->text, QStringLiteral("line"));

    // The key path: F3 with the bar closed only opens it.
    pane->cancel();
    keys.press(Key::f3);
    pane->keyEvent(KeyInput{Key::f3, std::nullopt});
    keys.release(Key::f3);
    EXPECT_EQ(pane->searchMode(), SearchMode::find);
}

TEST_F(Find, ReplaceIsRefusedOnADocumentThatCannotBeWritten)
{
    open("abc", FileIOState::notWritable);
    pane->replace();
    EXPECT_EQ(pane->searchMode(), SearchMode::none);
    pane->find();
    EXPECT_EQ(pane->searchMode(), SearchMode::find);
}

TEST_F(Find, HistoryKeepsTenNewestFirstWithoutDuplicates)
{
    FindHistory& h = FindHistory::instance();
    for (int i = 0; i < 12; ++i)
        h.addToHistory(QString::number(i));
    // The twelve numbers leave 11 down to 2. The 5 is then moved to the front rather than added,
    // so 2 keeps its place, and the empty text is ignored.
    h.addToHistory(QStringLiteral("5"));
    h.addToHistory(QString());
    const QStringList expected = {"5", "11", "10", "9", "8", "7", "6", "4", "3", "2"};
    EXPECT_EQ(h.history(), expected);
    h.deleteEntry(QStringLiteral("11"));
    EXPECT_EQ(h.history().size(), 9);
    EXPECT_EQ(h.lastSearch(), QStringLiteral("5"));
}

TEST_F(Find, MatchesFollowEveryKindOfEditLikeAFullSearch)
{
    // Random edits of every kind; after each, the incrementally kept matches
    // equal those of a search over the whole document.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("G01 X%1 Y%2 aa").arg(i).arg(i % 7);
    open(lines.join(u'\n'));
    pane->doFind(FindData{"a|X1", "", false, false, true});
    // A fixed seed repeats the same edits on each run, so the step number in a failure message is
    // enough to find it again.
    QRandomGenerator rng(7);
    const QString pieces[] = {"a", "\n", "aa\nX1", "", "X1\n\naa", "b"};
    for (int step = 0; step < 300; ++step) {
        TextManager& tm = pane->document();
        const int l1 = rng.bounded(tm.lineCount());
        const int l2 = std::min(tm.lineCount() - 1, l1 + rng.bounded(3));
        // bounded() leaves out its limit, so the + 1 makes the end of the line a possible column
        // too.
        const Position a(l1, rng.bounded(tm.lineLength(l1) + 1));
        Position b(l2, rng.bounded(tm.lineLength(l2) + 1));
        if (b < a)
            b = a;
        const QString& piece = pieces[rng.bounded(6)];
        switch (rng.bounded(7)) {
        case 0: tm.insert(a, piece); break;
        case 1: tm.deleteRange(a, b); break;
        case 2: tm.set(a, b, piece); break;
        case 3: tm.undo(); break;
        case 4: tm.redo(); break;
        case 5:
            // The target is the start of the line after the range, so it lies outside what is
            // moved; without such a line this step edits nothing.
            if (a != b && (b.line() + 1 < tm.lineCount()))
                tm.move(a, b, Position(b.line() + 1, 0));
            break;
        case 6: // a filler line, as a comparison inserts it (silently), then an edit
            tm._insert(Position(l1, 0), QString(), false, false, false, true);
            tm.deleteRange(Position(0, 0), Position(std::min(2, tm.lineCount() - 1), 0));
            break;
        }
        FindController full(&ControllerParams::def);
        full.set(*fc().data(), tm);
        ASSERT_EQ(positions(fc()), positions(full)) << "step " << step;
        ASSERT_EQ(fc().matchesOnLine(l1).size(), full.matches()[l1].size());
    }
    timers.runDue();
    // No step through the matches was taken, so no first match is recorded, not even after the
    // delayed work has run.
    EXPECT_EQ(fc().firstIndex(), -1);
}
