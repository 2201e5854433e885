#pragma once

// What an NC export makes of a program, without the screens: the lines of
// the editor in, the bytes of the machine's file out, and the file name the
// save picker suggests. Values in, values out, so the conversion of a large
// program runs on a worker while the window goes on.
//
// The steps, in order: a byte-order mark opening the document, everything
// up to the last START line and the editor comments go; with the machine's exportFormat, comments (description lines
// kept) when asked, then machine formatting; the lines are joined with the
// machine's line end (LF for "Do not change") and encoded in its encoding.

#include "code_editor/file/file_encoding.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/file_system.h"
#include "veltra_edit/service/settings/exportnc.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltra_edit::exportnc {

using veltra_edit::settings::exportnc::MachineConfig;

// Shared by the UI thread and the worker of one export: the worker reports
// its progress (0..1000) and looks at the cancel flag between its steps.
struct ExportProgress {
    std::atomic<int> permille{0};
    std::atomic<bool> cancelled{false};
};

// Thrown by the conversion when the user cancelled; nothing was written.
class ExportCancelled : public std::runtime_error {
public:
    ExportCancelled() : std::runtime_error("export cancelled") {}
};

struct ExportedText {
    QString text;
    // For each line of `text`, the index of the editor line it came from:
    // messages name the line the user can find.
    std::vector<int> sourceLines;
};

// The cleaned, formatted and joined text. Filler lines are left out; the
// last line gets no line end.
ExportedText exportText(std::vector<code_editor::FileLine> lines, const MachineConfig &machine,
                        ExportProgress *progress = nullptr);

struct EncodedExport {
    QByteArray bytes;  // empty when unencodableLine is set
    // The editor line (0-based) of the first character the encoding cannot
    // hold; nothing is encoded then, the caller asks before writing UTF-8.
    std::optional<int> unencodableLine;
};
EncodedExport encodeExport(const ExportedText &text, code_editor::FileEncoding encoding);

// Replaces the file atomically (the old one stays whole when this fails).
// Throws "File is bigger than the limit" above the read limit of the editor
// (the file could not be opened again), or the system's failure.
void writeExport(const QString &path, const QByteArray &bytes, code_editor::FileSystem &fs);

// The save picker's suggestion for an editor tab titled `title`, whose
// extension (ATab::ext, with its dot) is `tabExtension`.
struct ExportFileName {
    QString fileName;
    // The save picker's filter list (label -> patterns), the file manager's
    // FilterSpecifications.
    std::vector<std::pair<QString, QStringList>> filters;
};
ExportFileName exportFileName(const QString &title, const QString &tabExtension, const MachineConfig &machine,
                              const QString &allFilesLabel);

}  // namespace veltra_edit::exportnc
