#pragma once

// The PDF export dialog of an editor pane: collects the title, the output
// path and the options, then builds and writes the PDF on a background
// worker, and optionally opens the written file.
//
// States: normal; exporting (buttons disabled, a progress ring in the export
// button); error view (a document over the line limit at opening, or a
// failed export: the error and one close button); closed. The dialog is not
// dismissible, and closing it while exporting is not offered.
//
// Threading: UI thread. The worker gets copies of everything it needs
// (_ComputeParam) and shares nothing else with the dialog.

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/file_service.h"
#include "code_editor/highlight/highlighter.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/service/pdf_export/pdf_layout.h"
#include "veltraui/dialogs/dialogs.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit {

namespace i18n {
class Translations;
}

// What the dialog asks of the rest of the application; tests replace them.
struct PdfExportServices {
    // The save-location picker; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(SaveRequest)> savePicker;
    // Opens a file with the system's default application; false on failure.
    std::function<bool(const QUrl &)> openUrl;
    // The product logo as PNG bytes; empty when it cannot be read.
    std::function<QByteArray()> loadLogo;
    // Asked before a file that exists is replaced; true replaces it.
    std::function<QCoro::Task<bool>(QString message)> confirmReplace;
    // Says why the export did not start (the output is the document's own
    // file); the dialog stays as it was.
    std::function<QCoro::Task<void>(QString message)> refuse;

    // The file manager's picker, QDesktopServices and the logo asset.
    static PdfExportServices standard();
};

// Everything the export worker needs, as values. `texts` is the text table
// current when the export started; tables are immutable and live as long as
// the process, so the worker may read it.
struct _ComputeParam {
    const i18n::Translations *texts = nullptr;
    PdfExportSettings settings;
    std::vector<code_editor::FileLine> lines;
    QString path;
};

// The worker's job: build the PDF and write it. Answers the failure's text,
// or none on success; never throws.
std::optional<QString> _computePdf(_ComputeParam param);

// The dialog's state and its operations, apart from the widgets.
class _PdfExportState {
public:
    _PdfExportState(std::shared_ptr<code_editor::FileService> document,
                    std::shared_ptr<const code_editor::Highlighter> highlighter, QString title,
                    PdfExportServices services);

    std::optional<QString> errorText;  // present: the dialog shows only this
    QString title;
    QString outputPath;
    bool showHeader = true;
    bool showFooter = true;
    bool highlight = true;
    bool showLineNumber = true;
    bool showPageNumber = true;
    bool openAfterExport = false;
    bool exporting = false;

    // Called after every change the operations make; the view redraws.
    std::function<void()> redraw;

    bool canExport() const { return !exporting && !outputPath.isEmpty(); }
    // What Browse asks the picker: the title plus ".pdf", in the folder of
    // the document's file (none: the picker's default folder), no filter.
    SaveRequest browseRequest() const;
    // A chosen path replaces the output path; cancelling changes nothing.
    QCoro::Task<void> browse();
    // The export (`export` is a keyword). True when it succeeded and the
    // dialog should close; false when it did not run or failed (the error
    // view is then shown, with exporting left set).
    // Before it starts: the document's own file is never written over
    // (refused, nothing changes), and a file that exists is replaced only
    // when the user says so, here or in the picker that chose it.
    QCoro::Task<bool> exportDocument();
    // The output path names the document's own file.
    bool outputIsDocument() const;
    // The settings the builder receives for the current choices.
    PdfExportSettings settings(QByteArray logo) const;

private:
    void _redraw() const;

    std::shared_ptr<code_editor::FileService> _document;
    std::shared_ptr<const code_editor::Highlighter> _highlighter;
    PdfExportServices _services;
    // The path the save picker gave, which already asked about replacing it.
    std::optional<QString> _pickedPath;
};

// The dialog's parameters and its widgets.
class PdfExportDialog : public veltraui::DialogWidget<std::monostate> {
public:
    PdfExportDialog(QString title, std::shared_ptr<code_editor::FileService> document,
                    std::shared_ptr<const code_editor::Highlighter> highlighter,
                    PdfExportServices services = PdfExportServices::standard());

    QWidget *build(Cancel cancel, Confirm confirm) override;
    // The state of the last built view (for tests and the view itself).
    const std::shared_ptr<_PdfExportState> &state() const { return _state; }

private:
    std::shared_ptr<_PdfExportState> _state;
};

// Shows the export dialog for the pane and completes when it closes. The
// dialog keeps the pane's document (shared) and takes the highlighter (none:
// no colouring), which must be one of its own: the editor tab passes a fresh
// highlighter of its file type in the light colour set, since the export
// uses it on a worker.
QCoro::Task<void> showPdfExportDialog(code_editor::Controller &controller,
                                      std::unique_ptr<const code_editor::Highlighter> highlighter, QString fileName,
                                      PdfExportServices services = PdfExportServices::standard());

}  // namespace veltra_edit
