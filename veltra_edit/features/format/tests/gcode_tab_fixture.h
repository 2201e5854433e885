/*
 * Builds editor tabs that tests can open, select and read synchronously. SetUp() first opens a
 * fake home tab and then fills the environment that later editor tabs share, so openTab() depends
 * on it having run. openTab() turns bytes into a document, wraps it in a controller and a tab, and
 * waits until the manager has opened it. The wait() overloads run coroutines to their end, so test
 * bodies stay plain code.
 */
#pragma once

// A tab manager of the test's own with a home tab, and editor tabs over
// in-memory documents whose syntax kind follows the title's extension
// (".nc" G-code, ".h" Heidenhain), so that a feature's rules per tab kind
// can be checked without a window.

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "gtools/gcode_analyser.h"

#include <gtest/gtest.h>

namespace veltra_edit::testing {

using veltraui::testing::spinUntil;

class GCodeTabFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto *home = new FakeTab("tab-home");
        home->closeAnswers.assign(8, CloseActions::cancel);
        wait(manager.openPrivate(home));
        auto env = std::make_shared<EditorTabEnvironment>();
        env->tabManager = &manager;
        // The match is case sensitive and looks only at the end: "part.h" is Heidenhain, while
        // "part.H", "part.nc" and a title without an extension are G-code.
        env->fileTypeForTitle = [](const QString &title) {
            return title.endsWith(QLatin1String(".h")) ? FileType::heidenhain : FileType::gcode;
        };
        // The prefix makes a normalised path differ from the raw one ("a.nc" becomes "id:a.nc"),
        // so a test can tell which was used.
        env->normalizePath = [](const QString &path) { return "id:" + path; };
        env->analyser = [](std::int64_t start, const code_editor::LinesView &lines) {
            return gtools::GCodeAnalyser::analysis(start, lines);
        };
        environment = env;
    }

    template <class T>
    static T wait(QCoro::Task<T> task) {
        auto pending = veltraui::testing::start(std::move(task));
        return pending.wait();
    }
    static void wait(QCoro::Task<void> task) { veltraui::testing::startVoid(std::move(task)).wait(); }

    std::shared_ptr<code_editor::FileService> document(const QByteArray &bytes, std::optional<QString> path = {},
                                                       code_editor::FileIOState state = code_editor::FileIOState::writable) {
        // Stored before the document is made, so that a document with a path has the same bytes in
        // the file system.
        if (path) fs.put(*path, bytes);
        code_editor::FileIO io;
        io.state = state;
        return std::shared_ptr<code_editor::FileService>(
            code_editor::FileService::openContentSync(bytes, io, state, false, path, &fs));
    }
    EditorTab *openTab(const QByteArray &bytes, const QString &title = "a.nc", std::optional<QString> path = {},
                       code_editor::FileIOState state = code_editor::FileIOState::writable) {
        auto doc = document(bytes, path, state);
        // The counter keeps the second argument unique under equal titles: two tabs titled "a.nc"
        // get "a.nc1" and "a.nc2".
        auto *tab = new EditorTab(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc),
                                  title + QString::number(++opened), title, true, 150, environment);
        wait(manager.openPrivate(tab));
        return tab;
    }
    void showHome() { wait(manager.select(TabLocator{0, 0})); }
    static QString text(EditorTab *tab) { return tab->activePane()->document().text(); }

    TabManager manager;
    code_editor::MemoryFileSystem fs;
    std::shared_ptr<const EditorTabEnvironment> environment;
    int opened = 0;
};

// The labels and enabled states of a menu group's entries.
inline std::vector<std::pair<QString, bool>> entries(const code_editor::MenuDataPtr &menu) {
    // A menu that is not a group gives an empty list, and nested groups are not entered.
    std::vector<std::pair<QString, bool>> out;
    auto group = std::dynamic_pointer_cast<const code_editor::GroupMenuData>(menu);
    if (!group) return out;
    for (const auto &c : group->children()) out.emplace_back(c->label(), c->enabled());
    return out;
}

}  // namespace veltra_edit::testing
