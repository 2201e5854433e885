// The keys after a dialog that a ribbon button opened: a ribbon button takes
// no focus, so a click on it hands the focus to the main view around it,
// and the dialog, closing, gave it back there instead of to the text.

#include "code_editor/file/file_service.h"
#include "code_editor/view/editor.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/tests/workbench/test_settings.h"
#include "veltra_edit/ui/app_view/app_view.h"
#include "veltra_edit/ui/workbench/editor_tab_view.h"
#include "veltra_edit/ui/workbench/editor_view.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon_bar.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using namespace veltraui::testing;

namespace {

settings::SettingsService &_settings() { return veltra_edit::testing::testSettings(); }

// Ends only once the dialog has closed, and drops its result.
QCoro::Task<void> _showReadableDialog() {
    auto shown = veltraui::showInfoDialog(QStringLiteral("Readable formatting"), QStringLiteral("Formatted."));
    co_await std::move(shown);
}

// Builds a whole AppView inside the dialog host, with an editor area and a ribbon bar that share
// one TabManager. The ribbon holds a single action, which opens the dialog.
class RibbonFocusTest : public DialogHostTest {
protected:
    RibbonFocusTest() : DialogHostTest(QSize(1100, 800)) {}
    void SetUp() override {
        DialogHostTest::SetUp();
        _settings();
        // A copy of the shared environment, so that the changes below stay within this test.
        auto env = std::make_shared<EditorTabEnvironment>(*EditorTabEnvironment::shared());
        env->tabManager = &manager;
        // Answers at once without asking, so no save dialog can add a route to the host.
        env->saveDialog = [](QString, std::optional<QString>, bool) -> QCoro::Task<std::optional<EditorSaveAction>> {
            co_return EditorSaveAction::dontSave;
        };
        env->fileTypeForTitle = [](const QString &) { return FileType::gcode; };
        environment = env;
        QCoro::waitFor(manager.openPrivate(new FakeTab("tab-home")));
        auto entry = std::make_shared<code_editor::ActionMenuData>(
            QStringLiteral("Readable formatting"), [] { veltraui::runDetached(_showReadableDialog(), "test dialog"); });
        // Set before the view is built. In show mode the ribbon has an open panel from the start,
        // so the test needs no click on a ribbon tab to reach the button.
        ribbon.setMenu({std::make_shared<code_editor::GroupMenuData>(
            QStringLiteral("NC Code"), std::vector<code_editor::MenuDataPtr>{entry})});
        AppView::Parts parts;
        parts.editorArea = [this] { return new EditorView(manager); };
        // The bar is given the area it surrounds, which makes it the main view that a click on a
        // ribbon button can hand the focus to.
        parts.ribbonBar = [this](QWidget *area) { return new RibbonBar(area, manager, ribbon); };
        view = new AppView(parts, manager, host.get());
        // Fills the 1100 x 800 host below its top 40 pixels: 40 + 760 = 800.
        view->setGeometry(0, 40, 1100, 760);
        view->show();
        // Activating is only a request to the window system; the next call makes the window active
        // within Qt. Without an active window there is no focus widget.
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    void TearDown() override {
        // The view goes first, while the manager and the ribbon it refers to still exist. If it is
        // already gone, the QPointer is null and the delete does nothing.
        delete view.data();
        DialogHostTest::TearDown();
    }
    // Sent to the window and not to a widget, so Qt passes the key to whatever holds the focus, as
    // with a real keyboard.
    void press(Qt::Key key) { QTest::keyClick(host->windowHandle(), key); }

    TabManager manager;
    Ribbon ribbon{RibbonMode::show};
    std::shared_ptr<const EditorTabEnvironment> environment;
    QPointer<AppView> view;
};

}  // namespace

namespace {

// Counts the key presses that reach a widget.
struct KeyCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) ++presses;
        // False lets the event go on, so the editor still handles the keys counted here.
        return false;
    }
};

}  // namespace

// Readable formatting from the ribbon, then Escape: the next keys go to the
// program's text without a click into it first, where they used to reach
// the main view around the ribbon and do nothing.
TEST_F(RibbonFocusTest, AfterADialogOpenedFromTheRibbonTheKeysGoToTheEditor) {
    auto doc = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        "N10\nN20\nN30\nN40\nN50\n", code_editor::FileIO{}, code_editor::FileIOState::writable, false, std::nullopt));
    auto *tab = new EditorTab(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc),
                              QStringLiteral("a.nc1"), QStringLiteral("a.nc"), true, 150, environment);
    QCoro::waitFor(manager.openPrivate(tab));
    auto *editor = dynamic_cast<EditorTabView *>(tab->build())->editor();
    // The focus may sit on a child of the editor, so that counts too; no focus widget at all does
    // not.
    auto inEditor = [&] {
        QWidget *f = QApplication::focusWidget();
        return f && (f == editor || editor->isAncestorOf(f));
    };
    // The editor must hold the focus before the click, or the checks at the end would say nothing
    // about it coming back.
    ASSERT_TRUE(spinUntil(inEditor));
    KeyCounter keys;
    editor->installEventFilter(&keys);
    QToolButton *button = nullptr;
    // The panel makes its buttons from the event loop, so the search repeats until a visible one
    // turns up. The tooltip identifies it, as it carries the whole label.
    ASSERT_TRUE(spinUntil([&] {
        for (auto *b : view->findChildren<QToolButton *>(QStringLiteral("ribbonIcon")))
            if (b->toolTip() == QStringLiteral("Readable formatting") && b->isVisible()) button = b;
        return button != nullptr;
    }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return card() != nullptr; })) << "the ribbon's dialog opened";
    press(Qt::Key_Escape);
    // Waits until the dialog's route has left the host, since the focus is handed back as part of
    // closing.
    ASSERT_TRUE(spinUntil([&] { return host->routeCount() == 0; }));
    EXPECT_TRUE(inEditor()) << "the keys are on "
                            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // The tab's own focus node is asked as well as Qt, as both have to name the editor.
    EXPECT_TRUE(tab->editorFocusNode().hasFocus());
    // Comparing with the count so far keeps earlier keys, such as the Escape, out of the result.
    const int before = keys.presses;
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(keys.presses - before, 3) << "the three Down presses reached the editor";
}
