/*
 * Exercises the PDF export dialog at three levels: its state alone, its widgets over that state,
 * and the dialog shown in a host and driven by keys. The picker, the opening of files and the
 * questions to the user are replaced by recorded answers, while the export itself really runs and
 * writes into temporary folders. Widgets write into the state, and the state calls redraw to bring
 * the widgets up to date, so tests that set a state field by hand must call redraw themselves.
 * Export ends asynchronously, hence the waiting and event spinning.
 */
#include "veltra_edit/service/pdf_export/pdf_export_dialog.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "veltra_edit/service/tests/pdf_export/pdf_fixture.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veltra_edit;

namespace {

// The answer is taken by value into the coroutine's frame, so a later change of the fake's
// pickerAnswer does not reach a task already made.
QCoro::Task<std::optional<QString>> _answer(std::optional<QString> value) { co_return value; }

// The services of the dialog, recorded.
struct Fake {
    std::optional<QString> pickerAnswer;
    std::vector<SaveRequest> requests;
    std::vector<QUrl> opened;
    bool openSucceeds = true;
    // Replacing is declined by default, so a test that expects an overwrite has to allow it.
    bool replaceAnswer = false;
    QStringList asked;    // the replace questions
    QStringList refused;  // the refusals shown

    // The functions keep a pointer to this object, so the fake must outlive every state or dialog
    // that was given its services.
    PdfExportServices services() {
        PdfExportServices s;
        s.savePicker = [this](SaveRequest r) {
            requests.push_back(r);
            return _answer(pickerAnswer);
        };
        s.openUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return openSucceeds;
        };
        s.loadLogo = [] { return QByteArray(); };
        s.confirmReplace = [this](QString message) -> QCoro::Task<bool> {
            asked << message;
            co_return replaceAnswer;
        };
        s.refuse = [this](QString message) -> QCoro::Task<void> {
            refused << message;
            co_return;
        };
        return s;
    }
};

std::shared_ptr<code_editor::FileService> document(int lineCount, std::optional<QString> path = std::nullopt) {
    QStringList lines;
    for (int i = 1; i <= lineCount; ++i) lines << QStringLiteral("N%1 G01 X%1").arg(i);
    // Joined without a line break at the end, so the document has exactly lineCount lines, which
    // matters at the limit of 5000. The path is only handed on; the content comes from memory, and
    // no file needs to exist.
    return std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        lines.join(u'\n').toUtf8(), code_editor::FileIO{}, code_editor::FileIOState::writable, false, path));
}

// The title is always "O1000", which the tests for the suggested file name and the settings rely
// on.
std::shared_ptr<_PdfExportState> state(int lineCount, Fake &fake, std::optional<QString> path = std::nullopt) {
    return std::make_shared<_PdfExportState>(document(lineCount, path),
                                             std::make_shared<code_editor::GCodeHighlighter>(false),
                                             QStringLiteral("O1000"), fake.services());
}

// Spins an event loop until the export has finished, so the checks after it see the final state.
bool runExport(_PdfExportState &s) {
    auto task = s.exportDocument();
    return QCoro::waitFor(task);
}

// Sends a bare release without a press before it, which is enough to flip the switch. The event is
// handled before sendEvent returns, so the state can be checked on the next line.
void toggle(QWidget *toggleSwitch) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(toggleSwitch, &release);
}

TEST(PdfExportState, OpensOnTheErrorViewAboveFiveThousandLines) {
    Fake fake;
    // The limit is inclusive: 5000 lines still open normally, 5001 are the first to be refused.
    EXPECT_FALSE(state(5000, fake)->errorText.has_value());
    const auto over = state(5001, fake);
    ASSERT_TRUE(over->errorText.has_value());
    EXPECT_EQ(*over->errorText, QStringLiteral("The number of lines is limited to 5000 lines for PDF export"));
    EXPECT_FALSE(runExport(*over)) << "an over-long document is never exported";
}

TEST(PdfExportState, BrowseSuggestsTheTitleInTheDocumentsFolder) {
    QTemporaryDir dir;
    // The file is never created; only its folder matters for the suggestion.
    const QString file = dir.filePath(QStringLiteral("prog.nc"));
    Fake fake;
    auto s = state(3, fake, file);

    fake.pickerAnswer = std::nullopt;
    auto browsed = s->browse();
    QCoro::waitFor(browsed);
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].fileName, QStringLiteral("O1000.pdf"));
    EXPECT_EQ(fake.requests[0].initialDirectory, dir.path());
    EXPECT_TRUE(fake.requests[0].filters.empty());
    EXPECT_TRUE(s->outputPath.isEmpty()) << "cancelling changes nothing";

    // The suggested name is made from the title at the time of browsing, not from the one the
    // dialog opened with.
    s->title = QStringLiteral("Renamed");
    fake.pickerAnswer = dir.filePath(QStringLiteral("chosen.pdf"));
    browsed = s->browse();
    QCoro::waitFor(browsed);
    EXPECT_EQ(fake.requests[1].fileName, QStringLiteral("Renamed.pdf"));
    EXPECT_EQ(s->outputPath, *fake.pickerAnswer);

    EXPECT_FALSE(state(3, fake)->browseRequest().initialDirectory.has_value())
        << "without a file the picker's own default folder";
}

TEST(PdfExportState, SettingsFollowTheSwitches) {
    Fake fake;
    auto s = state(3, fake);
    s->showLineNumber = false;
    s->showFooter = false;
    // The logo is passed in, so no logo service is needed here. The header switch is left alone to
    // show that the other two do not affect it.
    PdfExportSettings on = s->settings(QByteArray("logo"));
    EXPECT_EQ(on.title, QStringLiteral("O1000"));
    EXPECT_FALSE(on.showLineNumber);
    EXPECT_FALSE(on.showFooter);
    EXPECT_TRUE(on.showHeader);
    EXPECT_EQ(on.logo, QByteArray("logo"));
    EXPECT_NE(on.highlighter, nullptr);
    s->highlight = false;
    EXPECT_EQ(s->settings({}).highlighter, nullptr) << "highlight off: plain black text";
}

// Export through the worker: success writes the file, opens it when asked
// and clears exporting; failures end on the error view with exporting left
// set and nothing reported as success.
TEST(PdfExportState, ExportOutcomes) {
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QString path;
        bool openAfter;
        bool openSucceeds;
        bool ok;
        bool written;
        const char *errorContains;
    };
    // In the last row the PDF is written but opening it fails, and that still counts as a failed
    // export with the path in the error. The missing folder is not created by the export, and
    // nothing is left at that path.
    const Case cases[] = {
        {"written", dir.filePath(QStringLiteral("a.pdf")), false, true, true, true, nullptr},
        {"written and opened", dir.filePath(QStringLiteral("b.pdf")), true, true, true, true, nullptr},
        {"missing folder", dir.filePath(QStringLiteral("nowhere/c.pdf")), false, true, false, false, "No such file"},
        {"opening failed", dir.filePath(QStringLiteral("d.pdf")), true, false, false, true, "d.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.openSucceeds = c.openSucceeds;
        auto s = state(20, fake);
        int redraws = 0;
        // The count only has to reach one: how often the state redraws during an export is left
        // open.
        s->redraw = [&] { ++redraws; };
        s->outputPath = c.path;
        s->openAfterExport = c.openAfter;
        EXPECT_EQ(runExport(*s), c.ok);
        EXPECT_GE(redraws, 1);
        // The size of a missing file is 0, so one check covers both a file that was not made and
        // one that stayed empty.
        EXPECT_EQ(QFileInfo(c.path).size() > 0, c.written);
        if (c.openAfter) {
            ASSERT_EQ(fake.opened.size(), 1u);
            EXPECT_EQ(fake.opened[0], QUrl::fromLocalFile(c.path));
        } else {
            EXPECT_TRUE(fake.opened.empty());
        }
        if (c.ok) {
            EXPECT_FALSE(s->exporting);
            EXPECT_FALSE(s->errorText.has_value());
        } else {
            EXPECT_TRUE(s->exporting);
            ASSERT_TRUE(s->errorText.has_value());
            // Reached only by failing rows, the ones that have a text in errorContains; the others
            // hold null there.
            EXPECT_TRUE(s->errorText->contains(QString::fromUtf8(c.errorContains))) << s->errorText->toStdString();
        }
    }
}

// The widgets over the state.
class PdfExportView : public ::testing::Test {
protected:
    void open(int lineCount) {
        dialog = std::make_unique<PdfExportDialog>(QStringLiteral("O1000"), document(lineCount),
                                                   std::make_shared<code_editor::GCodeHighlighter>(false),
                                                   fake.services());
        // The two callbacks take the place of a host: they only count, so the view stays open
        // after a cancel or a confirm and can still be examined.
        view.reset(dialog->build([this] { ++cancels; }, [this](std::optional<std::monostate>) { ++confirms; }));
        view->show();
    }
    template <class T = QWidget>
    T *child(const char *name) {
        // Looks the widget up by object name and class together; a widget of that name but of
        // another class is not found either.
        auto *w = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Asks for visibility relative to the view, so a hidden row between the widget and the view
    // counts as hidden too, whether or not the window itself is on screen.
    bool shown(const char *name) { return child(name)->isVisibleTo(view.get()); }

    // Members are destroyed in reverse order: the view goes first, then the dialog, and the fake
    // last, because the services point to it.
    Fake fake;
    std::unique_ptr<PdfExportDialog> dialog;
    std::unique_ptr<QWidget> view;
    int cancels = 0, confirms = 0;
};

TEST_F(PdfExportView, ExportNeedsAnOutputPath) {
    open(5);
    auto *exportButton = child<QPushButton>("pdfExport");
    EXPECT_EQ(child<QLineEdit>("pdfTitle")->text(), QStringLiteral("O1000"));
    EXPECT_FALSE(exportButton->isEnabled());
    // Setting the text acts like typing: the path reaches the state and the button is enabled
    // without a call to redraw here.
    child<QLineEdit>("pdfOutputPath")->setText(QStringLiteral("/tmp/x.pdf"));
    EXPECT_EQ(dialog->state()->outputPath, QStringLiteral("/tmp/x.pdf"));
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(shown("pdfErrorText"));

    // Shows the look of a running export without starting one; the widgets take up the flag only
    // at the redraw.
    dialog->state()->exporting = true;
    dialog->state()->redraw();
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(child<QPushButton>("pdfCancel")->isEnabled());
    EXPECT_TRUE(shown("pdfExportProgress"));
    EXPECT_TRUE(exportButton->text().isEmpty()) << "the ring replaces the label";
}

TEST_F(PdfExportView, PageNumberSwitchFollowsTheFooterAndKeepsItsValue) {
    open(5);
    EXPECT_TRUE(shown("pdfShowPageNumberRow"));
    // The page number is switched off from its default of on, so that the last check can tell a
    // kept value from one reset to the default.
    toggle(child("pdfShowPageNumber"));
    EXPECT_FALSE(dialog->state()->showPageNumber);
    toggle(child("pdfShowFooter"));
    EXPECT_FALSE(dialog->state()->showFooter);
    EXPECT_FALSE(shown("pdfShowPageNumberRow"));
    toggle(child("pdfShowFooter"));
    EXPECT_TRUE(shown("pdfShowPageNumberRow"));
    EXPECT_FALSE(child<veltraui::ToggleSwitch>("pdfShowPageNumber")->isChecked()) << "its previous value";
}

TEST_F(PdfExportView, OverLongDocumentShowsOnlyTheErrorAndItsButton) {
    open(5001);
    EXPECT_TRUE(shown("pdfErrorText"));
    EXPECT_FALSE(shown("pdfExport"));
    EXPECT_EQ(child<QLabel>("pdfErrorText")->text(),
              QStringLiteral("The number of lines is limited to 5000 lines for PDF export"));
    // The button of the error view takes the cancel path, so a caller sees the same result as for
    // a dismissed dialog.
    child<QPushButton>("pdfErrorOk")->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
}

TEST_F(PdfExportView, SuccessfulExportConfirmsTheDialog) {
    QTemporaryDir dir;
    open(5);
    child<QLineEdit>("pdfOutputPath")->setText(dir.filePath(QStringLiteral("out.pdf")));
    child<QPushButton>("pdfExport")->click();
    // The click only starts the export, and its end arrives as an event on this thread, so events
    // have to be processed here. The loop stops at the first confirm, or after 1500 rounds of at
    // least 5 ms sleep, that is 7.5 seconds or more.
    for (int i = 0; i < 1500 && confirms == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_EQ(confirms, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

// A file that exists is replaced only when the user says so (here, or in
// the save picker, which asked already); the document's own file, under
// any spelling, never.
TEST(PdfExportState, AnExistingFileIsReplacedOnlyWhenConfirmedAndTheDocumentsOwnFileNever) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("prog.nc"));
    const QString other = dir.filePath(QStringLiteral("other.nc"));
    const QByteArray kept("G0 X1\n");
    // The expected results follow from three inputs: where the output points, whether it came from
    // the picker, and the answer waiting for the replace question. The field questions counts how
    // often that question is asked.
    struct Case {
        const char *name;
        QString output;
        bool picked;   // chosen through the save picker
        bool answer;   // to the replace question
        int questions;
        bool refused;
        bool written;
    };
    // The rows for the document's own file all have the answer yes and still expect no question:
    // the refusal comes first, so consent cannot lead to an overwrite, nor can a choice in the
    // picker.
    const Case cases[] = {
        {"new file", dir.filePath(QStringLiteral("new.pdf")), false, false, 0, false, true},
        {"existing, replace declined", other, false, false, 1, false, false},
        {"existing, replace accepted", other, false, true, 1, false, true},
        {"existing, chosen in the picker", other, true, false, 0, false, true},
        {"the document's file", program, false, true, 0, true, false},
        {"the document's file chosen in the picker", program, true, true, 0, true, false},
        {"the document's file by another spelling", dir.path() + QStringLiteral("/./sub/../prog.nc"), false, true, 0, true,
         false},
    };
    // The folder must exist for the path through "sub/.." to be opened on systems that resolve it
    // step by step.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted rows turn other.nc into a PDF, so both files get their plain content back
        // before each row, and new.pdf is removed to be new again.
        for (const QString &f : {program, other}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(kept);
        }
        QFile::remove(dir.filePath(QStringLiteral("new.pdf")));
        Fake fake;
        fake.replaceAnswer = c.answer;
        fake.pickerAnswer = c.output;
        auto s = state(20, fake, program);
        // A path from the picker and one set directly are treated differently: only the second
        // leads to the replace question, so the picked rows must really go through browse.
        if (c.picked) QCoro::waitFor(s->browse());
        else s->outputPath = c.output;
        const bool ok = runExport(*s);
        EXPECT_EQ(ok, c.written);
        EXPECT_EQ(fake.asked.size(), c.questions);
        // Guards the index: the count has already been checked above without stopping the test.
        if (c.questions && !fake.asked.isEmpty()) {
            EXPECT_TRUE(fake.asked[0].contains(QStringLiteral("other.nc"))) << fake.asked[0].toStdString();
        }
        EXPECT_EQ(fake.refused.size(), c.refused ? 1 : 0);
        QFile written(c.output);
        // The output exists after every row, either as a new PDF or with its old content, so the
        // first bytes tell whether it was written.
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        EXPECT_EQ(bytes.startsWith("%PDF"), c.written);
        EXPECT_FALSE(s->errorText.has_value()) << "a declined or refused export leaves the dialog as it was";
        // Unlike a failed export, which leaves the flag set, a declined or refused one returns to
        // a dialog that can be used again.
        EXPECT_FALSE(s->exporting);
        QFile own(program);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_EQ(own.readAll(), kept) << "the document's file is untouched";
    }
}

// The dialog as the program shows it, answering the keys of every kit
// dialog: Escape cancels, Enter exports; both do nothing during an export,
// and on the error view both close it.
class PdfExportKeys : public veltraui::testing::DialogHostTest {
protected:
    void SetUp() override {
        DialogHostTest::SetUp();
        // Keys reach a focus widget only in the active window, so the host is made active before a
        // dialog opens.
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    // The dialog is handed back through the reference, so that the test can look into its state
    // while the host shows it; the result comes separately, through the pending answer.
    veltraui::testing::Pending<bool> open(int lineCount, std::shared_ptr<PdfExportDialog> &dialog) {
        dialog = std::make_shared<PdfExportDialog>(QStringLiteral("O1000"), document(lineCount),
                                                   std::make_shared<code_editor::GCodeHighlighter>(false),
                                                   fake.services());
        veltraui::DialogOptions options;
        // The lambda takes its arguments as parameters and captures nothing: parameters are copied
        // into the coroutine's frame, while captures would be gone with the temporary lambda at
        // the end of this statement.
        auto pending = veltraui::testing::start(
            [](std::shared_ptr<PdfExportDialog> d, veltraui::DialogOptions o) -> QCoro::Task<bool> {
                auto shown = veltraui::showDialog<std::monostate>(d, o);
                const auto answer = co_await std::move(shown);
                co_return answer.confirmed;
            }(dialog, options));
        // Returns only once the dialog's card is there, so that the first key pressed has
        // something to act on.
        veltraui::testing::spinUntil([&] { return card() != nullptr; });
        return pending;
    }
    // The key goes to the window and not to a chosen widget, so it takes the way of a real key
    // through the focus.
    void press(Qt::Key key) { QTest::keyClick(host->windowHandle(), key); }
    // Closing is not immediate once the answer is there, so this spins until the host has no route
    // left.
    bool closed() { return veltraui::testing::spinUntil([&] { return host->routeCount() == 0; }); }
    Fake fake;
};

TEST_F(PdfExportKeys, EscapeCancelsAndEnterExports) {
    QTemporaryDir dir;
    {
        std::shared_ptr<PdfExportDialog> dialog;
        auto pending = open(5, dialog);
        ASSERT_TRUE(card());
        press(Qt::Key_Escape);
        EXPECT_FALSE(pending.wait()) << "Escape cancels";
        EXPECT_TRUE(closed());
    }
    {
        std::shared_ptr<PdfExportDialog> dialog;
        auto pending = open(5, dialog);
        press(Qt::Key_Return);
        // There is no event to wait for when nothing should happen, so a short spin gives a wrong
        // reaction the chance to show.
        veltraui::testing::spinFor(20);
        EXPECT_FALSE(pending.ready()) << "no output path: Enter exports nothing";
        const QString out = dir.filePath(QStringLiteral("keys.pdf"));
        // Typed key by key without choosing a field, which works only if the output path has the
        // focus when the dialog opens.
        for (QChar c : out) QTest::keyClick(host->windowHandle(), c.toLatin1());
        EXPECT_EQ(dialog->state()->outputPath, out) << "the keys start in the output path";
        dialog->state()->exporting = true;  // an export under way
        dialog->state()->redraw();
        press(Qt::Key_Escape);
        press(Qt::Key_Return);
        veltraui::testing::spinFor(20);
        EXPECT_FALSE(pending.ready()) << "neither key acts while an export runs";
        // The flag has to be cleared again, or the next Enter would be ignored like the one
        // before.
        dialog->state()->exporting = false;
        dialog->state()->redraw();
        press(Qt::Key_Return);
        // The answer arrives after the export has ended, so the file can be checked straight away.
        EXPECT_TRUE(pending.wait()) << "Enter exports";
        EXPECT_TRUE(QFileInfo(out).size() > 0);
        EXPECT_TRUE(closed());
    }
    {
        std::shared_ptr<PdfExportDialog> dialog;
        auto pending = open(5001, dialog);
        press(Qt::Key_Return);
        // On the error view Enter gives the unconfirmed result, the same as Escape gives on the
        // normal view.
        EXPECT_FALSE(pending.wait()) << "Enter closes the error view";
        EXPECT_TRUE(closed());
    }
}

}  // namespace
