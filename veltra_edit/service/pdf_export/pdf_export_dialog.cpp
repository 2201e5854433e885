/*
 * Shows the PDF export dialog and runs the export behind it. The view writes user input into a
 * shared state object and redraws itself from that state, so the state is the one source for what
 * is shown. Export checks the target path, gathers the settings and a copy of the lines, and hands
 * them to a worker that renders and saves the file. A failure comes back as text and switches the
 * view to its error card; success closes the dialog. File picking, questions and opening the
 * result go through replaceable service functions.
 */
#include "veltra_edit/service/pdf_export/pdf_export_dialog.h"

#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/pdf_export/pdf_exporter.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <exception>

namespace veltra_edit {

using i18n::t;

namespace {

QByteArray _readLogo() {
    // The asset as bundled in resources, else installed beside the program,
    // else in the working folder (development runs).
    const QString name = QStringLiteral("assets/logo/veltraedit.png");
    for (const QString &candidate :
         {QStringLiteral(":/") + name, QCoreApplication::applicationDirPath() + u'/' + name, name}) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    // An empty array means that there is no logo; the export goes on without one.
    return {};
}

// Copies the lines on the calling thread, so that the worker gets a list of its own instead of a
// view into a document that may be edited meanwhile.
std::vector<code_editor::FileLine> _allLines(const code_editor::FileService &document) {
    const code_editor::LinesView view = document.textManager().getAllLines();
    std::vector<code_editor::FileLine> lines;
    lines.reserve(size_t(view.size()));
    view.forEach([&](int, const code_editor::FileLine &line) { lines.push_back(line); });
    return lines;
}

}  // namespace

PdfExportServices PdfExportServices::standard() {
    PdfExportServices s;
    s.savePicker = [](SaveRequest request) { return FileManager::instance().saveRequest(std::move(request)); };
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    s.loadLogo = &_readLogo;
    // The lambda captures nothing, so its coroutine does not depend on the closure object staying
    // alive during the wait. The message is taken by value for the same reason.
    s.confirmReplace = [](QString message) -> QCoro::Task<bool> {
        veltraui::ConfirmOptions options;
        options.mainButtonText = t().features.pdf.replace;
        auto asked = veltraui::showConfirmDialog(std::move(message), std::move(options));
        const bool yes = co_await std::move(asked);
        co_return yes;
    };
    s.refuse = [](QString message) -> QCoro::Task<void> {
        auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromText(std::move(message)));
        co_await std::move(shown);
    };
    return s;
}

// Runs in the worker. Nothing thrown by the export leaves it: the result is nullopt on success and
// otherwise the text to show. `texts` is a plain pointer, so the table it points to must outlive
// the job.
std::optional<QString> _computePdf(_ComputeParam param) {
    try {
        const QByteArray bytes = PdfExporter::generatePdf(*param.texts, param.settings, param.lines);
        PdfExporter::savePdf(bytes, param.path);
        return std::nullopt;
    } catch (const PdfLineLimitException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("The PDF could not be exported");
    }
}

// ---- state -----------------------------------------------------------------

_PdfExportState::_PdfExportState(std::shared_ptr<code_editor::FileService> document,
                                 std::shared_ptr<const code_editor::Highlighter> highlighter, QString title,
                                 PdfExportServices services)
    : title(std::move(title)),
      _document(std::move(document)),
      _highlighter(std::move(highlighter)),
      _services(std::move(services)) {
    // Checked once, when the dialog is made: a document over the limit opens directly on the error
    // card, and exportDocument then returns at once.
    if (_document->textManager().lineCount() > pdf_page::maxLines) errorText = pdfLineLimitMessage(t());
}

// `redraw` is set only while a view exists, so the state also works before the view is built and
// after it is gone.
void _PdfExportState::_redraw() const {
    if (redraw) redraw();
}

// The suggestion uses the title as it is now, including the user's edits, and appends to it:
// "part.nc" becomes "part.nc.pdf". A document without a linked file gives no starting folder.
SaveRequest _PdfExportState::browseRequest() const {
    SaveRequest request;
    request.fileName = title + QStringLiteral(".pdf");
    if (const auto &path = _document->linkedPath()) request.initialDirectory = QFileInfo(*path).absolutePath();
    return request;
}

QCoro::Task<void> _PdfExportState::browse() {
    if (!_services.savePicker) co_return;
    auto picked = _services.savePicker(browseRequest());
    const std::optional<QString> path = co_await std::move(picked);
    if (!path) co_return;
    outputPath = *path;
    // Remembered so that exportDocument does not ask about replacing a file just chosen in the
    // picker. Once the path is edited, the two differ and the question is asked again.
    _pickedPath = *path;
    _redraw();
}

namespace {

// One file under two spellings (relative, "..", a link) is one file.
QString _samePathKey(const QString &path) {
    const QFileInfo info(path);
    // The canonical path is empty for a file that does not exist. The fallback only tidies the
    // text, so "/a/b/../c.pdf" becomes "/a/c.pdf" and links stay unresolved.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

// Guards the document's own file against being overwritten by the PDF. Without a linked file or an
// output path there is nothing to compare, and the answer is false.
bool _PdfExportState::outputIsDocument() const {
    const auto &linked = _document->linkedPath();
    return linked && !outputPath.isEmpty() && _samePathKey(*linked) == _samePathKey(outputPath);
}

PdfExportSettings _PdfExportState::settings(QByteArray logo) const {
    PdfExportSettings s;
    s.title = title;
    s.showLineNumber = showLineNumber;
    s.showPageNumber = showPageNumber;
    s.showHeader = showHeader;
    s.showFooter = showFooter;
    s.logo = std::move(logo);
    // Switching highlighting off leaves the settings without the state's highlighter. When it is
    // on, the pointer is shared, so the worker keeps the highlighter alive.
    if (highlight) s.highlighter = _highlighter;
    return s;
}

// Returns true only if the dialog should close. The own-file check comes before the replace
// question, so the user is never asked to confirm overwriting the document itself.
QCoro::Task<bool> _PdfExportState::exportDocument() {
    if (!canExport() || errorText) co_return false;
    // A copy, because the wait below lets the event loop run and the path field can change; the
    // copy is what the user was asked about.
    const QString target = outputPath;
    const QString shown = QDir::toNativeSeparators(target);
    if (outputIsDocument()) {
        if (_services.refuse) {
            auto told = _services.refuse(t().features.pdf.ownFile(shown));
            co_await std::move(told);
        }
        co_return false;
    }
    if (QFileInfo::exists(target) && _pickedPath != target) {
        // Without a way to ask, nothing is replaced.
        bool replace = false;
        if (_services.confirmReplace) {
            auto asked = _services.confirmReplace(t().features.pdf.replaceExisting(shown));
            replace = co_await std::move(asked);
        }
        // The path may have been edited while the question was open.
        if (!replace || outputPath != target || exporting || errorText) co_return false;
    }
    // Set before the worker starts; the redraw then disables Cancel and Export and shows the
    // progress ring.
    exporting = true;
    _redraw();

    // Everything the worker needs is collected here, before it starts, and moved into it, so that
    // it does not reach back into this state object.
    _ComputeParam param;
    param.texts = &t();
    param.settings = settings(_services.loadLogo ? _services.loadLogo() : QByteArray());
    param.lines = _allLines(*_document);
    param.path = outputPath;
    QFuture<std::optional<QString>> job = executeWorker(&_computePdf, std::move(param));
    std::optional<QString> failure = co_await job;

    if (!failure && openAfterExport) {
        const QUrl url = QUrl::fromLocalFile(outputPath);
        bool opened = false;
        try {
            // A missing service counts as not opened. Any failure here reaches the error card
            // although the PDF has already been saved.
            opened = _services.openUrl && _services.openUrl(url);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // The text of an exception is kept; the general message is only for an opener that
        // returned false or is missing.
        if (!opened && !failure) {
            failure = QStringLiteral("No application could open %1").arg(QDir::toNativeSeparators(outputPath));
        }
    }
    if (failure) {
        // Exporting stays set: the error view offers only its close button.
        errorText = *failure;
        _redraw();
        co_return false;
    }
    // No redraw on success, since the caller closes the dialog.
    exporting = false;
    co_return true;
}

// ---- view ------------------------------------------------------------------

namespace {

// Holds the state by shared pointer, so a running export keeps it alive even if the view is
// destroyed. `close` is skipped on failure, which leaves the dialog open with its error.
QCoro::Task<void> _runExport(std::shared_ptr<_PdfExportState> state, std::function<void()> close) {
    auto exported = state->exportDocument();
    const bool ok = co_await std::move(exported);
    if (ok) close();
}

QCoro::Task<void> _runBrowse(std::shared_ptr<_PdfExportState> state) {
    auto browsed = state->browse();
    co_await std::move(browsed);
}

// Holds the normal form and the error card in one widget and shows one of them at a time. Handlers
// change the state and call refresh, which copies the state back into the controls.
class _PdfExportView : public QWidget {
public:
    _PdfExportView(std::shared_ptr<_PdfExportState> state, std::function<void()> cancel,
                   std::function<void()> confirm)
        : _state(std::move(state)) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // Both cards are built up front because refresh touches controls of both, whichever is
        // visible.
        _normal = _buildNormal(cancel, confirm);
        _error = _buildError(cancel);
        col->addWidget(_normal);
        col->addWidget(_error);
        // The callbacks below are stored outside the view, so they hold a guarded pointer that
        // becomes null when the view is destroyed.
        QPointer<_PdfExportView> guard(this);
        _state->redraw = [guard] {
            if (guard) guard->refresh();
        };
        // Two content dialogs in one card: the route finds no single action
        // row, so the view says which of its buttons the keys press, as the
        // user sees them (the error view's Ok, else Cancel and Export).
        veltraui::DialogKeys keys;
        keys.escape = [guard] {
            if (guard) guard->_press(guard->_state->errorText.has_value() ? guard->_errorOk : guard->_cancel);
        };
        keys.enter = [guard] {
            if (guard) guard->_press(guard->_state->errorText.has_value() ? guard->_errorOk : guard->_export);
        };
        veltraui::setDialogKeys(this, std::move(keys));
        refresh();
    }

    ~_PdfExportView() override {
        // A running export outlives the view; it must not call into it.
        _state->redraw = nullptr;
    }

    // Can run at any time after both cards exist. It may set off change signals of the controls,
    // whose handlers write back the same values.
    void refresh() {
        const _PdfExportState &s = *_state;
        const bool errorView = s.errorText.has_value();
        if (errorView) _errorText->setText(*s.errorText);
        _normal->setVisible(!errorView);
        _error->setVisible(errorView);
        // `_shownError` starts empty and so differs from both true and false: the first refresh
        // always sets the size limits. Later ones do so only when the card changes.
        if (errorView != _shownError) {
            _shownError = errorView;
            setMaximumSize(errorView ? QSize(368, 756) : QSize(600, QWIDGETSIZE_MAX));
            _placeAgain();
        }
        // Setting the text moves the cursor to the end, so it is skipped while the field already
        // matches; otherwise typing in the middle of the path would be disturbed.
        if (_output->text() != s.outputPath) _output->setText(s.outputPath);
        if (_title->text() != s.title) _title->setText(s.title);
        _header->setChecked(s.showHeader);
        _footer->setChecked(s.showFooter);
        _highlight->setChecked(s.highlight);
        _lineNumber->setChecked(s.showLineNumber);
        _pageNumber->setChecked(s.showPageNumber);
        _openAfter->setChecked(s.openAfterExport);
        // Only the row is hidden; the page number flag keeps its value for when the footer is
        // switched on again.
        _pageNumberRow->setVisible(s.showFooter);
        _cancel->setEnabled(!s.exporting);
        _export->setEnabled(s.canExport());
        // The label is blanked so that the ring, which lies inside the button, does not cover it.
        _export->setText(s.exporting ? QString() : t().base.buttons.export_);
        _ring->setVisible(s.exporting);
    }

private:
    // Only as the user could press it: an export that runs disables both.
    static void _press(QPushButton *button) {
        // The key handlers pick a button from the state alone; this check drops the key press if
        // that button is disabled or hidden.
        if (button && button->isEnabled() && button->isVisible()) button->click();
    }

    QWidget *_row(const QString &label, QWidget *control, const char *name) {
        auto *row = new QWidget;
        row->setObjectName(QString::fromLatin1(name));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(label));
        h->addStretch(1);
        h->addWidget(control);
        return row;
    }

    // The member pointer names the flag this switch writes, so one function serves every switch.
    // It refreshes because a flag can affect other controls, as the footer flag shows or hides the
    // page number row.
    veltraui::ToggleSwitch *_switch(const char *name, bool _PdfExportState::*flag) {
        auto *sw = new veltraui::ToggleSwitch;
        sw->setObjectName(QString::fromLatin1(name));
        QObject::connect(sw, &veltraui::ToggleSwitch::toggled, this, [this, flag](bool on) {
            (*_state).*flag = on;
            refresh();
        });
        return sw;
    }

    QWidget *_buildNormal(const std::function<void()> &cancel, const std::function<void()> &confirm) {
        const auto &pdf = t().features.pdf;
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(new QLabel(pdf.outputFile));
        auto *pathRow = new QHBoxLayout;
        _output = new QLineEdit;
        _output->setObjectName(QStringLiteral("pdfOutputPath"));
        connect(_output, &QLineEdit::textChanged, this, [this](const QString &text) {
            // Stops the echo when refresh itself writes the path into the field. For real edits,
            // the refresh below updates whether Export is enabled.
            if (_state->outputPath == text) return;
            _state->outputPath = text;
            refresh();
        });
        auto *browse = veltraui::makeButton(t().base.buttons.browse);
        browse->setObjectName(QStringLiteral("pdfBrowse"));
        // A click handler cannot wait, so the coroutine runs detached. The chosen path returns
        // through the state and its redraw callback.
        connect(browse, &QPushButton::clicked, this,
                [this] { veltraui::runDetached(_runBrowse(_state), "PDF export: browse"); });
        pathRow->addWidget(_output, 1);
        pathRow->addWidget(browse);
        col->addLayout(pathRow);

        _title = new QLineEdit;
        _title->setObjectName(QStringLiteral("pdfTitle"));
        _title->setFixedWidth(250);
        connect(_title, &QLineEdit::textChanged, this, [this](const QString &text) { _state->title = text; });
        col->addWidget(_row(pdf.docTitle, _title, "pdfTitleRow"));
        _header = _switch("pdfShowHeader", &_PdfExportState::showHeader);
        col->addWidget(_row(pdf.showHeader, _header, "pdfShowHeaderRow"));
        _footer = _switch("pdfShowFooter", &_PdfExportState::showFooter);
        col->addWidget(_row(pdf.showFooter, _footer, "pdfShowFooterRow"));
        _highlight = _switch("pdfHighlight", &_PdfExportState::highlight);
        col->addWidget(_row(pdf.highlight, _highlight, "pdfHighlightRow"));
        _lineNumber = _switch("pdfShowLineNumber", &_PdfExportState::showLineNumber);
        col->addWidget(_row(pdf.showLineNumber, _lineNumber, "pdfShowLineNumberRow"));
        _pageNumber = _switch("pdfShowPageNumber", &_PdfExportState::showPageNumber);
        _pageNumberRow = _row(pdf.showPageNumber, _pageNumber, "pdfShowPageNumberRow");
        col->addWidget(_pageNumberRow);
        _openAfter = _switch("pdfOpenAfterExport", &_PdfExportState::openAfterExport);
        col->addWidget(_row(pdf.openAfterExport, _openAfter, "pdfOpenAfterExportRow"));

        _cancel = veltraui::makeButton(t().base.buttons.cancel);
        _cancel->setObjectName(QStringLiteral("pdfCancel"));
        connect(_cancel, &QPushButton::clicked, this, [cancel] { cancel(); });
        _export = veltraui::makeButton(t().base.buttons.export_, QStringLiteral("filled"));
        _export->setObjectName(QStringLiteral("pdfExport"));
        // A layout inside the button keeps the ring centred whatever the button's size.
        auto *inButton = new QHBoxLayout(_export);
        inButton->setContentsMargins(0, 0, 0, 0);
        _ring = new veltraui::ProgressRing(2.0, _export);
        _ring->setObjectName(QStringLiteral("pdfExportProgress"));
        _ring->setFixedSize(16, 16);
        inButton->addWidget(_ring, 0, Qt::AlignCenter);
        // `confirm` is not called on the click but by _runExport, and only after a successful
        // export.
        connect(_export, &QPushButton::clicked, this, [this, confirm] {
            veltraui::runDetached(_runExport(_state, confirm), "PDF export");
        });
        return veltraui::makeContentDialog(pdf.title, content, {_cancel, _export}, 600);
    }

    QWidget *_buildError(const std::function<void()> &cancel) {
        _errorText = new QLabel;
        _errorText->setObjectName(QStringLiteral("pdfErrorText"));
        _errorText->setWordWrap(true);
        _errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *ok = veltraui::makeButton(t().base.buttons.ok, QStringLiteral("filled"));
        ok->setObjectName(QStringLiteral("pdfErrorOk"));
        _errorOk = ok;
        // Closes the dialog as a cancel, since no export was completed.
        connect(ok, &QPushButton::clicked, this, [cancel] { cancel(); });
        QWidget *card = veltraui::makeContentDialog(t().base.status.error, _errorText, {ok}, 368);
        card->setMaximumHeight(756);
        return card;
    }

    // The route places its card only when shown or resized; a switch of
    // view changes the card's size limits, so it is asked to place it again.
    void _placeAgain() {
        // The first refresh runs in the constructor, before the view has a parent, so there is no
        // route to notify yet.
        auto *route = qobject_cast<veltraui::DialogRoute *>(parentWidget());
        if (!route) return;
        // Old and new size are equal because only the handler's placement is wanted. sendEvent
        // delivers at once, so the event can live on the stack.
        QResizeEvent event(route->size(), route->size());
        QCoreApplication::sendEvent(route, &event);
    }

    std::shared_ptr<_PdfExportState> _state;
    QWidget *_normal = nullptr;
    QWidget *_error = nullptr;
    QLabel *_errorText = nullptr;
    QLineEdit *_output = nullptr;
    QLineEdit *_title = nullptr;
    veltraui::ToggleSwitch *_header = nullptr, *_footer = nullptr, *_highlight = nullptr, *_lineNumber = nullptr,
                           *_pageNumber = nullptr, *_openAfter = nullptr;
    QWidget *_pageNumberRow = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_export = nullptr;
    QPushButton *_errorOk = nullptr;
    veltraui::ProgressRing *_ring = nullptr;
    std::optional<bool> _shownError;
};

}  // namespace

// The state is shared rather than owned by the view, because an export that is under way needs it
// too.
PdfExportDialog::PdfExportDialog(QString title, std::shared_ptr<code_editor::FileService> document,
                                 std::shared_ptr<const code_editor::Highlighter> highlighter,
                                 PdfExportServices services)
    : _state(std::make_shared<_PdfExportState>(std::move(document), std::move(highlighter), std::move(title),
                                               std::move(services))) {}

QWidget *PdfExportDialog::build(Cancel cancel, Confirm confirm) {
    // The dialog yields no value, so success is reported as an empty result; the PDF file is the
    // outcome.
    return new _PdfExportView(_state, std::move(cancel), [confirm] { confirm(std::nullopt); });
}

// Finishes when the dialog has closed. The controller is used only before the wait; from then on
// the dialog holds its own share of the document, so the reference need not stay valid.
QCoro::Task<void> showPdfExportDialog(code_editor::Controller &controller,
                                      std::unique_ptr<const code_editor::Highlighter> highlighter, QString fileName,
                                      PdfExportServices services) {
    // Turned into a shared pointer because the state and the settings given to the worker both
    // hold the highlighter.
    std::shared_ptr<const code_editor::Highlighter> shared(std::move(highlighter));
    auto dialog = std::make_shared<PdfExportDialog>(std::move(fileName), controller.sharedFileService(),
                                                    std::move(shared), std::move(services));
    veltraui::DialogOptions options;
    options.dismissible = false;
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    co_await std::move(shown);
}

}  // namespace veltra_edit
