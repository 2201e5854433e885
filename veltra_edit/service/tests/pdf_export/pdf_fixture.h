/*
 * Supplies the input lines and the paint device shared by the export tests: a PDF writer on a
 * memory buffer, with A4 pages and no margins.
 */
#pragma once

#include "code_editor/file/file_line.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>

#include <memory>
#include <vector>

namespace pdf_test {

// "line 1", "line 2", ...
inline std::vector<code_editor::FileLine> numberedLines(int count) {
    std::vector<code_editor::FileLine> lines;
    for (int i = 1; i <= count; ++i) lines.emplace_back(QStringLiteral("line %1").arg(i));
    return lines;
}

// The device the layout measures on, set up as the exporter sets up its
// writer.
struct MeasureDevice {
    // The order of these members matters: they are destroyed in reverse, so the writer goes before
    // the buffer it writes to, and the buffer before its bytes.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;

    MeasureDevice() {
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        // At 72 dots per inch one device unit is one point.
        writer->setResolution(72);
        writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Point));
    }
    QPdfWriter &operator*() { return *writer; }
};

}  // namespace pdf_test
