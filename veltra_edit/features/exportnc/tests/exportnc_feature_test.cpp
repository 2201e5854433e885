/*
 * Drives the NC export and import commands, and the dialog models behind them, without a user. The
 * fixture turns each dialog the feature may open into a coroutine that returns a prepared answer
 * and records what it was asked, so a test sets the answers, runs a command to its end and then
 * reads the records and the file system. Export tests write to the fixture's fs, while the import
 * test reads real files from a temporary directory. The last three tests need no feature: they
 * call the models of the machine, folder and choice dialogs directly.
 */
#include "veltra_edit/features/exportnc/dialogs/export_dialog.h"
#include "veltra_edit/features/exportnc/dialogs/machine_config_dialog.h"
#include "veltra_edit/features/exportnc/exportnc.h"
#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/frame/frame_host.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltra_edit::exportnc {
namespace {

using code_editor::EOL;
using code_editor::FileEncoding;
using veltra_edit::i18n::t;
namespace ex = veltra_edit::settings::exportnc;

// Starts from MachineConfig::empty(), so a test sets just the fields it is about. With the default
// extension "H" a document P1.nc is offered as P1.H. The choice test below tells two of these
// machines apart by id, so they must not share one.
MachineConfig machine(QString name, std::optional<QString> extension = QStringLiteral("H")) {
    MachineConfig m = MachineConfig::empty();
    m.name = std::move(name);
    m.extension = std::move(extension);
    return m;
}

class ExportNCFeatureTest : public veltra_edit::testing::GCodeTabFixture {
protected:
    // Each call builds a new set of hooks over the same fixture members, so a test can replace or
    // add one before it constructs the feature. The lambdas hold this, so a feature made from them
    // must not outlive the fixture. None of the coroutines awaits anything; they answer at once.
    ExportNCFeature::Hooks hooks() {
        ExportNCFeature::Hooks h;
        h.tabs = &manager;
        h.fileSystem = &fs;
        h.chooseMachine = [this](ExportNCDialogType type) -> QCoro::Task<std::optional<MachineConfig>> {
            dialogs.push_back(type);
            std::optional<MachineConfig> answer = chosen;  // a member would be moved from
            co_return answer;
        };
        h.savePicker = [this](veltra_edit::SaveRequest r) -> QCoro::Task<std::optional<QString>> {
            requests.push_back(r);
            std::optional<QString> answer = picked;
            co_return answer;
        };
        h.encodingDialog = [this](int line, QString encoding) -> QCoro::Task<bool> {
            asked.emplace_back(line, encoding);
            const bool answer = writeUtf8;
            co_return answer;
        };
        // Keeps an error as "title / what()", so a test can check the translated title and the
        // cause in one string. The pointer must hold an exception, because rethrowing a null one
        // is undefined. Something not derived from std::exception is not recorded here and leaves
        // through the task.
        h.showError = [this](QString title, std::exception_ptr e) -> QCoro::Task<void> {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors.push_back(title + QStringLiteral(" / ") + QString::fromUtf8(x.what()));
            }
            co_return;
        };
        // Stands for the success message: tests of failed and cancelled exports check that this
        // list stays empty.
        h.exported = [this](QString path) { written.push_back(path); };
        return h;
    }

    // The prepared answers. An empty optional plays a cancelled dialog, and writeUtf8 starts as a
    // "no", so a test has to opt in to the UTF-8 fallback.
    std::optional<MachineConfig> chosen;
    std::optional<QString> picked;
    bool writeUtf8 = false;
    std::vector<ExportNCDialogType> dialogs;
    std::vector<veltra_edit::SaveRequest> requests;
    std::vector<std::pair<int, QString>> asked;
    QStringList errors, written;
};

TEST_F(ExportNCFeatureTest, ExportIsOfferedForASinglePaneEditorOnly) {
    ExportNCFeature feature(hooks());
    // Asks the feature for its menu again at each call, since the enabled flag has to follow the
    // active tab. The import and export entries sit in the first Tools item, so the list must not
    // be empty.
    auto exportEnabled = [&] { return veltra_edit::testing::entries(feature.menuTools().front()); };
    const std::vector<std::pair<QString, bool>> off{{t().base.buttons.import, true}, {t().base.buttons.export_, false}};
    const std::vector<std::pair<QString, bool>> on{{t().base.buttons.import, true}, {t().base.buttons.export_, true}};
    EXPECT_EQ(exportEnabled(), off);  // the home tab
    openTab("G1 X1\n", "P1.nc");
    EXPECT_EQ(exportEnabled(), on);
    // Running the command directly goes round the disabled menu entry. With the home tab in front
    // it must stop before the machine dialog, so no dialog type is recorded.
    showHome();
    wait(feature.exportnc());
    EXPECT_TRUE(dialogs.empty());
}

// The whole command: the machine's file name and folder in the picker, the
// converted bytes on disk, and the editor's document untouched.
TEST_F(ExportNCFeatureTest, ExportWritesTheMachinesFileAndLeavesTheDocument) {
    ExportNCFeature feature(hooks());
    auto *tab = openTab("%\r\nSTART\r\nO1 (A)\r\nG1 X1. 'fast\r\nM30\r\n", "P1.nc", QStringLiteral("/work/P1.nc"));
    chosen = machine("Mazak");
    chosen->folder = QStringLiteral("/machines/mazak");
    // Line ends and formatting are set together, so that the expected bytes below show both at
    // work on a document with CRLF ends.
    chosen->eol = EOL::cr;
    chosen->exportFormat = true;
    picked = QStringLiteral("/machines/mazak/P1.H");
    const QString before = text(tab);
    wait(feature.exportnc());
    ASSERT_EQ(dialogs, std::vector<ExportNCDialogType>{ExportNCDialogType::export_});
    ASSERT_EQ(requests.size(), 1u);
    // The name comes from the document with the machine's extension in place of its own, P1.nc to
    // P1.H; the folder is the machine's and not the document's /work.
    EXPECT_EQ(requests[0].fileName, QStringLiteral("P1.H"));
    EXPECT_EQ(requests[0].initialDirectory, QStringLiteral("/machines/mazak"));
    ASSERT_TRUE(fs.exists(*picked));
    // Traced from the text above: the "%" and "START" lines are gone, "O1 (A)" keeps its blank,
    // "G1 X1. 'fast" loses the blank between the words and the text from the apostrophe on but
    // keeps the blank before it, and each CRLF has become a single CR.
    EXPECT_EQ(fs.readAll(*picked), QByteArray("O1 (A)\rG1X1. \rM30\r"));
    EXPECT_EQ(written, QStringList{*picked});
    EXPECT_EQ(text(tab), before);
    EXPECT_FALSE(tab->activePane()->fileService().hasChange());
    EXPECT_EQ(tab->activePane()->path(), QStringLiteral("/work/P1.nc"));

    // A cancelled picker writes nothing.
    picked.reset();
    // The first run left this file behind, so it has to go before its absence can prove anything
    // about the second run.
    fs.remove(QStringLiteral("/machines/mazak/P1.H"));
    wait(feature.exportnc());
    EXPECT_FALSE(fs.exists(QStringLiteral("/machines/mazak/P1.H")));
}

// The picker has confirmed the replacement; a write that fails then leaves
// the old file whole and says so.
TEST_F(ExportNCFeatureTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    ExportNCFeature feature(hooks());
    auto *tab = openTab("G1 X2\n", "P1.nc");
    const QString path = QStringLiteral("/machines/P1.H");
    fs.put(path, "old program");
    fs.failNextWrite(QStringLiteral("No space left on device"));
    // Calls exportDocument directly, past both the machine dialog and the picker, so the target
    // path is given and an existing file there is replaced without a question.
    const auto failed = wait(feature.exportDocument(machine("M"), tab->activePane()->sharedFileService(), path));
    EXPECT_EQ(failed, ExportResult::failed);
    EXPECT_EQ(fs.file(path)->bytes, "old program");
    // The title is the translated message and the part after the slash is the text given to
    // failNextWrite, so the cause reaches the user unchanged.
    EXPECT_EQ(errors, QStringList{t().features.exportnc.errors.writeFailed + " / No space left on device"});
    EXPECT_TRUE(written.isEmpty());

    // A second way to fail: the target itself is read-only. Once the mode is back to 0644 the same
    // call succeeds, which shows that the earlier failures left nothing behind that blocks a
    // retry.
    fs.setPermissions(path, 0444);
    EXPECT_EQ(wait(feature.exportDocument(machine("M"), tab->activePane()->sharedFileService(), path)),
              ExportResult::failed);
    EXPECT_EQ(fs.file(path)->bytes, "old program");
    fs.setPermissions(path, 0644);

    EXPECT_EQ(wait(feature.exportDocument(machine("M"), tab->activePane()->sharedFileService(), path)),
              ExportResult::written);
    // This machine sets neither formatting nor a line end, so the text arrives as it was, blank
    // and LF included.
    EXPECT_EQ(fs.file(path)->bytes, "G1 X2\n");
}

// A character the machine's encoding cannot hold is never written as
// something else behind the user's back: the editor's question names its
// line, and only a yes writes the file, in UTF-8.
TEST_F(ExportNCFeatureTest, UnencodableTextAsksBeforeWritingUtf8) {
    ExportNCFeature feature(hooks());
    // The byte 0x80 is read in as the euro sign, as the UTF-8 bytes e2 82 ac further down show.
    // Latin-1 has no such character.
    auto *tab = openTab("START\nG1 X1\n(COST 5 \x80)\n", "P1.nc");
    MachineConfig latin1 = machine("M");
    latin1.encoding = FileEncoding::latin1;
    const QString path = QStringLiteral("/machines/P1.H");
    EXPECT_EQ(wait(feature.exportDocument(latin1, tab->activePane()->sharedFileService(), path)),
              ExportResult::cancelled);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(3, FileEncoding::latin1.label()));
    EXPECT_FALSE(fs.exists(path));

    writeUtf8 = true;
    EXPECT_EQ(wait(feature.exportDocument(latin1, tab->activePane()->sharedFileService(), path)),
              ExportResult::written);
    EXPECT_EQ(fs.file(path)->bytes, QByteArray("G1 X1\n(COST 5 \xe2\x82\xac)\n"));
    // The system code page holds the euro sign: no question.
    MachineConfig system = machine("M");
    EXPECT_EQ(wait(feature.exportDocument(system, tab->activePane()->sharedFileService(), path)), ExportResult::written);
    EXPECT_EQ(fs.file(path)->bytes, QByteArray("G1 X1\n(COST 5 \x80)\n"));
    // Two questions in all: one for the "no" and one for the "yes". The yes is not remembered
    // between exports, and the third export added none.
    EXPECT_EQ(asked.size(), 2u);
}

// Cancel in the progress dialog while a long export runs: nothing is
// written, the old file stays whole, and no success is told.
TEST_F(ExportNCFeatureTest, CancelInTheProgressDialogWritesNothing) {
    ExportNCFeature::Hooks h = hooks();
    // Without the delay the dialog comes up at once, so the test does not depend on how long the
    // export has already run.
    h.progressDelay = std::chrono::milliseconds(0);
    ExportNCFeature feature(h);
    QByteArray program;
    // Lines of 21 to 26 bytes, about 26 MB together, keep the export busy long enough for the
    // dialog to appear and the button to be clicked. A short program could finish first.
    for (int n = 0; n < 1000000; ++n) program += "N" + QByteArray::number(n) + " G1 X1. Y2. (PASS)\n";
    auto *tab = openTab(program, "P1.nc");
    const QString path = QStringLiteral("/machines/P1.H");
    fs.put(path, "old program");
    MachineConfig m = machine("M");
    m.exportFormat = true;
    // A window frame for the dialog to show in.
    auto key = std::make_shared<veltraui::NavigatorKey>();
    // The root key is shared by the whole process, so the old one is kept and put back for
    // whatever runs next.
    const auto previousKey = veltraui::rootNavigatorKey();
    veltraui::rootNavigatorKey() = key;
    veltraui::FrameHost host(key);
    host.resize(900, 600);
    host.show();
    // Only starts the export. Waiting here would block the test until the end, with nobody to
    // press Cancel.
    auto exporting = veltraui::testing::start(feature.exportDocument(m, tab->activePane()->sharedFileService(), path));
    QPushButton *cancel = nullptr;
    // Also stops when the export is done, so a run that was too quick ends the loop at once and is
    // reported by the assertion on the button below.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] {
        cancel = host.findChild<QPushButton *>(QStringLiteral("cancelExport"));
        return cancel != nullptr || exporting.ready();
    }));
    // Put back before the next assertion, which leaves the test at once when it fails.
    veltraui::rootNavigatorKey() = previousKey;
    ASSERT_TRUE(cancel) << "the export ended before its progress dialog showed";
    cancel->click();
    EXPECT_EQ(exporting.wait(), ExportResult::cancelled);
    EXPECT_EQ(fs.file(path)->bytes, "old program");
    EXPECT_TRUE(written.isEmpty());
    // Cancelling is an outcome of its own: it is told neither as a success nor as an error.
    EXPECT_TRUE(errors.isEmpty());
}

// An import opens the machine's file in a tab of its own, named after the
// file without its extension, in readable form when the machine asks for it,
// with nothing to undo, and not among the recent files.
TEST_F(ExportNCFeatureTest, ImportOpensTheMachinesFileInATabOfItsOwn) {
    QTemporaryDir tmp;
    veltra_edit::settings::SettingsService settings(tmp.path() + "/app");
    QCoro::waitFor(settings.load());
    veltra_edit::FeatureManager features;
    veltra_edit::FileManager files(manager, settings, features);
    veltra_edit::FileManager::Views v;
    v.makeEditorTab = [this](std::unique_ptr<code_editor::EditorController> c, QString id,
                             QString title) -> veltraui::ATab * {
        return new veltra_edit::EditorTab(std::move(c), id, title, true, 150, environment);
    };
    // A tab that is not an editor, such as the home tab, gives null instead of a bad cast.
    v.editorController = [](veltraui::ATab *t) -> code_editor::EditorController * {
        auto *e = dynamic_cast<veltra_edit::EditorTab *>(t);
        return e ? &e->controller() : nullptr;
    };
    files.setViews(v);
    ExportNCFeature::Hooks h = hooks();
    h.files = &files;
    std::vector<veltra_edit::OpenRequest> opened;
    std::optional<QStringList> pickedFiles;
    // Captures the locals by reference, so opened and pickedFiles are declared before the feature
    // that calls this hook.
    h.openPicker = [&](veltra_edit::OpenRequest r) -> QCoro::Task<std::optional<QStringList>> {
        opened.push_back(r);
        std::optional<QStringList> answer = pickedFiles;
        co_return answer;
    };
    ExportNCFeature feature(h);

    QDir().mkpath(tmp.path() + "/mazak");
    // Both cases read the same bytes and differ only in importFormat: "N10G0X10.Y0" stays as it is
    // or becomes "N10 G0 X10. Y0". The CR line ends turn into LF in the document either way.
    const struct {
        const char *name;
        QString file;
        bool importFormat;
        QString text;
    } cases[] = {
        {"as written", "P1", false, "O1000 (PLATE)\nN10G0X10.Y0\nM30"},
        {"in readable form", "P2", true, "O1000 (PLATE)\nN10 G0 X10. Y0\nM30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.path() + "/mazak/" + c.file + ".H";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("O1000 (PLATE)\rN10G0X10.Y0\rM30");
        file.close();
        chosen = machine("Mazak");
        chosen->folder = tmp.path() + "/mazak";
        chosen->importFormat = c.importFormat;
        pickedFiles = QStringList{path};
        // Counted before the import, so a file loaded into an existing tab would fail the test.
        const std::size_t before = manager.allTabs().size();
        wait(feature.importnc());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.back().initialDirectory, tmp.path() + "/mazak");
        EXPECT_FALSE(opened.back().allowMultiple);
        // Emptied so that the check for exactly one picker call holds in the next round too.
        opened.clear();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
        auto *tab = dynamic_cast<veltra_edit::EditorTab *>(manager.activeTabOrNull());
        ASSERT_TRUE(tab);
        EXPECT_GT(manager.allTabs().size(), before);
        EXPECT_EQ(tab->title(), c.file);
        EXPECT_EQ(text(tab), c.text);
        // Changed, so that closing it asks to save it somewhere.
        EXPECT_TRUE(tab->activePane()->fileService().hasChange());
        EXPECT_FALSE(tab->activePane()->document().canUndo());
        for (const auto &r : settings.recent().recentFiles) EXPECT_NE(r.path, path);
    }
    // A cancelled picker opens nothing.
    pickedFiles.reset();
    const std::size_t before = manager.allTabs().size();
    wait(feature.importnc());
    EXPECT_EQ(manager.allTabs().size(), before);
}

TEST(ExportMachineDialog, SaveRulesAndTheExtensionType) {
    // No machine means a new one, and the empty second argument leaves out the folder picker,
    // which this test does not use. A new machine has neither name nor extension and so cannot be
    // saved.
    MachineConfigDialogModel fresh(std::nullopt, {});
    EXPECT_EQ(fresh.machine().extensionType(), ExtensionType::custom);
    EXPECT_FALSE(fresh.canSave());
    fresh.nameChanged(QStringLiteral("Mazak"));
    const struct {
        const char *extension;
        // With the name in place the extension alone decides: empty, with a leading dot or with a
        // blank inside is refused, "nc" and "H" pass. save() must agree with canSave() and return
        // nothing when it is false.
        bool canSave;
    } cases[] = {{"", false}, {".nc", false}, {"n c", false}, {"nc", true}, {"H", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension);
        fresh.extensionChanged(QString::fromLatin1(c.extension));
        EXPECT_EQ(fresh.canSave(), c.canSave);
        EXPECT_EQ(fresh.save().has_value(), c.canSave);
    }
    // The "@" values are markers held in the extension field, not text for a file name. Going back
    // to custom clears the marker, or "@keep" would show up as a typed extension; the empty field
    // then blocks saving again.
    fresh.extensionChanged(QStringLiteral("@keep"));
    EXPECT_EQ(fresh.machine().extensionType(), ExtensionType::keep);
    EXPECT_TRUE(fresh.canSave());
    fresh.updateExtensionType(ExtensionType::custom);
    EXPECT_EQ(fresh.extensionText(), QString());
    EXPECT_FALSE(fresh.canSave());
    fresh.updateExtensionType(ExtensionType::none);
    EXPECT_EQ(fresh.machine().extension, ex::noExtension);
    // The extension is valid at this point, so the refusal comes from the empty name alone.
    fresh.nameChanged(QString());
    EXPECT_FALSE(fresh.canSave());

    // A machine read with the unknown line end shows "Do not change" and is
    // saved without one; turning formatting off keeps the options under it.
    MachineConfig stored = machine("Old", QStringLiteral("@none"));
    stored.eol = EOL::none;
    stored.exportFormat = stored.exportRemoveComments = true;
    MachineConfigDialogModel edit(stored, {});
    edit.updateExportFormat(false);
    EXPECT_TRUE(edit.machine().exportRemoveComments);
    const auto saved = edit.save();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->eol);
    edit.updateEol(EOL::crlf);
    EXPECT_EQ(edit.machine().eol, EOL::crlf);
    // Choosing "none" is stored as an empty optional, the same form that save() gave the old
    // machine above.
    edit.updateEol(EOL::none);
    EXPECT_FALSE(edit.machine().eol);
    // The encoding goes the other way: no choice is stored as the system encoding, not as an empty
    // value.
    edit.updateEncoding(std::nullopt);
    EXPECT_EQ(edit.machine().encoding, FileEncoding::system);
}

TEST(ExportMachineDialog, ACancelledFolderPickerClearsTheFolder) {
    std::optional<QString> answer = QStringLiteral("/machines/mazak");
    // The picker reads answer by reference, so resetting the variable turns the second call into a
    // cancelled one.
    MachineConfigDialogModel model(std::nullopt, [&answer]() -> QCoro::Task<std::optional<QString>> { co_return answer; });
    int notified = 0;
    model.addListener([&] { ++notified; });
    veltraui::testing::startVoid(model.browseDefaultFolder()).wait();
    EXPECT_EQ(model.machine().folder, QStringLiteral("/machines/mazak"));
    answer.reset();
    veltraui::testing::startVoid(model.browseDefaultFolder()).wait();
    EXPECT_FALSE(model.machine().folder);
    // One notification for each browse, the cancelled one included, since that changes the folder
    // too.
    EXPECT_EQ(notified, 2);
}

TEST(ExportMachineChoice, PreselectsTheLastUsedAndStoresTheConfirmedOne) {
    ExportNC section;
    section.machines = {machine("A"), machine("B")};
    int saves = 0;
    auto save = [&saves]() -> QCoro::Task<void> {
        ++saves;
        co_return;
    };
    // The stored id wins over the order of the list and selects B. An id that matches no machine,
    // as after a deletion, falls back to the first one, A.
    section.lastUsedId = section.machines[1].id;
    EXPECT_EQ(ExportDialogModel(section, save).selected()->name, QStringLiteral("B"));
    section.lastUsedId = QStringLiteral("deleted");
    ExportDialogModel model(section, save);
    EXPECT_EQ(model.selected()->name, QStringLiteral("A"));
    model.select(section.machines[1]);
    auto pending = veltraui::testing::start(model.confirm());
    const std::optional<MachineConfig> chosen = pending.wait();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("B"));
    // The model works on the caller's section and not on a copy: select() only marks B, and
    // confirm() writes its id back and saves once.
    EXPECT_EQ(section.lastUsedId, section.machines[1].id);
    EXPECT_EQ(saves, 1);

    // Without machines there is nothing to select, and confirming returns nothing and must not
    // save, so the counter stays at 1.
    ExportNC empty;
    ExportDialogModel none(empty, save);
    EXPECT_FALSE(none.selected());
    EXPECT_FALSE(veltraui::testing::start(none.confirm()).wait());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(toString(ExportNCDialogType::machineConfig), QStringLiteral("ExportNCDialogType.machineConfig"));
}

}  // namespace
}  // namespace veltra_edit::exportnc
