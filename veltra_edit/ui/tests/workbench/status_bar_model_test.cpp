/*
 * Tests the status bar's model and the bar itself against a tab manager that starts with only a
 * fake home tab. A test that needs an editor opens one on in-memory bytes through the fixture. The
 * model is built on the same manager and is asked for position, encoding, line end and file type.
 * Changes go the other way, from the model into the documents behind the tab's panes, and are read
 * back from those documents. The popup test lays the bar out in a real frame host, because the
 * place where a list opens depends on the window.
 */
#include "veltra_edit/ui/workbench/status_bar/status_bar_model.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"

#include "veltraui/frame/frame_host.h"
#include "veltraui/menu/context_menu.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using code_editor::EOL;
using code_editor::FileEncoding;

namespace {

class StatusBarModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        await(manager.openPrivate(new FakeTab("tab-home")));
        // Filled through a mutable pointer first, since env keeps it as const.
        auto e = std::make_shared<EditorTabEnvironment>();
        e->tabManager = &manager;
        // Each title maps to G-code, so the expected file type does not depend on the ".nc" in the
        // tab's title.
        e->fileTypeForTitle = [](const QString &) { return FileType::gcode; };
        env = e;
    }
    std::shared_ptr<code_editor::FileService> doc(const QByteArray &bytes) {
        return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(bytes));
    }
    EditorTab *open(std::unique_ptr<code_editor::EditorController> c) {
        // Counting up before use gives the ids t1, t2 and so on, so two tabs of one test never
        // share an id.
        auto *tab = new EditorTab(std::move(c), "t" + QString::number(++n), "t.nc", true, 150, env);
        await(manager.openPrivate(tab));
        return tab;
    }
    TabManager manager;
    std::shared_ptr<const EditorTabEnvironment> env;
    int n = 0;
};

TEST_F(StatusBarModelTest, NoFieldsWithoutAnEditorTab) {
    StatusBarModel model(manager);
    EXPECT_EQ(model.positionData(), std::nullopt);
    EXPECT_EQ(model.encoding(), std::nullopt);
    EXPECT_EQ(model.eol(), std::nullopt);
    EXPECT_EQ(model.fileType(), std::nullopt);
    EXPECT_FALSE(model.hasSelection());
}

TEST_F(StatusBarModelTest, PositionTextCountsFromOneAndOrdersASelection) {
    auto *tab = open(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def,
                                                               doc("G0\nG1 X1\nG2 X2 Y2\nM30\n")));
    StatusBarModel model(manager);
    EXPECT_EQ(model.positionData(), "1:1");
    code_editor::Controller *pane = tab->activePane();
    // Line and column count from zero here but from one in the text: (2, 4) reads as 3:5.
    pane->moveTo(2, 4);
    EXPECT_EQ(model.positionData(), "3:5");
    // Made backwards: from 3:5 back to 2:1.
    pane->select(code_editor::Position(2, 4), code_editor::Position(1, 0));
    // The selection's anchor is 3:5 and its caret 2:1; the text puts the earlier position first,
    // whichever end the caret is on.
    EXPECT_EQ(model.positionData(), "2:1-3:5");
    EXPECT_EQ(model.fileType(), FileType::gcode);
}

TEST_F(StatusBarModelTest, EncodingAndLineEndChangeEveryPaneAndMarkThemChanged) {
    auto a = doc("G0\r\n");
    auto b = doc("G1\r\n");
    // One tab with two panes, each on its own document. The test keeps both documents so that it
    // can check the inactive pane's too.
    open(code_editor::EditorController::multi(&code_editor::ControllerParams::def, {a, b}));
    int rebuilt = 0;
    StatusBarModel model(manager, [&] { ++rebuilt; });
    model.changeEncoding(FileEncoding::latin1);
    model.changeEOL(EOL::lf);
    for (auto &d : {a, b}) {
        EXPECT_EQ(d->fileIO().encoding, FileEncoding::latin1);
        EXPECT_EQ(d->fileIO().eol, EOL::lf);
        EXPECT_TRUE(d->hasChange());
    }
    // A lower bound: each of the two changes must notify, but more notifications are allowed.
    EXPECT_GE(rebuilt, 2);
    EXPECT_EQ(model.eol(), EOL::lf);
    model.changeFileType(FileType::template_);
    EXPECT_EQ(model.fileType(), FileType::template_);
}

TEST_F(StatusBarModelTest, ListsOfTheBarAtTheWindowBottomOpenAboveWithoutCoveringIt) {
    open(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc("G0\n")));
    auto key = std::make_shared<veltraui::NavigatorKey>();
    // The navigator key is shared by the whole process. The auto type copies it out of the
    // returned reference, so the assignment below cannot change the saved value.
    const auto previous = veltraui::rootNavigatorKey();
    veltraui::rootNavigatorKey() = key;
    {
        veltraui::FrameHost host(key);
        host.resize(900, 600);
        auto *bar = new StatusBar(manager);
        bar->setParent(&host);
        // 570 + 30 is the host's full height of 600, which leaves no room for a list below the
        // bar.
        bar->setGeometry(0, 570, 900, 30);
        host.show();
        bar->show();
        // Encoding (3 entries), line end (3) and file type (6).
        const QString labels[] = {"System", "LF", "G-code"};
        for (const QString &label : labels) {
            SCOPED_TRACE(label.toStdString());
            QPushButton *button = nullptr;
            for (auto *b : bar->findChildren<QPushButton *>())
                if (b->text() == label) button = b;
            ASSERT_NE(button, nullptr);
            button->click();
            QWidget *menu = host.contextMenu()->menuWidget();
            ASSERT_NE(menu, nullptr);
            // Mapped to the host's coordinates, because the button's own position is relative to
            // its parent inside the bar.
            const int buttonTop = button->mapTo(&host, QPoint(0, 0)).y();
            EXPECT_LE(menu->geometry().bottom(), buttonTop);
            // The list must also fit above the bar without leaving the window at the top, which
            // matters most for the six file types.
            EXPECT_GE(menu->y(), 0);
            host.contextMenu()->hide();
        }
    }
    veltraui::rootNavigatorKey() = previous;
}

TEST(StatusBarTexts, LineEndLabels) {
    EXPECT_EQ(eolShortLabel(EOL::crlf), "CRLF");
    EXPECT_EQ(eolShortLabel(EOL::none), "Unknown");
    EXPECT_EQ(eolEntryLabel(EOL::lf), "LF (Unix)");
    EXPECT_EQ(eolEntryLabel(EOL::cr), "CR (Mac)");
    EXPECT_EQ(encodingLabel(FileEncoding::utf8), "UTF-8");
    EXPECT_EQ(encodingLabel(FileEncoding::latin1), "LATIN-1");
}

}  // namespace
