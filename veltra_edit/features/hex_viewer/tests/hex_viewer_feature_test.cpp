/*
 * Tests both ways into the hex viewer: paths taken over by their extension, and the companion view
 * over an open editor. The fixture runs the feature on a tab manager of its own and collects
 * toasts as strings, so the results can be read without the application's windows. Viewers may
 * load in the background, and the buttons may act on a later turn, so the tests wait for the
 * loaded signal or spin until the expected state is reached.
 */
#include "veltra_edit/features/hex_viewer/hex_viewer_feature.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"
#include "veltra_edit/ui/workbench/editor_tab_view.h"
#include "hexviewer/hex_viewer.h"

#include "code_editor/file/file_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QToolButton>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using veltraui::testing::spinUntil;

namespace {

class HexViewerFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A home tab comes first, so that the manager starts with an active tab that is not an
        // editor.
        await(manager.openPrivate(new FakeTab("tab-home")));
        auto env = std::make_shared<EditorTabEnvironment>();
        env->tabManager = &manager;
        env->fileTypeForTitle = [](const QString &) { return FileType::gcode; };
        // Paths are left as they are in the editor tabs. The hex tab's id does not use this hook;
        // it comes from normalizedPathId().
        env->normalizePath = [](const QString &path) { return path; };
        environment = env;
        HexViewerFeature::Hooks hooks;
        hooks.activeTab = [this] { return activeEditorTab(manager); };
        // Tabs go to the fixture's manager instead of the application's FileManager, which lets
        // the tests count them.
        hooks.openTab = [this](veltraui::ATab *tab) { return manager.openPrivate(tab); };
        // The prefix records which kind of toast was shown, so one list covers both the kind and
        // the order.
        hooks.errorToast = [this](QString text) { toasts.push_back("error: " + text); };
        hooks.warningToast = [this](QString text) { toasts.push_back("warning: " + text); };
        feature = std::make_unique<HexViewerFeature>(hooks);
    }

    // Opens and selects an editor tab with the given number of panes. With a path, the bytes are
    // also written to disk, so file and document start out equal. Ids run t1, t2 and so on, which
    // keeps tabs with the same title apart.
    EditorTab *openTab(const QByteArray &bytes, std::optional<QString> path = {}, int panes = 1) {
        code_editor::FileIO io;
        io.encoding = code_editor::FileEncoding::utf8;
        std::vector<std::shared_ptr<code_editor::FileService>> docs;
        for (int i = 0; i < panes; ++i) {
            if (path) {
                // The file object closes at the end of this block, so the bytes are on disk before
                // the document is made.
                QFile file(*path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            }
            docs.emplace_back(code_editor::FileService::openContentSync(bytes, io, code_editor::FileIOState::writable,
                                                                        false, path));
        }
        auto controller = panes == 1 ? code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, docs[0])
                                     : code_editor::EditorController::multi(&code_editor::ControllerParams::def, docs);
        auto *tab = new EditorTab(std::move(controller), "t" + QString::number(++opened), "a.nc", true, 150, environment);
        await(manager.openPrivate(tab));
        return tab;
    }

    // The hex view the tab shows in place of its editor, loaded.
    static hexviewer::HexViewer *hexViewOf(EditorTab *tab) {
        // Gives null when the tab shows its normal editor, so callers assert on the result.
        auto *body = dynamic_cast<EditorTabView *>(tab->build());
        auto *view = body ? dynamic_cast<hexviewer::HexViewer *>(body->content()) : nullptr;
        // The state is tested first because a spy made after the signal was emitted would wait in
        // vain.
        if (view && view->isLoading()) {
            QSignalSpy loaded(view, &hexviewer::HexViewer::loaded);
            EXPECT_TRUE(loaded.wait(20000));
        }
        return view;
    }

    // Declared before the environment and the feature, which point to it, and so destroyed after
    // them.
    TabManager manager;
    QTemporaryDir dir;
    std::shared_ptr<const EditorTabEnvironment> environment;
    std::unique_ptr<HexViewerFeature> feature;
    std::vector<QString> toasts;
    int opened = 0;
};

}  // namespace

TEST(HexViewerFeatureOpen, HexExtensionsOpenInAHexTab) {
    // The refused paths each miss in their own way: another extension, no dot at all, a dot only
    // in the folder, and a matching extension that is not the last.
    const std::pair<const char *, bool> cases[] = {
        {"/p/DATA.HEX", true}, {"C:\\p\\a.bin", true}, {"a.exe", true}, {"a.Dll", true},
        {"a.txt", false},      {"hex", false},         {"/p.bin/a", false}, {"a.bin.nc", false},
    };
    // The default hooks are enough here, because onOpen() calls none of them.
    HexViewerFeature feature;
    for (const auto &[path, hex] : cases) {
        EXPECT_EQ(HexViewerFeature::isHexPath(QString::fromUtf8(path)), hex) << path;
        const std::optional<OnOpenResult> result = QCoro::waitFor(feature.onOpen(QString::fromUtf8(path)));
        EXPECT_EQ(bool(result), hex) << path;
        if (!result) continue;
        ASSERT_TRUE(result->tab);
        EXPECT_FALSE(result->continueOpen);
        EXPECT_TRUE(result->tab->id().startsWith(QStringLiteral("tab-hexviewer-"))) << result->tab->id().toStdString();
        EXPECT_EQ(result->tab->path(), QString::fromUtf8(path));
        EXPECT_TRUE(dynamic_cast<hexviewer::HexViewer *>(result->tab->build()));
        // No manager has taken this tab, so the test deletes it.
        delete result->tab;
    }
    auto *tab = HexViewerFeature::makeFileTab(QStringLiteral("/work/p/DATA.HEX"));
    EXPECT_EQ(tab->title(), QStringLiteral("DATA.HEX"));
    EXPECT_EQ(tab->id(), QStringLiteral("tab-hexviewer-") + normalizedPathId(QStringLiteral("/work/p/DATA.HEX")));
    delete tab;
}

TEST_F(HexViewerFeatureTest, TheMenuEntryNeedsOneSinglePaneEditorWithoutCompanion) {
    // A fresh list is built for each check, since an entry keeps the enabled value it was made
    // with.
    auto entryEnabled = [this] { return feature->menuTools().at(0)->enabled(); };
    EXPECT_EQ(feature->menuTools().at(0)->label(), QStringLiteral("Hex viewer"));
    EXPECT_FALSE(entryEnabled()) << "no editor tab";
    openTab("G0 X1\n", std::nullopt, 2);
    EXPECT_FALSE(entryEnabled()) << "two panes";
    // The command is called directly, past the disabled entry, to show that it tests the
    // conditions itself.
    feature->hexViewer();
    EXPECT_FALSE(activeEditorTab(manager)->extra()) << "nothing happens while disabled";
    EditorTab *tab = openTab("G0 X1\n");
    EXPECT_TRUE(entryEnabled());
    feature->hexViewer();
    EXPECT_TRUE(tab->extra());
    EXPECT_FALSE(entryEnabled()) << "the hex view is shown";
}

// The view shows the document's text one byte per UTF-16 unit (low 8 bits),
// lines joined by line feeds; its close button gives the editor back.
TEST_F(HexViewerFeatureTest, TheEditorsTextAsBytesUntilClosed) {
    EditorTab *tab = openTab("");
    tab->activePane()->insertText(QString::fromUtf16(u"X\u00E9\u20AC\nY\n"));
    auto *body = dynamic_cast<EditorTabView *>(tab->build());
    ASSERT_TRUE(body);
    // The guarded pointer turns null if swapping the body's content ever deletes the editor.
    QPointer<QWidget> editor = body->content();
    feature->hexViewer();
    hexviewer::HexViewer *view = hexViewOf(tab);
    ASSERT_TRUE(view);
    // U+00E9 keeps its low byte E9, and U+20AC is cut to AC. With X, Y and two line feeds that
    // makes six bytes.
    EXPECT_EQ(view->data(), QByteArray("X\xE9\xAC\nY\n", 6));
    // This view is built from the document's lines and has no file to read again, unlike the tab
    // opened from disk in the next test.
    EXPECT_FALSE(view->hasRefreshButton());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isVisibleTo(body)) << "the editor is kept out of sight";

    auto *close = view->findChild<QToolButton *>(QStringLiteral("hexViewerClose"));
    ASSERT_TRUE(close);
    QPointer<hexviewer::HexViewer> guard(view);
    close->click();
    // The close button only queues the change, so the companion is still there right after the
    // click.
    ASSERT_TRUE(spinUntil([&] { return !tab->extra(); }));
    // The view is gone while the editor lives on, and the body shows the very same editor object
    // as before.
    EXPECT_FALSE(guard);
    ASSERT_TRUE(editor);
    EXPECT_EQ(body->content(), editor.data());
    EXPECT_TRUE(feature->menuTools().at(0)->enabled());
}

// "Reload file" opens the file as it is on disk: refused for a document
// without a file and for unsaved changes, the existing tab selected again.
TEST_F(HexViewerFeatureTest, ReloadOpensTheFileFromDisk) {
    EditorTab *unsaved = openTab("G0\n");
    awaitVoid(feature->openFromDisk(*unsaved));
    EXPECT_EQ(toasts, std::vector<QString>{QStringLiteral("error: File has no path on disk")});

    const QString path = dir.filePath(QStringLiteral("prog.nc"));
    // The CRLF line ends make the file differ from the document's bytes, so the later checks can
    // tell which of the two a viewer shows.
    EditorTab *tab = openTab("G0\r\nG1\r\n", path);
    tab->activePane()->insertText("N1 ");
    awaitVoid(feature->openFromDisk(*tab));
    EXPECT_EQ(toasts.back(), QStringLiteral("warning: Changes to the file must be saved first"));
    // Counted after both refusals, as the base for the one tab that the reload button adds.
    const size_t before = manager.allTabs().size();

    tab->activePane()->undo();
    // Undo brings the text back, and this clears the record of changes, so that hasChange() is
    // false and the reload is accepted.
    tab->activePane()->fileService().textManager().resetTextChange();
    ASSERT_FALSE(tab->activePane()->fileService().hasChange());
    feature->hexViewer();
    hexviewer::HexViewer *view = hexViewOf(tab);
    ASSERT_TRUE(view);
    // The document view joins lines with single line feeds, so the 8 bytes on disk appear here as
    // 6.
    EXPECT_EQ(view->data(), QByteArray("G0\nG1\n"));
    view->findChild<QPushButton *>(QStringLiteral("hexViewerReloadFile"))->click();
    // The click starts openFromDisk() without waiting for it, so the new tab is awaited through
    // the count.
    ASSERT_TRUE(spinUntil([&] { return manager.allTabs().size() == before + 1; }));
    veltraui::ATab *opened = manager.activeTab();
    EXPECT_EQ(opened->id(), QStringLiteral("tab-hexviewer-") + normalizedPathId(path));
    EXPECT_EQ(opened->title(), QStringLiteral("prog.nc"));
    EXPECT_EQ(opened->path(), path);
    auto *fromDisk = dynamic_cast<hexviewer::HexViewer *>(opened->build());
    ASSERT_TRUE(fromDisk);
    if (fromDisk->isLoading()) {
        QSignalSpy loaded(fromDisk, &hexviewer::HexViewer::loaded);
        ASSERT_TRUE(loaded.wait(20000));
    }
    EXPECT_EQ(fromDisk->data(), QByteArray("G0\r\nG1\r\n")) << "the file's own line ends";
    EXPECT_TRUE(fromDisk->hasRefreshButton());
    // A second request makes a tab with the same id, and the manager selects the one already open.
    awaitVoid(feature->openFromDisk(*tab));
    EXPECT_EQ(manager.allTabs().size(), before + 1) << "the open tab is selected, not opened twice";
}
