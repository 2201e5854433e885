/*
 * Runs FileManager on real files in a temporary folder and checks the tabs, recent files, errors
 * and toasts that follow. The fixture builds the manager over a TabManager, a SettingsService and
 * a feature whose hook the test controls, and hands it callbacks that make bare editor tabs and
 * record messages as strings. A test writes its files, waits for the open coroutine, then calls
 * editors(), which lets loading tabs be replaced before anything is counted. The static checks on
 * bytes and openSync need none of that state, and the save picker test drives a real QFileDialog
 * through the event loop.
 */
#include "veltra_edit/core/files/file_manager.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/core/tabs/loading_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "code_editor/tests/view/view_test_support.h"

#include "hexviewer/hex_viewer.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

namespace {

using namespace veltra_edit;
using code_editor::EditorController;

// Stands for the workbench's editor tab: owns its controller, has a path
// only with a single pane.
class PlainEditorTab : public ATab {
public:
    PlainEditorTab(std::unique_ptr<EditorController> c, QString id, QString title)
        : ATab(std::move(id), true, std::move(title)), controller(std::move(c)) {}
    // The widget is made on the first call and handed out again on later ones; the tab keeps
    // ownership.
    QWidget *build() override {
        if (!_view) _view = std::make_unique<QWidget>();
        return _view.get();
    }
    // Even with one pane the result can be empty, because the pane's own path is passed on: a file
    // opened unlinked gives an editor tab without a path.
    std::optional<QString> path() const override {
        const auto panes = controller->controllers();
        if (panes.size() != 1) return std::nullopt;
        return panes.front()->path();
    }
    std::unique_ptr<EditorController> controller;

private:
    std::unique_ptr<QWidget> _view;
};

// A feature whose reply to onOpen is set by the test. While answer is empty the manager goes on
// and opens the file itself; once it is set, the feature has taken the file. The counter shows
// whether an open got as far as asking the features.
class HookFeature : public Feature {
public:
    std::optional<OnOpenResult> answer;
    int asked = 0;
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString) override {
        ++asked;
        co_return answer;
    }
};


// Members are destroyed in reverse order, so files goes before the tabs, settings and features it
// was built on. hook is a plain pointer to an object that features owns.
struct FileManagerTest : ::testing::Test {
    QTemporaryDir tmp;
    TabManager tabs;
    settings::SettingsService settings{QString()};
    FeatureManager features;
    std::unique_ptr<FileManager> files;
    QStringList errors;
    QStringList toasts;
    HookFeature *hook = nullptr;

    void SetUp() override {
        // Settings are replaced and loaded before the manager is built on them, and they live
        // under the temporary folder, so one test's recent files cannot show up in another's.
        settings = settings::SettingsService(tmp.path() + "/app");
        QCoro::waitFor(settings.load());
        features.registerFeatures({{"hook", [] { return std::make_unique<HookFeature>(); }}});
        // The cast holds because the hook is the one feature registered, so the front of the list
        // must be it.
        hook = static_cast<HookFeature *>(features.all().front());
        files = std::make_unique<FileManager>(tabs, settings, features);
        FileManager::Views v;
        v.makeEditorTab = [](std::unique_ptr<EditorController> c, QString id, QString title) -> ATab * {
            return new PlainEditorTab(std::move(c), id, title);
        };
        // Tabs of another class, such as a loading tab, have no controller, and the failed
        // dynamic_cast turns them into null.
        v.editorController = [](ATab *t) -> EditorController * {
            auto *e = dynamic_cast<PlainEditorTab *>(t);
            return e ? e->controller.get() : nullptr;
        };
        // An exception_ptr can be read only by throwing it again. The entry becomes "title:
        // message", which is the form the failure test compares.
        v.showError = [this](QString title, std::exception_ptr e) -> QCoro::Task<void> {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors << title + ": " + x.what();
            }
            co_return;
        };
        v.showInfoToast = [this](QString title, QString description) { toasts << title + " / " + description; };
        files->setViews(v);
    }

    // Missing parent folders are created, so a name like "work/PART.ANC" works, and an existing
    // file is replaced. The QFile closes on return, which puts the bytes on disk before the caller
    // uses the path.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = tmp.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The editor tabs once every loading tab has been replaced.
    std::vector<PlainEditorTab *> editors() {
        // The tabs are listed afresh on each check because they are replaced while the event loop
        // runs. With no tabs the condition holds at once, so a refused open does not cost a wait.
        code_editor::test::waitFor([&] {
            for (ATab *t : tabs.allTabs())
                if (dynamic_cast<LoadingTab *>(t)) return false;
            return true;
        });
        std::vector<PlainEditorTab *> out;
        // Tabs of other kinds are passed over: an empty result can still mean that a hex viewer
        // tab is open.
        for (ATab *t : tabs.allTabs())
            if (auto *e = dynamic_cast<PlainEditorTab *>(t)) out.push_back(e);
        return out;
    }
    QStringList recentPaths() const {
        QStringList out;
        for (const auto &r : settings.recent().recentFiles) out << r.path;
        return out;
    }
};

TEST_F(FileManagerTest, AFileOpensAsAnEditorTabAndEntersTheRecentFiles) {
    const QString path = write("work/PART.ANC", "G0 X1\r\nM30\r\n");
    EXPECT_TRUE(QCoro::waitFor(files->openFile(path)));
    const auto list = editors();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->title(), "PART.ANC");
    EXPECT_EQ(list[0]->id(), normalizedPathId(path));
    EXPECT_EQ(list[0]->path(), path);
    // Two line ends make three lines, the last one empty.
    EXPECT_EQ(list[0]->controller->activeController()->lineCount(), 3);
    EXPECT_EQ(recentPaths(), QStringList{path});

    // Opening it again under another spelling selects the tab, reads nothing.
    QString other = path;
    // Going out of "work" and back in names the same file with a different string, so a plain
    // comparison of paths would open a second tab.
    other.replace("/work/", "/work/../work/./");
    EXPECT_TRUE(QCoro::waitFor(files->openFile(other)));
    EXPECT_EQ(editors().size(), 1u);
    // The count still stands at the first open, so the second one ended before the features were
    // asked.
    EXPECT_EQ(hook->asked, 1);
}

TEST_F(FileManagerTest, NamesThatDifferInCaseAreTwoFilesExceptOnWindows) {
    const QString lower = write("a.nc", "G0 X1\n");
#ifdef Q_OS_WIN
    QString upper = lower;
    upper.replace("a.nc", "A.NC");
    // Both spellings go in with one call, so the duplicate has to be noticed even though neither
    // file was open beforehand.
    QCoro::waitFor(files->openFiles({lower, upper}));
    EXPECT_EQ(editors().size(), 1u);
#else
    // The two files differ in content, so the text check below proves that the second tab holds
    // the second file and not the first one again.
    const QString upper = write("A.nc", "G0 X2\n");
    QCoro::waitFor(files->openFile(lower));
    QCoro::waitFor(files->openFile(upper));
    const auto list = editors();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->path(), upper);
    EXPECT_EQ(list[1]->controller->activeController()->document().text(), "G0 X2\n");
    EXPECT_EQ(recentPaths().size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
#endif
}

TEST_F(FileManagerTest, ARelativePathIsKeptAbsolute) {
    const QString path = write("rel/p.nc", "G1\n");
    // The current folder belongs to the whole process. It is put back before the checks, since a
    // failing ASSERT returns from the test at once, but after editors(), so that loading ends
    // while the relative path still resolves.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const bool opened = QCoro::waitFor(files->openFile("rel/./p.nc"));
    const auto list = editors();
    QDir::setCurrent(before);
    EXPECT_TRUE(opened);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->path(), path);
    EXPECT_EQ(recentPaths(), QStringList{path});
}

TEST_F(FileManagerTest, SameNamedFilesFromDifferentFoldersOpenedTogetherGetTheirOwnTabs) {
    const QString a = write("left/prog.nc", "G0 X1\n");
    const QString b = write("right/prog.nc", "G0 X2\n");
    QCoro::waitFor(files->openFiles({a, b}));
    const auto list = editors();
    ASSERT_EQ(list.size(), 2u);
    QStringList paths;
    for (auto *e : list) paths << *e->path();
    // Sorting keeps the test independent of the order in which the two tabs appear; "left" sorts
    // before "right", so {a, b} is already in order.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{a, b}));
}

TEST_F(FileManagerTest, FlagsLinkPathAndTempFile) {
    const QString a = write("a.nc", "G1\n");
    const QString b = write("b.nc", "G2\n");
    QCoro::waitFor(files->openFile(a, true, true));  // temporary: no recent entry
    QCoro::waitFor(files->openFile(b, false));       // unlinked: no recent entry, no path
    const auto list = editors();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(recentPaths().isEmpty());
    // Looked up by title, because the missing path is the very thing under test.
    const auto unlinked = std::find_if(list.begin(), list.end(), [](auto *e) { return e->title() == "b.nc"; });
    ASSERT_NE(unlinked, list.end());
    EXPECT_FALSE((*unlinked)->path().has_value());
    // The id still comes from the path on disk: leaving a file unlinked removes the tab's path,
    // not its identity.
    EXPECT_EQ((*unlinked)->id(), normalizedPathId(b));
}

TEST_F(FileManagerTest, FailuresShowTheErrorDialogAndOpenNothing) {
    const QString big = tmp.path() + "/big.nc";
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // One byte over the limit, the smallest size that must be refused.
        f.resize(FileManager::maxFileSize + 1);  // sparse: nothing is read
    }
    EXPECT_FALSE(QCoro::waitFor(files->openFile(big)));
    EXPECT_FALSE(QCoro::waitFor(files->openFile(tmp.path() + "/missing.nc")));
    // A folder is refused like the oversized and the missing file: the open returns false and adds
    // one error, which makes three in total.
    EXPECT_FALSE(QCoro::waitFor(files->openFile(tmp.path())));
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], "Error: The file is larger than the authorized limit");
    EXPECT_TRUE(editors().empty());
}

TEST_F(FileManagerTest, UnreadableContentGoesToTheHexViewerUnlessForced) {
    // The length is given because the literal holds a zero byte; without it the array would end
    // after "G0".
    const QString bin = write("data.bin", QByteArray("G0\0X1", 5));
    EXPECT_TRUE(QCoro::waitFor(files->openFile(bin)));
    EXPECT_TRUE(editors().empty());
    EXPECT_EQ(tabs.allTabs().size(), 1u);
    EXPECT_EQ(toasts, QStringList{"File contains non-printable characters / Opening in hexadecimal viewer"});
    auto *viewer = dynamic_cast<hexviewer::HexViewer *>(tabs.allTabs().front()->build());
    ASSERT_TRUE(viewer) << "the tab shows the hex viewer";
    // The viewer loads on its own after the tab is built, so its data is compared only once
    // loading has ended.
    ASSERT_TRUE(veltraui::testing::spinUntil([&] { return !viewer->isLoading(); }));
    EXPECT_EQ(viewer->data(), QByteArray("G0\0X1", 5)) << "over the bytes read, whole";

    // Changed on the live preferences object without a save or reload; the next open must already
    // obey it.
    settings.preferences().editor.forceReadableMode = true;
    const QString other = write("other.bin", QByteArray("\x01", 1));
    QCoro::waitFor(files->openFile(other));
    // This one editor is other.bin; the hex viewer tab from the first half is still open but is
    // not an editor.
    EXPECT_EQ(editors().size(), 1u);
    EXPECT_EQ(toasts.last(), "File contains non-printable characters / Opening forced in text mode");
}

TEST_F(FileManagerTest, TrailingEndOfFileMarksOpenAsTextAndAreSavedAsTheyWere) {
    const struct {
        const char *name;
        QByteArray bytes;
        bool text;
    } cases[] = {
        {"one mark", "G0 X1\r\nM30\r\n\x1A", true},
        {"several marks", "G0 X1\r\nM30\r\n\x1A\x1A\x1A", true},
        {"a mark alone", "\x1A", true},
        {"a mark inside", "G0\x1AX1\r\nM30\r\n", false},
        {"a mark before the last line end", "M30\x1A\r\n", false},
        {"another control after the mark", "M30\r\n\x1A\x01", false},
    };
    // A mark counts as trailing only when nothing but marks follows it. In "M30\x1A\r\n" a line
    // end comes after it, and in "\x1A\x01" another control does, so both are refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileManager::isReadableContent(c.bytes), c.text);
    }
    const QByteArray program = "%\r\nO1000\r\nG0 X1\r\nM30\r\n%\r\n\x1A\x1A";
    const QString path = write("dos.nc", program);
    EXPECT_TRUE(QCoro::waitFor(files->openFile(path)));
    ASSERT_EQ(editors().size(), 1u) << "a text editor, not the hex viewer";
    EXPECT_TRUE(toasts.isEmpty());
    auto &document = editors().front()->controller->activeController()->fileService();
    EXPECT_EQ(document.fileIO().state, code_editor::FileIOState::writable);
    document.textManager().insert(code_editor::Position(2, 5), QStringLiteral("0"));
    document.save();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Apart from the inserted digit the file is the same byte for byte, with its CRLF line ends
    // and both marks. It is read right after save(), so the write must be finished when that
    // returns.
    EXPECT_EQ(saved.readAll(), QByteArray("%\r\nO1000\r\nG0 X10\r\nM30\r\n%\r\n\x1A\x1A"));
}

TEST_F(FileManagerTest, AFeatureHookMayTakeTheFile) {
    const QString path = write("x.tpl", "{{ a }}");
    // A set answer counts as taken even when it holds nullptr: the open reports success, yet no
    // tab and no recent entry appear.
    hook->answer = OnOpenResult{nullptr, false};
    EXPECT_TRUE(QCoro::waitFor(files->openFile(path)));
    EXPECT_TRUE(tabs.allTabs().empty());
    EXPECT_TRUE(recentPaths().isEmpty());
}

// The start-up's read-ahead is taken by an open of the file as it was read
// (same size and modification time, linked, not temporary); any other open
// reads the file itself.
TEST_F(FileManagerTest, AnOpenTakesTheReadAheadDocumentOnlyForTheFileAsItWasRead) {
    const QString same = write("same.nc", "G0 X1\r\nM30\r\n");
    const QString grown = write("grown.nc", "G0 X1\r\n");
    const QString temp = write("temp.nc", "G0 X1\r\n");
    const QString binary = write("binary.nc", QByteArray("G0\x01X1\r\n"));
    // The list includes a missing file and a folder on purpose; reading ahead must pass over them
    // silently, which the empty error list at the end confirms.
    files->prefetch({same, grown, temp, binary, tmp.path() + "/missing.nc", tmp.path()});
    // The files are changed below, so the read-ahead has to be finished first or it might pick up
    // the new bytes.
    WorkerPool::pool()->waitForDone();
    // Same size, same time: the file counts as the one read, so the open
    // shows what was read ahead.
    auto rewriteKeepingTime = [&](const QString &path, const QByteArray &bytes) {
        // The time is taken before the write, which would change it. write() puts the temporary
        // folder in front, so it gets the last path section alone.
        const QDateTime time = QFileInfo(path).lastModified();
        write(path.section('/', -1), bytes);
        QFile f(path);
        // ReadWrite leaves the new content in place, where WriteOnly would cut the file to nothing
        // before its time is set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // X7 replaces X1 at the same length and time, so a tab that still shows X1 proves that the
    // read-ahead was used.
    rewriteKeepingTime(same, "G0 X7\r\nM30\r\n");
    // The file grows from 7 to 14 bytes, so the size gives the change away whatever the clock's
    // resolution.
    write("grown.nc", "G0 X2\r\nG1 Y3\r\n");
    // Size and time match what was read ahead, as for same.nc, but this file is opened as
    // temporary, so X9 must come from the disk.
    rewriteKeepingTime(temp, "G0 X9\r\n");

    EXPECT_TRUE(QCoro::waitFor(files->openFile(same)));
    EXPECT_TRUE(QCoro::waitFor(files->openFile(grown)));
    EXPECT_TRUE(QCoro::waitFor(files->openFile(temp, true, true)));
    EXPECT_TRUE(QCoro::waitFor(files->openFile(binary)));
    std::map<QString, QString> texts;
    for (PlainEditorTab *e : editors())
        texts[e->title()] = e->controller->activeController()->document().fileText(code_editor::EOL::lf);
    EXPECT_EQ(texts, (std::map<QString, QString>{{"same.nc", "G0 X1\nM30\n"},
                                                 {"grown.nc", "G0 X2\nG1 Y3\n"},
                                                 {"temp.nc", "G0 X9\n"}}));
    EXPECT_EQ(toasts.size(), 1) << "the binary file goes to the hex viewer with its bytes";
    // These are same.nc and grown.nc; the temporary file and the one in the hex viewer stay out.
    EXPECT_EQ(recentPaths().size(), 2) << "the linked readable ones enter the recent files";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(FileManagerTest, ReadableBytes) {
    for (int b = 0; b < 256; ++b) {
        // Bytes from 128 up count as readable, so text in an 8-bit encoding passes; below 32 only
        // tab, line feed and carriage return do.
        const bool expected = (b >= 32 && b != 127) || b == 9 || b == 10 || b == 13;
        EXPECT_EQ(FileManager::isReadableByte(static_cast<unsigned char>(b)), expected) << b;
    }
    EXPECT_TRUE(FileManager::isReadableContent(QByteArray()));
    // One bad byte anywhere in a large text, at block edges and at the end.
    QByteArray text(3 * 4096 + 17, 'G');
    EXPECT_TRUE(FileManager::isReadableContent(text));
    // The text is 12305 bytes long, so these are its first byte, the two sides of the first
    // 4096-byte edge, and byte 12304, the last.
    for (const qsizetype at : {qsizetype(0), qsizetype(4095), qsizetype(4096), text.size() - 1}) {
        QByteArray bad = text;
        bad[at] = '\x01';
        EXPECT_FALSE(FileManager::isReadableContent(bad)) << at;
    }
    // Every byte value in each lane of a 16-byte group, across a block edge
    // and in the short tail: the whole-text check agrees with the byte rule.
    const QByteArray plain(4096 + 16 + 7, 'G');
    for (int b = 0; b < 256; ++b) {
        // In these 4119 bytes, 0, 7 and 15 lie in the first group of 16, 4096 and 4111 are the
        // ends of the group after the block edge, and 4112 and 4118 are the ends of the 7-byte
        // tail.
        for (const qsizetype at : {qsizetype(0), qsizetype(7), qsizetype(15), qsizetype(4096), qsizetype(4111),
                                   plain.size() - 7, plain.size() - 1}) {
            QByteArray one = plain;
            one[at] = char(b);
            // A trailing end-of-file mark (0x1A) is the one control a text may end with.
            const bool trailingMark = b == 0x1A && at == plain.size() - 1;
            // For 0x1A the two rules part: at 4118 the content is readable though the byte is not,
            // while at 4112 six letters follow and it is refused.
            EXPECT_EQ(FileManager::isReadableContent(one),
                      trailingMark || FileManager::isReadableByte(static_cast<unsigned char>(b)))
                << "byte " << b << " at " << at;
        }
    }
}

TEST_F(FileManagerTest, OpenSyncReadsTheWholeFileAndNamesAFailure) {
    QByteArray program;
    // This makes 337780 bytes, far more than one block. The numbered lines differ from each other,
    // so a lost, repeated or misplaced piece shows in the comparison.
    for (int i = 0; i < 20000; ++i) program += "N" + QByteArray::number(i) + " G1 X" + QByteArray::number(i) + "\r\n";
    const QString path = write("big.nc", program);
    const OpenSyncResult read = FileManager::openSync(path);
    ASSERT_FALSE(read.error);
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(*read.bytes, program);
    EXPECT_TRUE(read.readable);
    const OpenSyncResult missing = FileManager::openSync(path + ".none");
    // A failure comes back in the result instead of being thrown, and bytes stays empty, so
    // callers must look at error before using it.
    EXPECT_TRUE(missing.error);
    EXPECT_FALSE(missing.bytes);
}

TEST_F(FileManagerTest, NewAndDuplicatedTabTitles) {
    for (int i = 0; i < 3; ++i) QCoro::waitFor(files->newEditorTab());
    QStringList titles, ids;
    for (ATab *t : tabs.allTabs()) {
        titles << t->title();
        ids << t->id();
    }
    // The first tab gets the bare title, and a counter starting at 1 is added while the title is
    // taken.
    EXPECT_EQ(titles, (QStringList{"New", "New (1)", "New (2)"}));
    EXPECT_EQ(ids, (QStringList{"new-tab-New", "new-tab-New (1)", "new-tab-New (2)"}));

    NewEditorOptions notes;
    notes.title = "notes";
    ATab *source = QCoro::waitFor(files->newEditorTab(std::move(notes)));
    ATab *copy = QCoro::waitFor(files->duplicateTab(source));
    EXPECT_EQ(copy->title(), "notes - Copy.anc");
    EXPECT_EQ(copy->id(), "duplicate-tab-notes - Copy.anc");
    // "notes - Copy.anc" already belongs to the duplicate, so the counter comes in, and it goes
    // before the extension to keep the file type readable from the title.
    EXPECT_EQ(files->generateTitle("Copy", QString("notes"), QString(".anc")), "notes - Copy (1).anc");
}

}  // namespace

namespace {

// The real picker: the test answers the file dialog as a user would, by
// accepting or cancelling it, and the request must come back with that answer.
QFileDialog *_openFileDialog() {
    // The request gives the test no pointer to its dialog, so it is searched for among the
    // top-level windows. The visibility check skips a dialog that has closed but is not deleted
    // yet, which matters in the second round.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

TEST_F(FileManagerTest, TheSavePickerAnswersWithTheChosenFileOrNoneWhenCancelled) {
    // The file does not exist, so the dialog has no reason to ask about overwriting when it is
    // accepted.
    const QString target = tmp.path() + "/chosen.anc";
    struct Case {
        bool accept;
        std::optional<QString> expected;
        std::optional<QString> title;  // the picker's window title asked for
    };
    const Case cases[] = {{true, target, QStringLiteral("Export the channel")}, {false, std::nullopt, std::nullopt}};
    for (const Case &c : cases) {
        // The flag and the answer are shared with the coroutine, so they stay valid for it even if
        // a failed ASSERT leaves the test while the request is pending.
        auto done = std::make_shared<bool>(false);
        auto answer = std::make_shared<std::optional<QString>>();
        SaveRequest request;
        request.dialogTitle = c.title;
        // Differs from the chosen name, so the expected answer can come only from the selection
        // and not from this suggestion.
        request.fileName = "prog.anc";
        request.initialDirectory = tmp.path();
        // The lambda captures nothing: a coroutine's captures live in the lambda object, which
        // ends with the loop round, whereas parameters are copied into the coroutine itself.
        auto run = [](FileManager *fm, SaveRequest r, std::shared_ptr<bool> d,
                      std::shared_ptr<std::optional<QString>> a) -> QCoro::Task<void> {
            auto picked = fm->saveRequest(r);
            *a = co_await std::move(picked);
            *d = true;
        };
        // Not waited for here, because it can finish only after the lines below have answered the
        // dialog.
        auto task = run(files.get(), request, done, answer);
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(code_editor::test::waitFor([&] { return (dialog = _openFileDialog()) != nullptr; })) << "no dialog shown";
        if (c.title) {
            EXPECT_EQ(dialog->windowTitle(), *c.title);
        }
        if (c.accept) {
            dialog->selectFile(target);
            // QFileDialog declares accept() as protected; through the public QDialog one the same
            // virtual override runs.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(code_editor::test::waitFor([&] { return *done; })) << "the request never came back (accept " << c.accept << ")";
        EXPECT_EQ(*answer, c.expected);
    }
}
