/*
 * Runs whole scripts through runEditorScript() and compares the text it returns, so command
 * parsing, key handling, documents and panes are tested together. Failed commands show up twice,
 * as lines in the output and as a count.
 */
#include "code_editor/src/controllers/editor_script.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace code_editor;

TEST(EditorScript, TwoPanesOnOneDocument)
{
    // In a raw string \n is a backslash and an n; the script runner turns them into line breaks.
    const QString out = runEditorScript(QStringLiteral(R"(
open G0 X0\nG1 X10 Y20\nM30
panes 2
pane 1
moveto 1 10
pane 0
moveto 1 0
key shift+end
key delete
type N20
pane 1
key ctrl+right
print
undo
undo
print
)"));
    const QString expected = QStringLiteral(
        "key shift+end: handled\n"
        "key delete: handled\n"
        "key ctrl+right: handled\n"
        "text:\n"
        "  0| G0 X0\n"
        "  1| N20\n"
        "  2| M30\n"
        "undo: yes, redo: no, changed: yes\n"
        "pane 0: cursor Position{line: 1, column: 3}, selection none\n"
        "pane 1*: cursor Position{line: 2, column: 0}, selection none\n"
        "text:\n"
        "  0| G0 X0\n"
        "  1| G1 X10 Y20\n"
        "  2| M30\n"
        "undo: no, redo: yes, changed: no\n"
        "pane 0: cursor Position{line: 1, column: 3}, selection none\n"
        "pane 1*: cursor Position{line: 1, column: 10}, selection none\n");
    EXPECT_EQ(out, expected) << out.toStdString();
}

TEST(EditorScript, ErrorsDoNotStopTheScript)
{
    // No open comes first: the altcode lands in the empty document a script starts with.
    const QString out = runEditorScript(QStringLiteral("bogus\nkey hyper+q\naltcode 65\nprint\n"));
    EXPECT_TRUE(out.startsWith(QStringLiteral("error: unknown command bogus\nerror: unknown key q\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("  0| A\n")));
}

// The tool's exit code rests on this count: every "error: " line is one
// failed command, a find pattern's error state is none.
TEST(EditorScript, CountsTheCommandsThatFailed)
{
    const struct {
        const char* script;
        int failed;
    } cases[] = {
        {"open G0 X1\nprint\n", 0},
        {"open (X\nfind (X regex\nprint\n", 0},
        {"bogus\nkey hyper+q\npress 1\nmulti\nprint\n", 4},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a count that is not written cannot pass as 0.
        int failed = -1;
        const QString out = runEditorScript(QString::fromUtf8(c.script), &failed);
        EXPECT_EQ(failed, c.failed) << c.script << "\n" << out.toStdString();
        EXPECT_EQ(static_cast<int>(out.count(QRegularExpression(QStringLiteral("^error: "),
                                                                QRegularExpression::MultilineOption))),
                  c.failed)
            << c.script;
    }
}
