#include "veltra_edit/core/actions/action_manager.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/service/settings/settings_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace veltra_edit;
using namespace veltra_edit::testing;
using code_editor::EditorController;

// An editor-like tab that records when it is asked for the keyboard.
class FocusTab : public FakeTab {
public:
    explicit FocusTab(QString id)
        : FakeTab(std::move(id)),
          controller(EditorController::singleSync(
              &code_editor::ControllerParams::def,
              std::shared_ptr<code_editor::FileService>(
                  code_editor::FileService::openContentSync("G0 X1\nG1 X2\nG1 X3\nM30\n")))) {}
    QCoro::Task<void> requestFocus() override {
        ++focusRequests;
        co_return;
    }
    std::unique_ptr<EditorController> controller;
    int focusRequests = 0;
};

struct ActionManagerTest : ::testing::Test {
    QTemporaryDir tmp;
    TabManager tabs;
    settings::SettingsService settings{QString()};
    FeatureManager features;
    std::unique_ptr<FileManager> files;
    std::unique_ptr<ActionManager> actions;
    std::optional<int> chosenLine;
    std::optional<int> askedLineCount;

    void SetUp() override {
        settings = settings::SettingsService(tmp.path() + "/app");
        files = std::make_unique<FileManager>(tabs, settings, features);
        TabKinds kinds;
        kinds.editorLikeController = [](ATab *t) -> EditorController * {
            auto *f = dynamic_cast<FocusTab *>(t);
            return f ? f->controller.get() : nullptr;
        };
        kinds.goToLine = [this](int lineCount) -> QCoro::Task<std::optional<int>> {
            askedLineCount = lineCount;
            co_return chosenLine;
        };
        actions = std::make_unique<ActionManager>(tabs, *files, kinds);
        await(tabs.openPrivate(new FakeTab("tab-home")));
    }
};

// The dialog took the keyboard; after a chosen line the user types there, so
// the tab gets the keyboard back. Closing the dialog without a line moves
// nothing.
TEST_F(ActionManagerTest, GoToLineMovesToTheEndOfTheLineAndGivesTheKeyboardBack) {
    auto *tab = new FocusTab("a.anc");
    await(tabs.openPrivate(tab));
    auto *pane = tab->controller->activeController();
    const int before = tab->focusRequests;

    chosenLine = 2;
    awaitVoid(actions->goToLine(tab));
    EXPECT_EQ(askedLineCount, 5);
    EXPECT_EQ(pane->cursor().line(), 2);
    EXPECT_EQ(pane->cursor().column(), 5);  // the end of "G1 X3"
    EXPECT_EQ(tab->focusRequests, before + 1);

    chosenLine.reset();
    pane->moveTo(0, 0, false, false);
    awaitVoid(actions->goToLine(tab));
    EXPECT_EQ(pane->cursor().line(), 0);
    EXPECT_EQ(tab->focusRequests, before + 1);
}

}  // namespace

namespace {

// The menus are rebuilt only when the menu state changes; the NC entries
// of the features follow the active tab's file type, so a new type chosen
// in the status bar must show in the state at once.
TEST_F(ActionManagerTest, TheMenuStateFollowsAFileTypeChangeOfTheActiveTab) {
    auto doc = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync("G0 X1\n"));
    auto *tab = new EditorTab(EditorController::singleSync(&code_editor::ControllerParams::def, doc), "typed",
                              "typed.txt");
    await(tabs.openPrivate(tab));
    int notified = 0;
    const auto hook = tabs.addListener([&] { ++notified; });
    for (const FileType type : {FileType::gcode, FileType::heidenhain, FileType::none, FileType::gcode}) {
        SCOPED_TRACE(type.name().toStdString());
        const MenuState before = actions->menuState();
        const int notifiedBefore = notified;
        const bool changes = tab->fileType() != type;
        tab->changeFileType(type);
        EXPECT_EQ(actions->menuState().fileType, std::optional<FileType>(type));
        EXPECT_EQ(actions->menuState() != before, changes);
        EXPECT_GT(notified, notifiedBefore);  // the shell hears of it and compares
    }
    tabs.removeListener(hook);
}

}  // namespace
