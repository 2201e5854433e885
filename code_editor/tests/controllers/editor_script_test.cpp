#include "code_editor/src/controllers/editor_script.h"

#include <gtest/gtest.h>

using namespace code_editor;

TEST(EditorScript, TwoPanesOnOneDocument)
{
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
        "undo: no, redo: yes, changed: yes\n"
        "pane 0: cursor Position{line: 1, column: 3}, selection none\n"
        "pane 1*: cursor Position{line: 1, column: 10}, selection none\n");
    EXPECT_EQ(out, expected) << out.toStdString();
}

TEST(EditorScript, ErrorsDoNotStopTheScript)
{
    const QString out = runEditorScript(QStringLiteral("bogus\nkey hyper+q\naltcode 65\nprint\n"));
    EXPECT_TRUE(out.startsWith(QStringLiteral("error: unknown command bogus\nerror: unknown key q\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("  0| A\n")));
}
