#include "veltra_edit/features/split_program/split_program_feature.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/service/settings/settings_service.h"

#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/i18n/strings.g.h"

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/inputs/inputs.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace veltra_edit;
using namespace veltra_edit::testing;

namespace {

// Seven lines once split, the last one empty because the text ends with a line end. O1 covers the
// second and third lines, :12 the fourth to the last, and the leading percent line belongs to
// neither.
const QByteArray kTwo = "%\r\nO1 (A)\r\nG1 X1\r\n:12\r\nG1 X2\r\n%\r\n";

class SplitProgramTest : public GCodeTabFixture {
protected:
    // The hooks write into the fixture's members. pickFolder stays unset: a model made straight
    // from these hooks has no picker, while a SplitProgram fills in its own.
    SplitProgramHooks hooks() {
        SplitProgramHooks h;
        h.tabs = &manager;
        h.newEditorTab = [this](NewEditorOptions o) -> QCoro::Task<ATab *> {
            opened << o.title.value_or(QString());
            // The model ignores the tab it gets back, so null is enough.
            co_return nullptr;
        };
        h.openFile = [this](QString path) -> QCoro::Task<bool> {
            openedFiles << path;
            co_return true;
        };
        h.confirmOverwrite = [this](QStringList paths) -> QCoro::Task<bool> {
            // Appends the paths of each question to one flat list, so its size counts paths and
            // not questions.
            asked << paths;
            co_return confirm;
        };
        h.workingDir = [] { return QStringLiteral("/work/dir"); };
        // Looks at closeDialog every 5 milliseconds; with the flag at its initial true the dialog
        // ends at once.
        h.showDialog = [this](SplitProgramsViewModel &) -> QCoro::Task<void> {
            ++dialogs;
            while (!closeDialog) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        return h;
    }
    // The marker tells a file that cannot be opened from an empty one.
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList opened, openedFiles, asked;
    bool confirm = true;
    int dialogs = 0;
    bool closeDialog = true;
    QTemporaryDir dir;
};

TEST_F(SplitProgramTest, TheEntryNeedsAnEditorTabWithTwoProgramsAndOneDialogAtATime) {
    SplitProgram feature(hooks());
    auto enabled = [&] { return feature.menuNC().at(0)->enabled(); };
    showHome();
    EXPECT_FALSE(enabled());
    openTab("G1\n");
    EXPECT_FALSE(enabled());
    // A single program is not enough either: the entry wants more than one.
    openTab("%\nO1\nG1\n%\n");
    EXPECT_FALSE(enabled());
    openTab(kTwo);
    EXPECT_TRUE(enabled());
    EXPECT_EQ(feature.menuNC().at(0)->label(), i18n::t().features.splitPrograms.title);

    closeDialog = false;
    auto first = veltraui::testing::startVoid(feature.openSplitProgramDialog());
    EXPECT_TRUE(feature.dialogOpen());
    // Returns although the first dialog is still open, because the second call finds the flag
    // raised and shows nothing.
    wait(feature.openSplitProgramDialog());
    EXPECT_EQ(dialogs, 1);
    closeDialog = true;
    first.wait();
    EXPECT_FALSE(feature.dialogOpen());
}

// Saving is off by default, so the model can submit without any folder check.
TEST_F(SplitProgramTest, WithoutSavingEveryProgramOpensInATab) {
    openTab(kTwo, "part.anc", QStringLiteral("/nc/part.anc"));
    SplitProgramsViewModel model(hooks());
    model.init();
    EXPECT_EQ(model.folder(), "/nc");
    EXPECT_TRUE(model.canSubmit());
    EXPECT_TRUE(wait(model.onSplit()));
    // Titles keep the colon of :12, unlike the file names in the saving tests.
    EXPECT_EQ(opened, QStringList({"O1.anc", ":12.anc"}));
}

TEST_F(SplitProgramTest, TheFolderIsCheckedBeforeAnythingIsWritten) {
    openTab(kTwo);
    SplitProgramsViewModel model(hooks());
    model.init();
    EXPECT_EQ(model.folder(), "/work/dir");  // no path: the working directory
    model.setFolder(QString());
    model.setAutoSave(true);
    EXPECT_FALSE(model.canSubmit());
    // Called although canSubmit is false: onSplit checks the folder itself and does not rely on
    // the disabled button.
    EXPECT_FALSE(wait(model.onSplit()));
    EXPECT_EQ(model.error(), i18n::t().features.splitPrograms.error.selectFolder);
    // Choosing a folder clears the old error at once, even though this folder does not exist; that
    // is found only on the next split.
    model.setFolder(dir.path() + "/gone");
    EXPECT_FALSE(model.error().has_value());
    EXPECT_FALSE(wait(model.onSplit()));
    EXPECT_EQ(model.error(), "Folder \"" + dir.path() + "/gone\" does not exist, please choose another one.");
    // Turning saving off has to take the dependent choice with it.
    model.setOpenSaved(true);
    model.setAutoSave(false);
    EXPECT_FALSE(model.openSaved());
}

TEST_F(SplitProgramTest, ExistingFilesAreRewrittenOnlyAfterTheUserAgreed) {
    openTab(kTwo, "part.anc", QStringLiteral("/nc/part.anc"));
    // The colon of :12 becomes an underscore in the file name. Only this second file exists
    // beforehand, so only it may be asked about.
    const QString o1 = dir.path() + "/O1.anc", o12 = dir.path() + "/_12.anc";
    {
        QFile f(o12);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    SplitProgramsViewModel model(hooks());
    model.setAutoSave(true);
    model.setOpenSaved(true);
    model.setFolder(dir.path());

    // A refusal stops the whole split: O1 is not written either, though it had no conflict, and no
    // error is set because nothing failed.
    confirm = false;
    EXPECT_FALSE(wait(model.onSplit()));
    EXPECT_EQ(asked, QStringList({o12}));
    EXPECT_EQ(read(o12), "old");
    EXPECT_EQ(read(o1), "<missing>");
    EXPECT_FALSE(model.error().has_value());

    confirm = true;
    EXPECT_TRUE(wait(model.onSplit()));
    // Line feeds and UTF-8 whatever the source, no line end after the last line.
    EXPECT_EQ(read(o1), "O1 (A)\nG1 X1");
    EXPECT_EQ(read(o12), ":12\nG1 X2\n%\n");  // the document's last, empty line
    // Saved files are opened in document order.
    EXPECT_EQ(openedFiles, QStringList({o1, o12}));
}

// A link planted in the folder under a program's name is replaced by the
// program's own file; whatever it pointed at stays as it was.
TEST_F(SplitProgramTest, ALinkInTheFolderIsReplacedNotWrittenThrough) {
    openTab(kTwo, "part.anc", QStringLiteral("/nc/part.anc"));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + "/victim.anc";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("KEEP");
    }
    const QString o1 = dir.path() + "/O1.anc";
    // The link leads to an existing file, so its path counts as existing and the user is asked
    // before it is replaced.
    ASSERT_TRUE(QFile::link(victim, o1));
    SplitProgramsViewModel model(hooks());
    model.setAutoSave(true);
    model.setFolder(dir.path());
    EXPECT_TRUE(wait(model.onSplit()));
    EXPECT_EQ(asked, QStringList({o1}));
    EXPECT_EQ(read(victim), "KEEP");
    EXPECT_FALSE(QFileInfo(o1).isSymLink());
    EXPECT_EQ(read(o1), "O1 (A)\nG1 X1");
}

TEST_F(SplitProgramTest, AFailedWriteKeepsTheOthersAndNamesTheFailure) {
    openTab(kTwo, "part.anc", QStringLiteral("/nc/part.anc"));
    // A folder where the first program's file should go cannot be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("O1.anc"));
    // The folder named O1.anc counts as an existing path, so the question comes first and the
    // write fails only after the yes.
    SplitProgramsViewModel model(hooks());
    model.setAutoSave(true);
    model.setFolder(dir.path());
    EXPECT_FALSE(wait(model.onSplit()));
    EXPECT_EQ(asked.size(), 1);
    ASSERT_TRUE(model.error().has_value());
    EXPECT_TRUE(model.error()->contains(QDir::toNativeSeparators(dir.path() + "/O1.anc"))) << model.error()->toStdString();
    // The error lists failed files only, and the second program was still written after the first
    // one failed.
    EXPECT_FALSE(model.error()->contains("_12.anc"));
    EXPECT_EQ(read(dir.path() + "/_12.anc"), ":12\nG1 X2\n%\n");
    // The failure travels as an exception, and the busy flag has to come down on that path too.
    EXPECT_FALSE(model.busy());
}

// The dialog itself, as the program shows it through the root key.
TEST_F(SplitProgramTest, OpenSavedFilesIsOfferedOnlyWhileSavingAndTheCardFollows) {
    // The root key is shared by the whole process, so the old one is kept and put back at the end.
    const auto previous = veltraui::rootNavigatorKey();
    auto key = std::make_shared<veltraui::NavigatorKey>();
    auto host = std::make_unique<veltraui::FrameHost>(key);
    host->resize(1000, 800);
    host->show();
    veltraui::rootNavigatorKey() = key;
    openTab(kTwo, "P.anc", "/nc/P.anc");
    SplitProgramHooks h = hooks();
    // An empty hook makes the SplitProgram constructor put in the real dialog.
    h.showDialog = nullptr;
    SplitProgram feature(h);
    auto shown = veltraui::testing::startVoid(feature.openSplitProgramDialog());
    // Looked up anew on each call, and null while no route is shown.
    auto card = [&]() -> QWidget * {
        auto *route = static_cast<veltraui::DialogRoute *>(host->topRoute());
        return route ? route->card() : nullptr;
    };
    auto labelled = [&](const QString &text) -> QLabel * {
        for (auto *l : card()->findChildren<QLabel *>())
            if (l->text() == text) return l;
        return nullptr;
    };
    const auto &s = i18n::t().features.splitPrograms;
    // The card may need some turns of the event loop to appear.
    ASSERT_TRUE(spinUntil([&] { return card() && labelled(s.openSaved); }));
    EXPECT_FALSE(labelled(s.openSaved)->isVisible());
    const int closed = card()->height();
    // The first BoolInput is the save switch, as the dialog adds it first. Emitting its signal
    // stands in for a click.
    emit card()->findChildren<veltraui::BoolInput *>().at(0)->toggle()->toggled(true);  // save to files
    EXPECT_TRUE(labelled(s.openSaved)->isVisible());
    // The 20 pixel margin keeps a tiny layout change from passing as a shown or hidden row.
    EXPECT_TRUE(spinUntil([&] { return card()->height() > closed + 20; }));
    const int open = card()->height();
    emit card()->findChildren<veltraui::BoolInput *>().at(0)->toggle()->toggled(false);
    EXPECT_FALSE(labelled(s.openSaved)->isVisible());
    EXPECT_TRUE(spinUntil([&] { return card()->height() < open - 20; }, 1000)) << closed << " " << open << " " << card()->height() << " hint " << card()->sizeHint().height();
    for (auto *b : card()->findChildren<QPushButton *>())
        if (b->text() == i18n::t().base.buttons.close) b->click();
    // The model lives in the waiting coroutine, so that has to finish before the host is
    // destroyed.
    shown.wait();
    host.reset();
    veltraui::rootNavigatorKey() = previous;
}

// The shell's own picker starts where the dialog shows: in the dialog's
// folder, and in the working directory while it has none.
TEST_F(SplitProgramTest, BrowseStartsInTheDialogsFolder) {
    QStringList starts;
    FileManager::Views views;
    // Records where it was asked to start and then answers as if cancelled.
    views.folderPicker = [&starts](std::optional<QString> start) -> QCoro::Task<std::optional<QString>> {
        starts << start.value_or(QStringLiteral("<none>"));
        co_return std::nullopt;
    };
    QTemporaryDir appDir;
    // The locator is shared, so the service is added only if it is not there yet.
    if (!locator().isRegistered<settings::SettingsService>())
        locator().registerSingleton(std::make_unique<settings::SettingsService>(appDir.path()));
    FileManager::instance().setViews(views);
    SplitProgramHooks h = hooks();
    h.pickFolder = nullptr;  // the feature's own
    SplitProgram feature(h);
    // Built from the feature's hooks and not from h, because only those contain the filled-in
    // picker.
    SplitProgramsViewModel model(feature.hooks());
    model.init();
    model.setFolder(dir.path());
    wait(model.pickFolder());
    // Without a folder the picker falls back to the workingDir hook, which gives /work/dir.
    model.setFolder(QString());
    wait(model.pickFolder());
    EXPECT_EQ(starts, (QStringList{dir.path(), QStringLiteral("/work/dir")}));
    EXPECT_TRUE(model.folder().isEmpty());  // cancelled: nothing chosen
    // The picker view refers to the local starts list, so it must not stay in the shared file
    // manager after the test.
    FileManager::instance().setViews({});
}

}  // namespace
