/*
 * Drives real EditorTab objects through saving, closing, reloading, duplicating and analysing,
 * with the dialogs, the picker and the disk replaced. The fixture fills an EditorTabEnvironment
 * whose callbacks take their answers from a shared Prompts and record what was asked, so a test
 * scripts the answers first, acts, and then reads the records. Files live in a MemoryFileSystem,
 * which tests alter directly to imitate changes made outside the editor. Analysis of long
 * documents finishes on a worker, so those tests spin the event loop until nothing is pending. The
 * last test runs the default save picker with a real QFileDialog.
 */
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tests/tabs/fake_tab.h"

#include "code_editor/file/file_system.h"
#include "code_editor/file/file_service.h"
#include "veltraui/icons/icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QSemaphore>

#include <atomic>

using namespace veltra_edit;
using namespace veltra_edit::testing;
using code_editor::FileIOState;

namespace {

// Scripted answers of the dialogs and the picker, and what was asked.
struct Prompts {
    // Empty stands for a dialog that was dismissed, which cancels the close.
    std::optional<EditorSaveAction> saveAnswer;
    EditorReloadAction reloadAnswer = EditorReloadAction::keep;
    // Empty stands for a picker closed without a choice; the save then fails and the tab stays.
    std::optional<QString> pickedPath;
    // The path part reads "none" when the dialog got no path, as for a new or a read-only
    // document.
    std::vector<QString> saveDialogs;  // "title|path|several"
    std::vector<QString> reloadDialogs, notExistDialogs, errors, recent;
    bool saveAsUtf8 = false;
    std::vector<QString> encodingDialogs;  // "line|encoding"
    int pickerCalls = 0;
};

class EditorTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto *home = new FakeTab("tab-home");
        // The home tab is scripted to refuse closing, so it stays at position 0 and the first
        // editor tab is found at TabLocator{0, 1}.
        home->closeAnswers.assign(8, CloseActions::cancel);
        await(manager.openPrivate(home));

        auto env = std::make_shared<EditorTabEnvironment>();
        env->tabManager = &manager;
        // The callbacks copy the shared pointer, not the Prompts, so answers set later by a test
        // are seen here.
        env->saveDialog = [p = prompts](QString title, std::optional<QString> path,
                                        bool several) -> QCoro::Task<std::optional<EditorSaveAction>> {
            p->saveDialogs.push_back(title + "|" + path.value_or("none") + "|" + (several ? "several" : "single"));
            co_return p->saveAnswer;
        };
        env->reloadDialog = [p = prompts](QString path) -> QCoro::Task<EditorReloadAction> {
            p->reloadDialogs.push_back(path);
            co_return p->reloadAnswer;
        };
        env->reloadNotExistDialog = [p = prompts](QString path) -> QCoro::Task<void> {
            p->notExistDialogs.push_back(path);
            co_return;
        };
        env->errorDialog = [p = prompts](std::exception_ptr e) -> QCoro::Task<void> {
            // An exception_ptr gives up its message only by being rethrown; anything not derived
            // from std::exception would leave this coroutine.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                p->errors.push_back(QString::fromUtf8(x.what()));
            }
            co_return;
        };
        // A plain pointer: the fixture outlives the environment.
        env->encodingDialog = [p = prompts.get()](int line, QString encoding) -> QCoro::Task<bool> {
            p->encodingDialogs.push_back(QString::number(line) + "|" + encoding);
            co_return p->saveAsUtf8;
        };
        env->saveRequest = [p = prompts](QString, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
            // Counted before answering, so a call that yields no path shows up too.
            ++p->pickerCalls;
            co_return p->pickedPath;
        };
        env->recentSave = [p = prompts](QString path) -> QCoro::Task<void> {
            p->recent.push_back(path);
            co_return;
        };
        env->fileTypeForTitle = [](const QString &) { return FileType::gcode; };
        // The prefix lets a test tell an id made from the normalised path, such as
        // "id:/q/renamed.nc", from the bare path.
        env->normalizePath = [](const QString &path) { return "id:" + path; };
        // Reports one program "O1" spanning all lines and counts the run. The counter is atomic
        // because this may be called on a worker thread.
        env->analyser = [this](std::int64_t, const code_editor::LinesView &lines) {
            ++analyses;
            GCodeAnalyse a;
            GCodeProgram p;
            p.number = "O1";
            p.start = 0;
            p.end = lines.size();
            a.programs.push_back(p);
            return a;
        };
        environment = env;
    }

    // A document at `path` in the memory file system (none: a new document).
    std::shared_ptr<code_editor::FileService> document(std::optional<QString> path, const QByteArray &bytes = "G0 X1\n",
                                                       FileIOState state = FileIOState::writable, bool temp = false) {
        // The same bytes go to the file system and into the document, so the two start out equal;
        // a new document puts nothing on the disk.
        if (path) fs.put(*path, bytes);
        code_editor::FileIO io;
        io.state = state;
        return std::shared_ptr<code_editor::FileService>(
            code_editor::FileService::openContentSync(bytes, io, state, temp, path, &fs));
    }
    // Every tab gets an id of its own, so that none is refused as already open.
    EditorTab *openTab(std::shared_ptr<code_editor::FileService> doc, const QString &title = "a.nc") {
        // The running number goes into the id alone ("a.nc1", "a.nc2"), so tests can still compare
        // the plain title.
        auto *tab = new EditorTab(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc),
                                  title + QString::number(++opened), title, true, 150, environment);
        // Getting the same pointer back shows that the manager took this tab and did not answer
        // with another one.
        EXPECT_EQ(await(manager.openPrivate(tab)), tab);
        return tab;
    }
    // 12000 lines are enough for the analysis to go to a worker. The first line is "G1 X0", which
    // later checks rely on.
    static QByteArray bigProgram() {
        QByteArray big;
        for (int i = 0; i < 12000; ++i) big += "G1 X" + QByteArray::number(i) + "\n";
        return big;
    }
    // Inserts "N1 " at the start and lets the after-change callbacks run.
    static void edit(EditorTab *tab) {
        // Inserting at the very start makes the result predictable: "G0 X1" becomes "N1 G0 X1",
        // and a second call adds another "N1 ".
        tab->activePane()->moveStartDoc();
        tab->activePane()->insertText("N1 ");
        veltraui::testing::spinFor(10);
    }

    TabManager manager;
    code_editor::MemoryFileSystem fs;
    // The callbacks hold this very object, so a test clears it by assigning to `*prompts`; a new
    // pointer here would not reach them.
    std::shared_ptr<Prompts> prompts = std::make_shared<Prompts>();
    // A tab receives this pointer when it is built. A test that needs another analyser copies the
    // environment, changes the copy and assigns it here before opening its tab.
    std::shared_ptr<const EditorTabEnvironment> environment;
    // Large documents are analysed on a worker.
    std::atomic<int> analyses = 0;
    int opened = 0;
};

TEST_F(EditorTabTest, CloseHandshake) {
    // One row is one run of onClose: the state of the document, the action requested by the
    // caller, the scripted dialog answer, and then the action returned with the dialog and picker
    // calls it took.
    struct Case {
        const char *name;
        bool changed;
        bool hasPath;
        FileIOState state;
        CloseActions requested;
        std::optional<EditorSaveAction> answer;
        CloseActions expected;
        const char *dialog;  // nullptr: no dialog
        int pickerCalls;
    };
    const Case cases[] = {
        {"unchanged asks nothing", false, true, FileIOState::writable, CloseActions::ok, {}, CloseActions::ok,
         nullptr, 0},
        {"not writable never asks", true, true, FileIOState::notWritable, CloseActions::ok, {}, CloseActions::ok,
         nullptr, 0},
        {"dismissed keeps it", true, true, FileIOState::writable, CloseActions::ok, std::nullopt,
         CloseActions::cancel, "a.nc|/p/a.nc|single", 0},
        {"close without saving", true, true, FileIOState::writable, CloseActions::ok, EditorSaveAction::dontSave,
         CloseActions::ok, "a.nc|/p/a.nc|single", 0},
        {"close all without saving", true, true, FileIOState::writable, CloseActions::ok,
         EditorSaveAction::dontSaveAll, CloseActions::saveNone, "a.nc|/p/a.nc|single", 0},
        {"save writes and closes", true, true, FileIOState::writable, CloseActions::ok, EditorSaveAction::save,
         CloseActions::ok, "a.nc|/p/a.nc|single", 0},
        {"read-only shows no path and saves as", true, true, FileIOState::readonly, CloseActions::ok,
         EditorSaveAction::save, CloseActions::ok, "a.nc|none|single", 1},
        {"new document saves as", true, false, FileIOState::writable, CloseActions::ok, EditorSaveAction::save,
         CloseActions::ok, "a.nc|none|single", 1},
        {"saveNone passes on silently", true, true, FileIOState::writable, CloseActions::saveNone, {},
         CloseActions::saveNone, nullptr, 0},
        {"cancel passes on silently", true, true, FileIOState::writable, CloseActions::cancel, {},
         CloseActions::cancel, nullptr, 0},
        {"saveAll saves without asking", true, true, FileIOState::writable, CloseActions::saveAll, {},
         CloseActions::saveAll, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *prompts = Prompts{};
        prompts->saveAnswer = c.answer;
        // Set for every row, though only the read-only and the new document should get as far as
        // the picker; pickerCalls verifies that.
        prompts->pickedPath = "/p/picked.nc";
        auto doc = document(c.hasPath ? std::optional<QString>("/p/a.nc") : std::nullopt, "G0 X1\n", c.state);
        auto *tab = openTab(doc);
        if (c.changed) edit(tab);
        // onClose is called directly, so only its answer is tested and the manager does not act on
        // it. The tabs of earlier rows therefore stay open.
        EXPECT_EQ(await(tab->onClose(false, c.requested)), c.expected);
        if (c.dialog) {
            ASSERT_EQ(prompts->saveDialogs.size(), 1u);
            EXPECT_EQ(prompts->saveDialogs[0], c.dialog);
        } else {
            EXPECT_TRUE(prompts->saveDialogs.empty());
        }
        EXPECT_EQ(prompts->pickerCalls, c.pickerCalls);
        // Whether the save was chosen in the dialog or requested as saveAll, the document must end
        // up without changes.
        if (c.answer == EditorSaveAction::save || c.requested == CloseActions::saveAll) {
            EXPECT_FALSE(doc->hasChange());
        }
    }
}

TEST_F(EditorTabTest, AFailedSaveCancelsTheCloseAndKeepsTheChanges) {
    auto doc = document("/p/a.nc");
    auto *tab = openTab(doc);
    edit(tab);
    prompts->saveAnswer = EditorSaveAction::save;
    // The write fails after the user has chosen to save, so the close has to turn into a cancel or
    // the edit would be lost.
    fs.failNextWrite("disk full");
    EXPECT_EQ(await(manager.close(tab, false)), CloseActions::cancel);
    // The home tab and the tab that could not be saved.
    EXPECT_EQ(manager.allTabs().size(), 2u);
    EXPECT_TRUE(doc->hasChange());
    ASSERT_EQ(prompts->errors.size(), 1u);
    EXPECT_TRUE(prompts->errors[0].contains("disk full"));

    // The same under "save all": the tab stays and the run stops.
    fs.failNextWrite("disk full");
    EXPECT_EQ(await(tab->onClose(true, CloseActions::saveAll)), CloseActions::cancel);

    // A picker that gives nothing also keeps the tab.
    auto *fresh = openTab(document(std::nullopt), "new.nc");
    edit(fresh);
    prompts->pickedPath.reset();
    EXPECT_EQ(await(manager.close(fresh, false)), CloseActions::cancel);
}

TEST_F(EditorTabTest, SaveWritesOnlyWhatChangedAndRecordsTheRecentFile) {
    auto doc = document("/p/a.nc", "G0\n");
    auto *tab = openTab(doc);
    // The modification time serves as the witness for a write: if it is the same after save(), the
    // file was left alone.
    const QDateTime before = fs.file("/p/a.nc")->modified;
    EXPECT_TRUE(await(tab->save()));
    EXPECT_EQ(fs.file("/p/a.nc")->modified, before) << "an unchanged linked document writes nothing";
    EXPECT_TRUE(prompts->recent.empty());

    edit(tab);
    EXPECT_TRUE(tab->needSave());
    EXPECT_TRUE(await(tab->save()));
    EXPECT_TRUE(fs.file("/p/a.nc")->bytes.startsWith("N1 G0"));
    EXPECT_FALSE(tab->needSave());
    // Exactly one entry: the earlier save, which had nothing to write, recorded no recent file.
    EXPECT_EQ(prompts->recent, std::vector<QString>({"/p/a.nc"}));
}

TEST_F(EditorTabTest, ACharacterTheEncodingCannotHoldIsAskedAboutBeforeAnythingIsWritten) {
    // The byte e9 followed by ")" is not valid UTF-8, so the document is opened in the system
    // encoding, which cannot hold the omega inserted below.
    const QByteArray original("(caf\xe9)\nG0\n");
    // The answer to the encoding question is also the expected result of save().
    for (const bool asUtf8 : {false, true}) {
        SCOPED_TRACE(asUtf8);
        *prompts = Prompts{};
        prompts->saveAsUtf8 = asUtf8;
        auto doc = document("/p/w.nc", original);
        auto *tab = openTab(doc);
        tab->activePane()->moveTo(1, 2);
        tab->activePane()->insertText(QStringLiteral(" (\u03a9)"));
        // Read before saving, because accepting the dialog switches the document to UTF-8 and the
        // label would then be a different one.
        const QString label = doc->fileIO().encoding.label();
        EXPECT_EQ(await(tab->save()), asUtf8);
        EXPECT_EQ(prompts->encodingDialogs, std::vector<QString>({"2|" + label}));
        EXPECT_TRUE(prompts->errors.empty());
        if (asUtf8) {
            // The whole file is converted, not just the new text: the old e9 becomes c3 a9, and
            // the omega is written as ce a9.
            EXPECT_EQ(fs.file("/p/w.nc")->bytes, QByteArray("(caf\xc3\xa9)\nG0 (\xce\xa9)\n"));
            EXPECT_EQ(doc->fileIO().encoding, code_editor::FileEncoding::utf8);
            EXPECT_FALSE(tab->needSave());
        } else {
            // Cancelled: nothing written, the document keeps its encoding
            // and its changes.
            EXPECT_EQ(fs.file("/p/w.nc")->bytes, original);
            EXPECT_EQ(doc->fileIO().encoding, code_editor::FileEncoding::system);
            EXPECT_TRUE(tab->needSave());
        }
    }

    // Save As asks before taking the new path: cancelling keeps the old one.
    *prompts = Prompts{};
    prompts->pickedPath = "/q/other.nc";
    auto doc = document("/p/v.nc", original);
    auto *tab = openTab(doc, "v.nc");
    tab->activePane()->moveTo(0, 0);
    tab->activePane()->insertText(QStringLiteral("\u03a9"));
    // The picker has already named the new path when the question is refused, so link, title and
    // disk must all still be as before.
    EXPECT_FALSE(await(tab->saveAs()));
    EXPECT_EQ(prompts->encodingDialogs.size(), 1u);
    EXPECT_EQ(doc->linkedPath(), std::optional<QString>("/p/v.nc"));
    EXPECT_EQ(tab->title(), "v.nc");
    EXPECT_FALSE(fs.exists("/q/other.nc"));
    prompts->saveAsUtf8 = true;
    prompts->pickedPath = "/q/other.nc";  // the scripted picker gives its answer away
    EXPECT_TRUE(await(tab->saveAs()));
    EXPECT_EQ(doc->linkedPath(), std::optional<QString>("/q/other.nc"));
    ASSERT_TRUE(fs.exists("/q/other.nc")) << prompts->encodingDialogs.size() << " " << prompts->errors.size();
    EXPECT_EQ(fs.file("/q/other.nc")->bytes, QByteArray("\xce\xa9(caf\xc3\xa9)\nG0\n"));
    EXPECT_EQ(tab->title(), "other.nc");
}

// Undone back to the text of its file, saved or as opened, the tab loses
// its unsaved mark and closing asks nothing; redone, both come back.
TEST_F(EditorTabTest, UndoingBackToTheSavedTextTakesTheUnsavedMarkAway) {
    auto doc = document("/p/a.nc");
    auto *tab = openTab(doc);
    code_editor::Controller *pane = tab->activePane();
    edit(tab);
    EXPECT_EQ(tab->closeIcon(), veltraui::glyph::unsaved);
    // One undo takes back the whole "N1 " and restores the text as it was opened.
    pane->undo();
    EXPECT_EQ(tab->closeIcon(), veltraui::glyph::close);
    EXPECT_EQ(await(tab->onClose(false, CloseActions::ok)), CloseActions::ok);
    EXPECT_TRUE(prompts->saveDialogs.empty());

    edit(tab);
    // From here the saved text "N1 G0 X1" is the one that counts as unchanged, no longer the text
    // as opened.
    ASSERT_TRUE(await(tab->save()));
    edit(tab);
    EXPECT_EQ(tab->closeIcon(), veltraui::glyph::unsaved);
    // Goes back from "N1 N1 G0 X1" to the saved text, which is enough to clear the mark although
    // older edits could still be undone.
    pane->undo();
    EXPECT_EQ(tab->closeIcon(), veltraui::glyph::close);
    pane->redo();
    EXPECT_EQ(tab->closeIcon(), veltraui::glyph::unsaved);
    prompts->saveAnswer = EditorSaveAction::dontSave;
    EXPECT_EQ(await(tab->onClose(false, CloseActions::ok)), CloseActions::ok);
    // A single dialog in total: the first close, made after the undo, asked nothing.
    EXPECT_EQ(prompts->saveDialogs.size(), 1u);
}

TEST_F(EditorTabTest, SaveAsRenamesTheTabAndSkipsRecentForTemporaryFiles) {
    auto *tab = openTab(document("/p/a.nc"));
    prompts->pickedPath = "/q/renamed.nc";
    EXPECT_TRUE(await(tab->saveAs()));
    EXPECT_EQ(tab->title(), "renamed.nc");
    // The id follows the new path through normalizePath, so the tab is afterwards known under the
    // file it now shows.
    EXPECT_EQ(tab->id(), "id:/q/renamed.nc");
    EXPECT_EQ(tab->path(), std::optional<QString>("/q/renamed.nc"));
    EXPECT_EQ(prompts->recent, std::vector<QString>({"/q/renamed.nc"}));

    prompts->recent.clear();
    // The final `true` marks the document as temporary. Saving it succeeds, but the recent list
    // stays empty.
    auto *temp = openTab(document("/tmp/t.nc", "G0\n", FileIOState::writable, true), "t.nc");
    EXPECT_TRUE(await(temp->saveAs()));
    EXPECT_TRUE(prompts->recent.empty());
}

TEST_F(EditorTabTest, ActivationChecksTheFileOnDisk) {
    auto doc = document("/p/a.nc", "G0 X1\n");
    auto *tab = openTab(doc);
    // Moves to the home tab first, so that selecting the editor tab below is a real activation and
    // triggers the check of the disk.
    await(manager.select(TabLocator{0, 0}));

    // Changed on disk, reload chosen: the new content is shown, unchanged.
    fs.put("/p/a.nc", "G1 X2\n");
    fs.touch("/p/a.nc");
    prompts->reloadAnswer = EditorReloadAction::reload;
    await(manager.select(TabLocator{0, 1}));
    EXPECT_EQ(prompts->reloadDialogs, std::vector<QString>({"/p/a.nc"}));
    EXPECT_EQ(doc->textManager().getAllLines()[0].content(), "G1 X2");
    EXPECT_FALSE(doc->hasChange());

    // The same disk version does not ask again; a new one answered with keep
    // leaves the text, marked unsaved.
    awaitVoid(tab->gotFocus());
    // Leaves time for a late dialog to appear before the count is checked.
    veltraui::testing::spinFor(20);
    EXPECT_EQ(prompts->reloadDialogs.size(), 1u);
    // The bytes stay the same and only the file is touched, which already counts as a new disk
    // version and asks again.
    fs.touch("/p/a.nc");
    prompts->reloadAnswer = EditorReloadAction::keep;
    awaitVoid(tab->gotFocus());
    EXPECT_EQ(prompts->reloadDialogs.size(), 2u);
    // Keeping the text means that it may differ from the disk, so the tab needs saving although
    // nobody typed anything.
    EXPECT_TRUE(tab->needSave());

    // Deleted on disk: the notice, then the tab has no path and saving asks.
    fs.remove("/p/a.nc");
    awaitVoid(tab->gotFocus());
    EXPECT_EQ(prompts->notExistDialogs, std::vector<QString>({"/p/a.nc"}));
    EXPECT_EQ(tab->path(), std::nullopt);
    // Without a path save() has to turn to the picker. That gives nothing, so save() returns false
    // after one picker call.
    prompts->pickedPath.reset();
    EXPECT_FALSE(await(tab->save()));
    EXPECT_EQ(prompts->pickerCalls, 1);
}

TEST_F(EditorTabTest, ClosingAllNeitherChecksTheDiskNorAsksToSaveAnUneditedTab) {
    auto doc = document("/p/a.nc", "G0 X1\n");
    openTab(doc);
    openTab(document("/p/b.nc"), "b.nc");
    // The tab of b.nc was opened last and is active; closing it could bring a.nc into focus, whose
    // changed file would normally raise the reload dialog.
    fs.put("/p/a.nc", "G1 X2\n");
    fs.touch("/p/a.nc");
    const auto before = manager.allTabs().size();
    await(manager.closeAll());  // false: the home tab stays
    EXPECT_EQ(manager.allTabs().size(), before - 2);
    EXPECT_TRUE(prompts->reloadDialogs.empty());
    EXPECT_TRUE(prompts->saveDialogs.empty());
    // Had the check run, the default answer `keep` would have left the document marked as changed.
    EXPECT_FALSE(doc->hasChange());
}

TEST_F(EditorTabTest, ADuplicateSharesTheDocumentAndOutlivesTheOriginal) {
    auto doc = document("/p/a.nc");
    auto *tab = openTab(doc);
    // The final `true` asks for a duplicate in area 1 and leaves the original where it is, so
    // there are two tabs over one document.
    awaitVoid(manager.moveTab(TabLocator{0, 1}, 1, true));
    auto *copy = dynamic_cast<EditorTab *>(manager.tabs(1).at(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tab);
    EXPECT_EQ(&copy->activePane()->fileService(), doc.get());

    await(manager.close(tab, false));
    veltraui::testing::spinFor(20);  // the closed tab is deleted by now
    // Gives up the test's own reference after the original tab is gone, which leaves the duplicate
    // to keep the document alive.
    doc.reset();
    edit(copy);  // the document is still alive through the duplicate
    EXPECT_TRUE(copy->needSave());
    EXPECT_EQ(copy->activePane()->document().getAllLines()[0].content(), "N1 G0 X1");
}

TEST_F(EditorTabTest, AnalysisFollowsEditsAndIsOnlyMarkedOutdatedForLongDocuments) {
    auto *small = openTab(document("/p/s.nc"));
    // Opening already analyses, so the edit is measured against this count and not against zero.
    const int afterOpen = analyses;
    edit(small);
    EXPECT_GT(analyses, afterOpen);
    ASSERT_TRUE(small->analyse());
    EXPECT_FALSE(small->analyse()->outdated);
    EXPECT_EQ(small->currentProgram()->number, "O1");

    // Reset so that the runs for the long document can be counted exactly.
    analyses = 0;
    auto *large = openTab(document("/p/big.nc", bigProgram()), "big.nc");
    // The first analysis runs on a worker: nothing yet, then its result.
    EXPECT_FALSE(large->analyse());
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return !large->analysisPending(); }));
    EXPECT_EQ(analyses, 1) << "the first analysis is made at construction";
    ASSERT_TRUE(large->analyse());
    edit(large);
    // edit() has let the after-change callbacks run, and still no second analysis was made; the
    // old result stays available, marked outdated.
    EXPECT_EQ(analyses, 1);
    EXPECT_TRUE(large->analyse()->outdated);
    // An explicit request analyses the long document again, also on a worker, and its result
    // clears the outdated mark.
    large->doAnalysis(true);
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return !large->analysisPending(); }));
    EXPECT_EQ(analyses, 2);
    EXPECT_FALSE(large->analyse()->outdated);
}

TEST_F(EditorTabTest, AWorkerAnalysisOverAnOutdatedTextIsDroppedAndRedone) {
    // The analyser waits for the test, names its program after the first
    // line it read, and counts its runs.
    struct Gate {
        // Starts with no permits, so each run blocks in acquire() until the test releases one.
        // `entered` counts runs before that wait and `runs` counts them after it.
        QSemaphore open;
        std::atomic<int> entered = 0, runs = 0;
    };
    // Shared with the analyser, so the gate lives as long as an environment still refers to it.
    auto gate = std::make_shared<Gate>();
    auto env = std::make_shared<EditorTabEnvironment>(*environment);
    env->analyser = [gate](std::int64_t, const code_editor::LinesView &lines) {
        ++gate->entered;
        gate->open.acquire();
        ++gate->runs;
        GCodeAnalyse a;
        GCodeProgram p;
        // Carries the text that was read into the result: "G1 X0" means the old text, "N1 G1 X0"
        // the edited one.
        p.number = lines[0].content();
        a.programs.push_back(p);
        return a;
    };
    environment = env;
    // A failing check must not leave a worker waiting forever.
    struct Release {
        Gate &gate;
        // Runs on an early return from a failed ASSERT as well, and hands out more permits than
        // the test needs.
        ~Release() { gate.open.release(100); }
    } release{*gate};
    auto firstProgram = [](EditorTab *tab) {
        return tab->analyse() && tab->analyse()->programs.size() == 1 ? tab->analyse()->programs[0].number
                                                                       : QString("none");
    };

    // Edited while the worker reads its copy: that result is dropped.
    auto *tab = openTab(document("/p/big.nc", bigProgram()), "big.nc");
    // At this point the worker has been given the old lines and waits at the gate, so the edit
    // below surely comes too late for it.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return gate->entered == 1; }));
    edit(tab);
    // One permit for the run over the old text and one for the run that replaces it.
    gate->open.release(2);
    // Waiting for two runs proves that the analysis was repeated; waiting for nothing pending
    // makes sure its result has arrived.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return gate->runs == 2 && !tab->analysisPending(); }));
    EXPECT_EQ(firstProgram(tab), "N1 G1 X0") << "the result over the old text was applied";
    EXPECT_FALSE(tab->analyse()->outdated);

    // Edited at once, while its lines may still be being copied.
    gate->open.release(50);
    auto *early = openTab(document("/p/big2.nc", bigProgram()), "big2.nc");
    ASSERT_TRUE(early->analysisPending());
    edit(early);
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return !early->analysisPending(); }));
    EXPECT_EQ(firstProgram(early), "N1 G1 X0");

    // Closed while its analysis is under way: the late steps find no tab.
    auto *closing = openTab(document("/p/big3.nc", bigProgram()), "big3.nc");
    ASSERT_TRUE(closing->analysisPending());
    await(manager.close(closing, false));
    // Gives the worker's result time to come back after the tab has gone. There is nothing to
    // compare; the test passes if this does no harm.
    veltraui::testing::spinFor(50);
}

TEST_F(EditorTabTest, WorkingInATabMakesItTheActiveTab) {
    auto *first = openTab(document("/p/a.nc"), "a.nc");
    auto *second = openTab(document("/p/b.nc"), "b.nc");
    EXPECT_EQ(manager.activeTab(), second);
    // Stands in for any activity in the pane. No text changes, yet the tab must become active,
    // taking over from the one opened last.
    first->activePane()->notifyListeners();
    EXPECT_EQ(manager.activeTab(), first);
    EXPECT_EQ(activeEditorTab(manager), first);
}

TEST_F(EditorTabTest, PathAndDuplicabilityFollowThePanes) {
    auto a = document("/p/a.nc");
    auto b = document("/p/b.nc");
    // A tab over two documents has no single file, hence no path below, but it can still be
    // duplicated.
    auto *two = new EditorTab(code_editor::EditorController::multi(&code_editor::ControllerParams::def, {a, b}),
                              "two", "two", true, 150, environment);
    await(manager.openPrivate(two));
    EXPECT_EQ(two->path(), std::nullopt);
    EXPECT_EQ(two->controllerLength(), 2);
    EXPECT_TRUE(two->isDuplicable());
    // Position 0 holds the FakeTab from SetUp, which is a tab but not an EditorTab.
    EXPECT_FALSE(isExactlyEditorTab(manager.tabs(0)[0]));
}

// The fallback save picker must answer however its dialog ends; a picker
// that never answers leaves "Save as" and the close handshake hanging.
TEST(DefaultSaveRequest, AnswersOnAcceptRejectAndDestruction) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath(QStringLiteral("out.anc"));
    struct Case {
        const char *name;
        // Ends the dialog in the way this row tests; the request must then deliver `expected`.
        std::function<void(QFileDialog &)> end;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"accepted",
         [&](QFileDialog &d) {
             d.selectFile(chosen);
             static_cast<QDialog &>(d).accept();  // public in QDialog, dispatched to the file dialog
         },
         chosen},
        {"rejected", [](QFileDialog &d) { d.reject(); }, std::nullopt},
        {"destroyed", [](QFileDialog &d) { delete &d; }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Started without blocking, because the test itself has to operate the dialog while the
        // request is waiting for it.
        auto pending = veltraui::testing::start(defaultSaveRequest(QStringLiteral("a.anc"), folder.path()));
        // Becomes null by itself when the dialog is deleted, so the checks after `end` also hold
        // for the "destroyed" row.
        QPointer<QFileDialog> dialog;
        ASSERT_TRUE(veltraui::testing::spinUntil([&] {
            // The request gives out no handle to its dialog, so it is looked up among the visible
            // top-level widgets.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) dialog = d;
            return !dialog.isNull();
        }));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        c.end(*dialog);
        // The answer may arrive only through the event loop, so the loop is run until the request
        // has finished.
        ASSERT_TRUE(veltraui::testing::spinUntil([&] { return pending.ready(); }));
        EXPECT_EQ(**pending.value, c.expected);
        // Nothing is left on screen (its deletion is deferred to the main loop).
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        // Deletes a dialog that is hidden but still waiting for its deferred deletion, so no row
        // leaves one behind for the next.
        if (dialog) delete dialog.data();
    }
}

}  // namespace
