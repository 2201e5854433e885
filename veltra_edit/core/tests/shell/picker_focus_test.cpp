// The keys after a file picker that a dialog opened: the picker is a window
// of its own, and when it closes the window system gives the main window
// its focus back, which Qt hands to the window's first control, the editor
// under the dialog, whenever the control that opened the picker is gone
// (the compare dialog rebuilds its rows with the chosen file).

#include "compare/dialogs/compare_dialog.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace veltra_edit;
using namespace veltraui::testing;

namespace {

QFileDialog *_shownPicker() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

QCoro::Task<std::optional<QString>> _browse(FileManager *files, QString folder) {
    OpenRequest request;
    request.allowMultiple = false;
    request.initialDirectory = folder;
    auto picked = files->openRequest(request);
    const std::optional<QStringList> chosen = co_await std::move(picked);
    if (!chosen || chosen->isEmpty()) co_return std::nullopt;
    co_return chosen->front();
}

struct PickerFocusTest : DialogHostTest {
    QTemporaryDir tmp;
    TabManager tabs;
    settings::SettingsService settings{QString()};
    FeatureManager features;
    std::unique_ptr<FileManager> files;
    QLineEdit *editor = nullptr;  // the program behind the dialog

    void SetUp() override {
        DialogHostTest::SetUp();
        settings = settings::SettingsService(tmp.path() + "/app");
        QCoro::waitFor(settings.load());
        files = std::make_unique<FileManager>(tabs, settings, features);
        editor = new QLineEdit(host.get());
        editor->setGeometry(10, 60, 400, 30);
        editor->show();
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
        editor->setFocus();
    }
    void TearDown() override {
        files.reset();
        DialogHostTest::TearDown();
    }
    // Chooses `path` in the picker as a user does: typed, then Enter.
    void choose(const QString &path) {
        QFileDialog *picker = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (picker = _shownPicker()) != nullptr; }));
        QApplication::setActiveWindow(picker);
        auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus();
        QTest::keyClicks(name, path);
        QPointer<QFileDialog> closing(picker);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closing.isNull();
        })) << "the picker closes (and goes)";
        spinFor(20);  // the dialog rebuilds its rows with the file
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window system gives the window back, and Qt hands its focus
        // to the control that had it there or, that one gone, to the
        // window's first control: the editor.
        QApplication::setActiveWindow(host.get());
        if (!host->focusWidget() || !QApplication::focusWidget()) editor->setFocus(Qt::ActiveWindowFocusReason);
    }
};

}  // namespace

// File → Compare, a file on each side chosen through Browse, then Enter and
// a typed letter: neither reaches the program behind the dialog.
TEST_F(PickerFocusTest, KeysAfterAPickerTheCompareDialogOpenedNeverReachTheEditorBehindIt) {
    const QString left = tmp.filePath(QStringLiteral("haas_rev1.nc"));
    const QString right = tmp.filePath(QStringLiteral("haas_rev2.nc"));
    for (const QString &p : {left, right}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("G0 X1\n");
    }
    FileManager *fm = files.get();
    const QString folder = tmp.path();
    compare::BrowseFunction browse = [fm, folder] { return _browse(fm, folder); };
    auto answer = start(compare::showCompareDialog(std::nullopt, browse, {}));
    ASSERT_TRUE(spinUntil([&] { return card() != nullptr; }));
    QWidget *route = host->topRoute();

    for (const char *side : {"compareLeftBrowse", "compareRightBrowse"}) {
        SCOPED_TRACE(side);
        auto *button = card()->findChild<QPushButton *>(QString::fromLatin1(side));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        choose(QString::fromLatin1(side) == QLatin1String("compareLeftBrowse") ? left : right);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()))
            << "the keys are on " << QApplication::focusWidget()->metaObject()->className();
        QTest::keyClick(host->windowHandle(), Qt::Key_X);
        EXPECT_EQ(editor->text(), QString()) << "a letter typed after the picker";
    }
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(editor->text(), QString());
    const auto files = answer.wait();
    ASSERT_TRUE(files) << "Enter confirmed the comparison";
    spinUntil([&] { return host->routeCount() == 0; });
    EXPECT_EQ(QApplication::focusWidget(), editor) << "and the editor has the keys again";
}
