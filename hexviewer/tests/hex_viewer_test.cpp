#include "hexviewer/src/hex_rows.h"
#include "hexviewer/hex_viewer.h"

#include "code_editor/file/line_store.h"
#include "code_editor/i18n/strings.g.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <thread>

#ifndef _WIN32
#include "testing/closing_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace hexviewer;

namespace {

// Waits for the load through the viewer's own signal, with a watchdog.
void waitLoaded(HexViewer &viewer) {
    if (!viewer.isLoading()) return;
    QSignalSpy spy(&viewer, &HexViewer::loaded);
    ASSERT_TRUE(spy.wait(20000));
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Centre of the cell of byte `offset` in a column, in the rows' coordinates.
QPointF cellCentre(const HexRows &rows, qint64 offset, Column column) {
    const int i = int(offset % kBytesPerRow);
    const double x = column == Column::hex ? hexCellX(i) + 9 : charCellX(i) + 4;
    const double y = (offset / kBytesPerRow - rows.firstRow()) * kRowHeight + kRowHeight / 2.0;
    return {x, y};
}

void click(HexRows &rows, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, rows.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&rows, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, rows.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(&rows, &release);
}

void hover(HexRows &rows, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, rows.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&rows, &move);
    rows.repaint();
}

QByteArray counting(qint64 n) {
    QByteArray bytes(n, '\0');
    for (qint64 i = 0; i < n; ++i) bytes[i] = char(i & 0xFF);
    return bytes;
}

}  // namespace

// The small files that sit at the edges: nothing, one byte, one full row
// and one byte more; each read from disk and given as bytes alike.
TEST(HexViewerLoad, SmallFilesFromDiskAndAsBytes) {
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        qint64 rows;
    };
    const Case cases[] = {{QByteArray(), 0}, {QByteArray("A"), 1}, {counting(16), 1}, {counting(17), 2}};
    for (const Case &c : cases) {
        HexViewerParams fromDisk;
        fromDisk.filePath = writeFile(dir, QStringLiteral("f%1.bin").arg(c.bytes.size()), c.bytes);
        HexViewerParams given;
        given.bytes = c.bytes;
        for (HexViewerParams params : {fromDisk, given}) {
            HexViewer viewer(params);
            EXPECT_TRUE(viewer.isLoading());
            waitLoaded(viewer);
            EXPECT_FALSE(viewer.loadError());
            EXPECT_EQ(viewer.byteCount(), c.bytes.size());
            EXPECT_EQ(viewer.data(), c.bytes);
            EXPECT_EQ(rowCount(viewer.data().size()), c.rows);
            EXPECT_EQ(viewer.lengthText(), QStringLiteral("File length: %1 bytes").arg(c.bytes.size()));
            EXPECT_EQ(viewer.hasRefreshButton(), bool(params.filePath) && !params.bytes);
        }
    }
}

TEST(HexViewerLoad, FailuresAreShownNotThrown) {
    QTemporaryDir dir;
    HexViewerParams missing;
    missing.filePath = dir.filePath(QStringLiteral("none.bin"));
    HexViewer a(missing);
    waitLoaded(a);
    ASSERT_TRUE(a.loadError());
    EXPECT_TRUE(a.loadError()->startsWith(*missing.filePath));
    EXPECT_FALSE(a.byteCount());

    HexViewer b(HexViewerParams{});
    waitLoaded(b);
    EXPECT_EQ(b.loadError(), QStringLiteral("bytes or filePath or controller is required"));

    const QString big = writeFile(dir, QStringLiteral("big.bin"), QByteArray(101, 'x'));
    EXPECT_EQ(loadHexData(std::nullopt, big, 100).error, QStringLiteral("The file is larger than the authorized limit"));
    EXPECT_EQ(loadHexData(std::nullopt, big, 101).bytes.size(), 101);

    // Past the editor's own limit a file is refused whatever the viewer's
    // limit: it is never shown cut where the editor's reader stopped.
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    QFile sparse(huge);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(kFileLimit + 10));
    sparse.close();
    const HexLoad cut = loadHexData(std::nullopt, huge, 2 * kFileLimit);
    EXPECT_EQ(cut.error, QStringLiteral("The file is larger than the authorized limit"));
    EXPECT_TRUE(cut.bytes.isEmpty());
}

#ifndef _WIN32
using veltra_testing::ClosingFifo;

// Only a regular file is read: a device or a pipe in the file's place (put
// there after the file was chosen) is refused at once with the editor's
// reason, where it would be read as data, for ever from /dev/zero.
TEST(HexViewerLoad, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString notRegular = code_editor::i18n::t().notRegularFile;
    const QString fifo = dir.filePath(QStringLiteral("pipe.bin"));
    ClosingFifo writer(fifo);
    ASSERT_TRUE(writer.made());
    EXPECT_EQ(loadHexData(std::nullopt, fifo).error.value_or(QString()).toStdString(),
              (fifo + QStringLiteral(": ") + notRegular).toStdString());

    if (!QFileInfo::exists(QStringLiteral("/dev/null"))) GTEST_SKIP() << "no /dev/null";
    const QString link = dir.filePath(QStringLiteral("device.bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    for (const QString &device : {QStringLiteral("/dev/null"), link}) {
        SCOPED_TRACE(device.toStdString());
        const HexLoad load = loadHexData(std::nullopt, device);
        EXPECT_EQ(load.error.value_or(QString()).toStdString(), (device + QStringLiteral(": ") + notRegular).toStdString());
        EXPECT_TRUE(load.bytes.isEmpty());
    }
}
#endif

// A reload reads the file again; the answer of a load overtaken by a
// newer one is dropped.
TEST(HexViewerLoad, ReloadReadsTheFileAgain) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.bin"), QByteArray("\x01\x02", 2));
    HexViewerParams params;
    params.filePath = path;
    HexViewer viewer(params);
    viewer.reload();  // overtakes the first load at once
    waitLoaded(viewer);
    EXPECT_EQ(viewer.byteCount(), 2);
    writeFile(dir, QStringLiteral("a.bin"), QByteArray("\x01\x02\x03", 3));
    viewer.findChild<QPushButton *>(QStringLiteral("hexViewerRefresh"))->click();
    EXPECT_TRUE(viewer.isLoading());
    waitLoaded(viewer);
    EXPECT_EQ(viewer.byteCount(), 3);
}

// The pointer over a byte of either column describes it in the details bar
// and marks the cell of the other column too (the painter reports it).
TEST(HexViewerPointer, HoverDescribesTheByteUnderIt) {
    HexViewerParams params;
    params.bytes = QByteArray("AB\nD\x7f\xa0", 6);
    HexViewer viewer(params);
    viewer.resize(1100, 400);
    viewer.show();
    waitLoaded(viewer);
    HexRows &rows = *viewer.rows();
    struct Case {
        qint64 offset;
        Column column;
        const char16_t *text;
    };
    const Case cases[] = {
        {0, Column::hex, u"Selected: 0x41, A"},
        {2, Column::text, u"Selected: 0x0A, LF (Line Feed) "},
        {4, Column::hex, u"Selected: 0x7F, DEL (Delete) "},
        {5, Column::text, u"Selected: 0xA0, NBSP (Non-breaking space) \u00A0"},
    };
    for (const Case &c : cases) {
        hover(rows, cellCentre(rows, c.offset, c.column));
        EXPECT_EQ(viewer.hoveredByte(), std::uint8_t(params.bytes->at(c.offset)));
        EXPECT_EQ(viewer.selectedText(), QString::fromUtf16(c.text));
    }
    // Past the data's end in the last row: nothing is described.
    hover(rows, cellCentre(rows, 9, Column::hex));
    EXPECT_FALSE(viewer.hoveredByte());
    EXPECT_EQ(viewer.selectedText(), QString());
}

// Click, Shift+click and keys choose bytes; Ctrl+C copies in the form of
// the column the selection was made in.
TEST(HexViewerSelection, ClickShiftClickKeysAndCopy) {
    HexViewerParams params;
    params.bytes = counting(40);
    (*params.bytes)[17] = 'Z';
    HexViewer viewer(params);
    viewer.resize(1100, 400);
    viewer.show();
    waitLoaded(viewer);
    HexRows &rows = *viewer.rows();

    click(rows, cellCentre(rows, 14, Column::hex));
    EXPECT_EQ(viewer.selection(), (HexSelection{14, 14, Column::hex}));
    click(rows, cellCentre(rows, 17, Column::hex), Qt::ShiftModifier);
    EXPECT_EQ(viewer.selection().size(), 4);
    EXPECT_EQ(viewer.rangeText(), QStringLiteral("Selection: 4 bytes from 0xE"));
    EXPECT_EQ(viewer.copySelection(), QStringLiteral("0E 0F 10 5A"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0E 0F 10 5A"));
    EXPECT_EQ(viewer.copySelection(Column::text), QStringLiteral("...Z"));

    click(rows, cellCentre(rows, 17, Column::text));
    EXPECT_EQ(viewer.selection(), (HexSelection{17, 17, Column::text}));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(&rows, &right);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&rows, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Z."));

    // A click past the data in the last row selects nothing; Ctrl+End the last byte.
    click(rows, cellCentre(rows, 45, Column::hex));
    EXPECT_EQ(viewer.selection(), (HexSelection{17, 18, Column::text}));
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&rows, &end);
    EXPECT_EQ(viewer.selection(), (HexSelection{39, 39, Column::text}));
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&rows, &all);
    EXPECT_EQ(viewer.selection().size(), 40);
}

TEST(HexViewerSelection, EmptyDataHasNothingToSelectOrCopy) {
    HexViewerParams params;
    params.bytes = QByteArray();
    HexViewer viewer(params);
    viewer.resize(1100, 400);
    viewer.show();
    waitLoaded(viewer);
    click(*viewer.rows(), {160, 17});
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(viewer.rows(), &all);
    EXPECT_TRUE(viewer.selection().empty());
    EXPECT_FALSE(viewer.copySelection());
    EXPECT_EQ(viewer.goToOffset(QStringLiteral("0")), QStringLiteral("There is no byte to go to"));
}

// Going to an offset brings its row into view and selects the byte; bad
// input moves nothing and says why under the field.
TEST(HexViewerGoTo, JumpsOrSaysWhy) {
    HexViewerParams params;
    params.bytes = counting(1 << 20);
    HexViewer viewer(params);
    viewer.resize(1100, 500);
    viewer.show();
    waitLoaded(viewer);
    viewer.showGoTo();
    auto *field = viewer.findChild<QLineEdit *>(QStringLiteral("hexViewerOffset"));
    ASSERT_TRUE(field && field->isVisible());
    field->setText(QStringLiteral("0xABCDE"));
    QMetaObject::invokeMethod(field, "returnPressed");
    EXPECT_EQ(viewer.selection(), (HexSelection{0xABCDE, 0xABCDE, Column::hex}));
    EXPECT_EQ(viewer.firstVisibleRow(), 0xABCDE / 16);
    EXPECT_FALSE(field->isVisible());

    const auto *error = viewer.findChild<QLabel *>(QStringLiteral("hexViewerOffsetError"));
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"", "Enter an offset"},
        {"xyz", "Not a hexadecimal offset"},
        {"100000", "The offset is past the end of the data (last offset FFFFF)"},
    };
    for (const Case &c : cases) {
        viewer.showGoTo();
        EXPECT_EQ(viewer.goToOffset(QString::fromUtf8(c.text)), QString::fromUtf8(c.error)) << c.text;
        EXPECT_EQ(error->text(), QString::fromUtf8(c.error));
        EXPECT_EQ(viewer.selection().caret, 0xABCDE);
        EXPECT_EQ(viewer.firstVisibleRow(), 0xABCDE / 16);
    }
    // The last byte: its row is the last, at the top or within the last page.
    EXPECT_FALSE(viewer.goToOffset(QStringLiteral("FFFFF")));
    EXPECT_EQ(viewer.selection().caret, 0xFFFFF);
    EXPECT_GE(0xFFFFF / 16, viewer.firstVisibleRow());
    EXPECT_LT(0xFFFFF / 16, viewer.firstVisibleRow() + viewer.visibleRowCount());
}

// The last row can always be scrolled into view, whatever the height.
TEST(HexViewerScroll, TheLastRowCanBeReached) {
    for (qint64 length : {qint64(1), qint64(16), qint64(17), qint64(1000), qint64(160)}) {
        HexViewerParams params;
        params.bytes = counting(length);
        HexViewer viewer(params);
        viewer.resize(1100, 300);
        viewer.show();
        waitLoaded(viewer);
        viewer.scrollToRow(1 << 30);
        const qint64 last = rowCount(length) - 1;
        const qint64 full = viewer.rows()->height() / kRowHeight;
        EXPECT_LE(viewer.firstVisibleRow(), last) << length;
        EXPECT_GE(viewer.firstVisibleRow() + full, std::min(last + 1, full)) << length;
        EXPECT_EQ(viewer.firstVisibleRow(), std::max<qint64>(0, last + 1 - full)) << length;
    }
}

// A notch scrolls three rows; the small steps of a touchpad add up to it.
TEST(HexViewerScroll, WheelNotchesAndTouchpadSteps) {
    HexViewerParams params;
    params.bytes = counting(16 * 200);
    HexViewer viewer(params);
    viewer.resize(1100, 300);
    viewer.show();
    waitLoaded(viewer);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(300, 100), QPointF(300, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer.rows(), &event);
    };
    wheel(-120);
    EXPECT_EQ(viewer.firstVisibleRow(), 3);
    for (int i = 0; i < 3; ++i) wheel(-15);
    EXPECT_EQ(viewer.firstVisibleRow(), 4) << "45 of 120 make one row, 5 wait";
    wheel(-35);
    EXPECT_EQ(viewer.firstVisibleRow(), 5) << "the 5 left over and 35 make the next row";
    wheel(120 * 10);
    EXPECT_EQ(viewer.firstVisibleRow(), 0) << "never above the first row";
}

// A document's lines show as its text would: one byte per UTF-16 unit, the
// lines joined by line feeds, a filler line left out unless it is the first
// or the last (as TextManager::text() does); narrow lines are read without
// being widened in the document.
TEST(HexViewerLoad, DocumentLinesShowAsTheirText) {
    using code_editor::FileLine;
    const FileLine filler = FileLine::nullLine();
    const FileLine narrow = FileLine::fromLatin1(QByteArray("G01 X1"));
    struct Case {
        const char *name;
        std::vector<FileLine> lines;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"narrow, empty, wide", {narrow, FileLine(QString()), FileLine(QString::fromUtf16(u"\u00E9\u20AC")), FileLine("M30")},
         QByteArray("G01 X1\n\n\xE9\xAC\nM30")},
        {"filler inside", {FileLine("A"), filler, filler, FileLine("B")}, QByteArray("A\nB")},
        {"filler first and last", {filler, FileLine("A"), filler}, QByteArray("\nA\n")},
        {"one empty line", {FileLine(QString())}, QByteArray()},
        {"no line", {}, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        code_editor::LineStore store;
        store.assign(c.lines);
        EXPECT_EQ(linesAsBytes(store), c.bytes);

        HexViewerParams params;
        params.lines = store.snapshot();
        HexViewer viewer(params);
        EXPECT_TRUE(viewer.isLoading());
        waitLoaded(viewer);
        EXPECT_FALSE(viewer.loadError());
        EXPECT_EQ(viewer.data(), c.bytes);
        EXPECT_EQ(viewer.byteCount(), c.bytes.size());
        EXPECT_FALSE(viewer.hasRefreshButton());
        if (!c.lines.empty() && c.lines[0].isNarrow()) {
            EXPECT_TRUE(store.at(0).isNarrow()) << "widened by the read";
        }
    }
}
