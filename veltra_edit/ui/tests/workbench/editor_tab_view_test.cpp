/*
 * Checks the body widget of an editor tab: how it feeds the tab's controller, theme, highlighter
 * and zoom handler into one editor widget, and how it keeps that widget through later changes. The
 * fixture opens in-memory documents in a real TabManager and changes the shared settings, which
 * the open views then pick up. Identity matters throughout, so the tests compare pointers and use
 * QPointer to see whether a widget was kept or destroyed. Two tests without the fixture cover the
 * zoom arithmetic and the context menu built from WorkbenchActions.
 */
#include "veltra_edit/ui/workbench/editor_tab_view.h"

#include "code_editor/file/file_service.h"
#include "code_editor/view/editor.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/tests/workbench/test_settings.h"
#include "veltra_edit/ui/workbench/editor_view.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltraui/theme/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QTemporaryDir>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

settings::SettingsService &_settings() { return veltra_edit::testing::testSettings(); }

// A side view: a frame holding the editor, or nothing.
class FakeExtra : public EditorTabExtraController {
public:
    explicit FakeExtra(bool buildsView = true) : _buildsView(buildsView) {}
    // Moves the editor under a new frame, so the frame owns it from then on and would delete it
    // along with itself. The call is counted even when no frame is built, in which case the
    // editor's parent is left alone.
    QWidget *build(QWidget *editor, EditorTab &) override {
        ++builds;
        if (!_buildsView) return nullptr;
        auto *side = new QWidget;
        editor->setParent(side);
        view = side;
        return side;
    }
    int builds = 0;
    // Turns null when the frame is deleted, which is how a test sees that the side view is gone.
    QPointer<QWidget> view;

private:
    bool _buildsView;
};

class EditorTabViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings object outlives each test, so the editor part is kept here and put back in
        // TearDown.
        saved = _settings().preferences().editor;
        // Works on a copy, so the overrides below do not reach the shared environment.
        auto env = std::make_shared<EditorTabEnvironment>(*EditorTabEnvironment::shared());
        env->tabManager = &manager;
        // The documents here have no file: closing asks, and is told not to save.
        env->saveDialog = [](QString, std::optional<QString>, bool) -> QCoro::Task<std::optional<EditorSaveAction>> {
            co_return EditorSaveAction::dontSave;
        };
        env->fileTypeForTitle = [](const QString &) { return FileType::gcode; };
        environment = env;
        // The home tab takes index 0, so the documents a test opens start at index 1.
        await(manager.openPrivate(new FakeTab("tab-home")));
    }
    void TearDown() override {
        setEditorSettings([this](settings::Editor &e) { e = saved; });
        // One test switches to dark mode; without this reset the next test would start with the
        // dark theme.
        veltraui::ThemeManager::instance().setMode(veltraui::ThemeMode::light);
    }
    // Edits the preferences in place and then waits for the save. Tests read the editor's inputs
    // right after this call, so the open views must have taken the change by the time it returns.
    void setEditorSettings(const std::function<void(settings::Editor &)> &change) {
        change(_settings().preferences().editor);
        QCoro::waitFor(_settings().savePreferences());
    }
    EditorTab *openTab(const QByteArray &text = "G0 X1\n", const QString &title = "a.nc") {
        auto doc = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
            text, code_editor::FileIO{}, code_editor::FileIOState::writable, false, std::nullopt));
        // The counter keeps the first argument distinct for tabs with the same title: two tabs
        // named "a.nc" get "a.nc1" and "a.nc2".
        auto *tab = new EditorTab(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc),
                                  title + QString::number(++opened), title, true, 150, environment);
        await(manager.openPrivate(tab));
        return tab;
    }
    // Relies on build() returning the view the tab already has, as some tests call this repeatedly
    // and compare what it holds. The result is null if the body is of another type.
    static EditorTabView *bodyOf(EditorTab *tab) { return dynamic_cast<EditorTabView *>(tab->build()); }
    static double fontSizeOf(EditorTabView *view) { return *view->editor()->inputs().theme->fontSize(); }

    TabManager manager;
    std::shared_ptr<const EditorTabEnvironment> environment;
    settings::Editor saved;
    int opened = 0;
};

TEST(EditorTabZoom, StepsStayWithinBounds) {
    struct Case {
        int size, delta;
        bool invert;
        int expected;
    } cases[] = {{14, 1, false, 15}, {14, 1, true, 13}, {14, -3, true, 17},
                 {99, 1, false, 99}, {5, -1, false, 5},  {5, 1, true, 5}, {98, 4, false, 99}};
    // The delta is added, or subtracted when inverted, and the result is held within 5 to 99: 98 +
    // 4 gives 99, and 5 with an inverted 1 would be 4 but stays 5.
    for (const Case &c : cases)
        EXPECT_EQ(zoomedFontSize(c.size, c.delta, c.invert), c.expected)
            << c.size << " + " << c.delta << (c.invert ? " inverted" : "");
}

TEST_F(EditorTabViewTest, TheEditorShowsTheTabsControllerWithItsFocusNodeAndKeyboard) {
    EditorTab *tab = openTab();
    EditorTabView *view = bodyOf(tab);
    ASSERT_NE(view, nullptr);
    const auto &in = view->editor()->inputs();
    EXPECT_EQ(in.controller, &tab->controller());
    EXPECT_EQ(in.focusNode, &tab->editorFocusNode());
    EXPECT_NE(in.keyboard, nullptr);
    EXPECT_EQ(in.highlighter, view->highlighter());
    EXPECT_NE(in.highlighter, nullptr);
    ASSERT_EQ(view->editor()->panes().size(), 1u);
    EXPECT_EQ(view->editor()->panes()[0]->controller(), tab->activePane());
    // Without a side view the content is the editor itself, not a wrapper around it.
    EXPECT_EQ(view->content(), view->editor());
    view->resize(640, 480);
    view->show();
    // Applies the layout now; otherwise the geometry would depend on a layout event still waiting
    // in the queue.
    view->layout()->activate();
    EXPECT_EQ(view->editor()->geometry(), view->rect()) << "the editor fills the body";
}

TEST_F(EditorTabViewTest, ASettingsChangeKeepsTheEditorCursorSelectionAndScroll) {
    QByteArray text;
    // The text has to be far taller than the 400 pixel view, or there would be nothing to scroll.
    for (int i = 0; i < 500; ++i) text += "G1 X" + QByteArray::number(i) + "\n";
    EditorTab *tab = openTab(text);
    EditorTabView *view = bodyOf(tab);
    view->resize(800, 400);
    view->show();
    // A guard, not the address: a rebuilt editor may land where the freed one was.
    QPointer<code_editor::Editor> editor = view->editor();
    code_editor::Controller *pane = tab->activePane();
    pane->select(code_editor::Position(300, 1), code_editor::Position(302, 3));
    pane->scrollController().jumpTo(4000);
    // The offset is read back rather than assumed to be 4000, and must be above 0, or the later
    // comparison would also pass for a view thrown back to the top.
    const double offset = pane->scrollController().offset();
    ASSERT_GT(offset, 0);

    setEditorSettings([](settings::Editor &e) {
        e.setFontSize(20);
        e.showLineNumber = false;
    });
    ASSERT_EQ(view->editor(), editor.data()) << "the editor is kept, not rebuilt";
    EXPECT_EQ(fontSizeOf(view), 20.0);
    EXPECT_FALSE(editor->inputs().theme->showLineNumber());
    EXPECT_EQ(pane->selection().start(), code_editor::Position(300, 1));
    EXPECT_EQ(pane->selection().end(), code_editor::Position(302, 3));
    EXPECT_EQ(pane->scrollController().offset(), offset);

    // The highlighter depends on both the theme and the file type, so each of the two changes
    // below must produce another one and hand it to the same editor.
    const code_editor::Highlighter *light = view->highlighter();
    veltraui::ThemeManager::instance().setMode(veltraui::ThemeMode::dark);
    EXPECT_TRUE(editor->inputs().theme->isDark());
    EXPECT_NE(view->highlighter(), light) << "the dark colour set needs its own highlighter";
    EXPECT_EQ(editor->inputs().highlighter, view->highlighter());

    const code_editor::Highlighter *gcode = view->highlighter();
    tab->changeFileType(FileType::heidenhain);
    EXPECT_NE(view->highlighter(), gcode);
    EXPECT_EQ(editor->inputs().highlighter, view->highlighter());
}

TEST_F(EditorTabViewTest, ZoomIsWiredOnlyWhenEnabledAndSavesTheClampedSize) {
    setEditorSettings([](settings::Editor &e) {
        e.enableZoom = false;
        e.invertZoom = false;
        e.setFontSize(14);
    });
    EditorTabView *view = bodyOf(openTab());
    // An empty handler is how zooming is switched off; the view sets and clears it as the setting
    // changes.
    EXPECT_FALSE(view->editor()->inputs().onZoom);

    setEditorSettings([](settings::Editor &e) { e.enableZoom = true; });
    ASSERT_TRUE(view->editor()->inputs().onZoom);
    view->editor()->inputs().onZoom(2);
    // The handler does not promise the new size on return, so the test runs the event loop until
    // the theme shows 14 + 2 = 16.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return fontSizeOf(view) == 16.0; }));
    EXPECT_EQ(_settings().preferences().editor.fontSize(), 16);

    setEditorSettings([](settings::Editor &e) {
        e.invertZoom = true;
        e.setFontSize(6);
    });
    view->editor()->inputs().onZoom(3);
    // Inverted, a step of 3 takes 6 down to 3, which is raised to the lower bound of 5 before it
    // is saved.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return fontSizeOf(view) == 5.0; }));
    EXPECT_EQ(_settings().preferences().editor.fontSize(), 5);
}

TEST_F(EditorTabViewTest, TheSideViewWrapsTheSameEditorAndGivesItBack) {
    EditorTab *tab = openTab();
    EditorTabView *view = bodyOf(tab);
    QPointer<code_editor::Editor> editor = view->editor();

    auto extra = std::make_shared<FakeExtra>();
    tab->setExtra(extra);
    // The side view is built within setExtra() itself, as no events are processed before this
    // check.
    ASSERT_TRUE(extra->view);
    EXPECT_EQ(view->content(), extra->view.data());
    EXPECT_TRUE(view->isAncestorOf(extra->view));
    EXPECT_TRUE(extra->view->isAncestorOf(editor));
    view->resize(640, 480);
    view->show();
    view->layout()->activate();
    EXPECT_EQ(view->content()->geometry(), view->rect()) << "the side view fills the body";

    // Further notifications of the tab keep the same side view.
    tab->activePane()->notifyListeners();
    // Rebuilding on every notification would reparent the editor each time, so a single build is
    // part of the contract.
    EXPECT_EQ(extra->builds, 1);

    QPointer<QWidget> side = extra->view;
    tab->setExtra(nullptr);
    // The frame must be gone as soon as setExtra() returns. As the editor was its child, the view
    // has to take the editor back first, or Qt would delete both.
    EXPECT_FALSE(side) << "the side view goes";
    ASSERT_TRUE(editor) << "the editor survives it";
    EXPECT_EQ(view->content(), editor.data());
    EXPECT_EQ(editor->parentWidget(), view);
    view->layout()->activate();
    EXPECT_EQ(editor->geometry(), view->rect());
    // Qt hides a widget when its parent changes, so the view has to show the editor again after
    // taking it back.
    EXPECT_TRUE(editor->isVisible());

    // A companion that builds nothing leaves the plain editor.
    tab->setExtra(std::make_shared<FakeExtra>(false));
    EXPECT_EQ(view->content(), editor.data());
    EXPECT_EQ(editor->parentWidget(), view);
}

TEST_F(EditorTabViewTest, SelectingTheTabFocusesItsEditor) {
    EditorView area(manager);
    area.resize(1000, 700);
    area.show();
    area.activateWindow();
    // Qt reports a focus widget only for the active window, so the area is made active before
    // focus is checked.
    QApplication::setActiveWindow(&area);
    EditorTab *first = openTab("G0 X1\n", "a.nc");
    EditorTab *second = openTab("G0 X2\n", "b.nc");
    // Focus counts whether it sits on the editor or on a widget inside it. The body is looked up
    // on each call, so the lambda can be polled.
    auto focusIn = [](EditorTab *tab) {
        QWidget *f = QApplication::focusWidget();
        code_editor::Editor *editor = bodyOf(tab)->editor();
        return f && (f == editor || editor->isAncestorOf(f));
    };
    // The tab opened last is the selected one, so its editor gets the focus without a select()
    // call.
    EXPECT_TRUE(veltraui::testing::spinUntil([&] { return focusIn(second); }));
    await(manager.select(TabLocator{0, 1}));
    EXPECT_TRUE(veltraui::testing::spinUntil([&] { return focusIn(first); }));
    // The tab's own focus node has to agree with Qt's focus widget.
    EXPECT_TRUE(first->editorFocusNode().hasFocus());
    await(manager.select(TabLocator{0, 2}));
    EXPECT_TRUE(veltraui::testing::spinUntil([&] { return focusIn(second); }));
}

TEST_F(EditorTabViewTest, DisposingAShownTabReleasesTheEditorBeforeTheController) {
    // Under the sanitizer, a pane that outlived its controller fails here.
    EditorView area(manager);
    area.resize(800, 600);
    area.show();
    EditorTab *tab = openTab();
    QPointer<code_editor::Editor> editor = bodyOf(tab)->editor();
    // Gives the area time to put the tab's body on screen, so that the close below hits a shown
    // editor.
    veltraui::testing::spinFor(20);
    EXPECT_EQ(await(manager.close(tab, false)), CloseActions::ok);
    // Lets deletions that were left to the event loop run before the editor is checked.
    veltraui::testing::spinFor(20);
    EXPECT_FALSE(editor);
}

TEST(EditorContextMenu, GoToEntriesWithoutTargetAreDisabledAndFeatureEntriesStayPressable) {
    // Two counters keep the workbench's own actions apart from those of the feature entries.
    int ran = 0, featureRan = 0;
    WorkbenchActions a;
    a.selectProgram = [&] { ++ran; };
    a.goToLine = [&] { ++ran; };
    a.goToStartProgram = [&] { ++ran; };
    a.goToNextProgram = [&] { ++ran; };
    a.canGoToStartProgram = [] { return true; };
    // This action is bound but its condition says no, which must disable the entry just as a
    // missing action does.
    a.canGoToNextProgram = [] { return false; };
    a.editorContextMenu = [&] {
        return std::vector<code_editor::MenuDataPtr>{
            std::make_shared<code_editor::ActionMenuData>("Off", [&] { ++featureRan; }, false),
            std::make_shared<code_editor::GroupMenuData>(
                "Feature", std::vector<code_editor::MenuDataPtr>{std::make_shared<code_editor::ActionMenuData>(
                               "On", [&] { ++featureRan; }, true, std::nullopt, QStringLiteral("Ctrl+K"))},
                false)};
    };
    const code_editor::ContextMenu menu = editorContextMenu(a);
    EXPECT_TRUE(menu.commandBarItems.empty());
    // The two fixed groups come first, followed by the two entries from the editorContextMenu
    // callback.
    ASSERT_EQ(menu.items.size(), 4u);
    // These casts give null for an entry of the other kind, so the assertions on them also check
    // the kind.
    auto group = [](const code_editor::ContextMenuEntry &e) {
        return dynamic_cast<const code_editor::ContextMenuGroup *>(e.get());
    };
    auto item = [](const code_editor::ContextMenuEntry &e) {
        return dynamic_cast<const code_editor::ContextMenuItem *>(e.get());
    };
    ASSERT_TRUE(group(menu.items[0]) && group(menu.items[1]));
    const auto &t = i18n::t();
    EXPECT_EQ(group(menu.items[0])->title, t.menu.edit.selection.title);
    EXPECT_EQ(group(menu.items[1])->title, t.menu.edit.goto_.title);
    const auto &goTo = group(menu.items[1])->children;
    ASSERT_EQ(goTo.size(), 5u);
    struct Expect {
        QString label;
        bool pressable;
    } expected[] = {{t.menu.edit.goto_.line, true},
                    {t.menu.edit.goto_.startProgram, true},
                    {t.menu.edit.goto_.nextProgram, false},
                    {t.features.gcodeTools.call, false},  // no action bound
                    {t.features.gcodeTools.next, false}};
    for (std::size_t i = 0; i < goTo.size(); ++i) {
        ASSERT_TRUE(item(goTo[i]));
        EXPECT_EQ(item(goTo[i])->label, expected[i].label);
        // A Go to entry that cannot be used carries an empty onPressed, rather than a handler that
        // does nothing.
        EXPECT_EQ(static_cast<bool>(item(goTo[i])->onPressed), expected[i].pressable) << expected[i].label.toStdString();
    }
    auto doc = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        "G0\n", code_editor::FileIO{}, code_editor::FileIOState::writable, false, std::nullopt));
    auto controller = code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc);
    // The pane belongs to the controller, which must therefore stay alive for all the presses
    // below.
    code_editor::Controller &pane = *controller->activeController();
    item(goTo[1])->onPressed(code_editor::Position(0, 0), pane);
    EXPECT_EQ(ran, 1);

    // Feature entries: a disabled action is pressable and does nothing; a
    // group keeps its enabled flag and its children's shortcut texts.
    const auto *off = item(menu.items[2]);
    ASSERT_TRUE(off && off->onPressed);
    off->onPressed(code_editor::Position(0, 0), pane);
    EXPECT_EQ(featureRan, 0);
    const auto *feature = group(menu.items[3]);
    ASSERT_TRUE(feature);
    EXPECT_FALSE(feature->enabled);
    ASSERT_EQ(feature->children.size(), 1u);
    const auto *on = item(feature->children[0]);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->trailing, QStringLiteral("Ctrl+K"));
    // The flag of the group does not reach its children: pressing this enabled action still runs
    // it.
    on->onPressed(code_editor::Position(0, 0), pane);
    EXPECT_EQ(featureRan, 1);
}

}  // namespace
