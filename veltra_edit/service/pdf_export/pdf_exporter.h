#pragma once

// Builds the PDF of a document and writes it to a file.
//
// Threading: both run on the export worker. generatePdf reads only its
// arguments (the text table is immutable and lives as long as the process;
// the highlighter of the settings is used by this call alone meanwhile).

#include "code_editor/file/file_line.h"
#include "veltra_edit/service/pdf_export/pdf_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

class QPdfWriter;

namespace veltra_edit {

namespace i18n {
class Translations;
}

class PdfExporter {
public:
    // The PDF bytes. Throws PdfLineLimitException for more than 5000 lines;
    // the footer's date is `now` (the current time when absent) in the
    // default locale.
    static QByteArray generatePdf(const i18n::Translations &texts, const PdfExportSettings &settings,
                                  const std::vector<code_editor::FileLine> &lines,
                                  std::optional<QDateTime> now = std::nullopt);

    // Writes `bytes` as the whole content of the file at `path`, created or
    // replaced. The bytes go to a temporary file beside it that is renamed
    // over the target only once complete, so a failure never leaves a
    // truncated file under the user's name. Throws std::runtime_error with
    // the file system's reason.
    static void savePdf(const QByteArray &bytes, const QString &path);

    // Draws a laid-out document on a writer set up by generatePdf (A4, no
    // margins, 72 dpi).
    static void paint(const PdfDocumentLayout &layout, QPdfWriter &writer);
};

}  // namespace veltra_edit
