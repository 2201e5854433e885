/*
 * Gives each test a compare tab whose first comparison is already done. open() passes both texts
 * through doc(), which makes an editable document of each, joins the two in one controller and
 * waits for the tab's init().
 */
#pragma once

// Two documents in memory, opened side by side in a compare tab, with the
// editor's fakes (timers, keyboard, clipboard, file system) the tests drive.
#include "compare/tab/compare_tab.h"

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/file/file_system.h"
#include "code_editor/notifier/manual_timer.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <memory>

namespace compare::test {

struct CompareTabFixture : ::testing::Test {
    code_editor::ManualTimerFactory timers;
    code_editor::FakeKeyboardState keys;
    code_editor::FakeClipboard clipboard;
    code_editor::MemoryFileSystem files;
    // Holds pointers to the three members above, so what a test opens with it must not outlive the
    // fixture.
    code_editor::EditorEnvironment env{&keys, &clipboard, &timers};

    std::shared_ptr<code_editor::FileService> doc(const QString &path, const QByteArray &bytes) {
        // Stored as a file too, so that a test can read the path back before and after a save.
        files.put(path, bytes);
        std::shared_ptr<code_editor::FileService> fs(code_editor::FileService::openContentSync(
            bytes, std::nullopt, code_editor::FileIOState::writable, false, path, &files));
        fs->textManager().setTimerFactory(&timers);
        return fs;
    }

    std::unique_ptr<CompareTab> open(const QByteArray &left, const QByteArray &right) {
        auto editor = code_editor::EditorController::multi(&code_editor::ControllerParams::def,
                                                           {doc("/l.nc", left), doc("/r.nc", right)}, true, true, env);
        auto tab = std::make_unique<CompareTab>(std::move(editor), QStringLiteral("tab-compare-x"), ThemeBuilder(),
                                                QStringLiteral("l.nc - r.nc"));
        // Turns the event loop until the comparison ends. A test that must act while it runs
        // builds its tab without open().
        QCoro::waitFor(tab->init());
        return tab;
    }
};

}  // namespace compare::test
