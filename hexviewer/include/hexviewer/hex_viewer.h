#pragma once

// HexViewer: any sequence of bytes as rows of 16 (offset, hexadecimal and
// character columns), with a details bar giving the length and describing
// the byte under the pointer. The bytes are given, or a file is read whole,
// or made from a document's text.
//
// Loading runs on a worker of this library's own (never the application's
// pool), which gets only the bytes, the path, the text or a frozen snapshot
// of the lines, and answers only the bytes or the read error; the view is
// touched on the UI thread before and after. A load still running when the
// view goes, or when a reload starts, finishes on its own and its answer is
// dropped.
//
// Only the visible rows are painted and every cell text is prepared once,
// so a 64 MiB file scrolls as fast as a small one; the data is held once
// (implicitly shared with the caller's QByteArray, never split into rows).
//
// Beyond the pointer's byte the view keeps a selection: click, drag or
// Shift+click in either column, Shift+arrows, Ctrl+A. Ctrl+C copies it in the
// form of the column it was made in (right click offers both); Ctrl+G opens
// the offset field.
//
// Threading: UI thread.

#include "hexviewer/hex_layout.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace code_editor {
class LineStore;
}

namespace hexviewer {

struct HexViewerParams {
    std::optional<QByteArray> bytes;   // the data to show
    std::optional<QString> filePath;   // read whole when `bytes` is absent
    // A document's text, shown one byte per UTF-16 unit (see lowBytes);
    // used when `bytes` is absent, and turned into bytes on the worker.
    std::optional<QString> text;
    // A document's lines, frozen (a snapshot shares them with the document,
    // nothing copied), shown as linesAsBytes makes them on the worker: the
    // window never waits for a 2 M-line document, and no line is widened.
    // Used when `bytes` and `text` are absent.
    std::shared_ptr<const code_editor::LineStore> lines;
    std::function<void()> onClose;     // given: a title row with a close button
    std::function<void()> onReload;    // given: the warning bar with a reload button
};

// The largest file read: the limit of every file the program opens.
inline constexpr qint64 kFileLimit = qint64(64) << 20;

// What one load answers: the data, or why there is none.
struct HexLoad {
    QByteArray bytes;
    std::optional<QString> error;
};

// The load itself, on the calling thread: the given bytes, else the whole
// file (refused above `limit`; read as the editor reads files, so a device
// or a named pipe is refused at once and no more than the editor's limit is
// ever read), else the caller error "bytes or filePath or controller is
// required".
HexLoad loadHexData(const std::optional<QByteArray> &bytes, const std::optional<QString> &filePath,
                    qint64 limit = kFileLimit);

// A document's text as bytes, one per UTF-16 unit (see lowBytes): its
// lines joined by line feeds, a filler line (one that keeps two documents
// aligned) left out unless it is the first or the last, as in the
// document's own text. Sized once; any thread that owns `lines` or holds
// a snapshot of them.
QByteArray linesAsBytes(const code_editor::LineStore &lines);

// Runs `work` on a fresh worker of the library's own pool.
QFuture<HexLoad> executeWorker(std::function<HexLoad()> work);

class HexRows;

class HexViewer : public QWidget {
    Q_OBJECT
public:
    explicit HexViewer(HexViewerParams params, QWidget *parent = nullptr);
    ~HexViewer() override;

    bool isLoading() const { return _loading; }
    std::optional<qint64> byteCount() const { return _byteCount; }
    const QByteArray &data() const { return _data; }
    std::optional<QString> loadError() const { return _error; }
    bool hasRefreshButton() const { return _params.filePath && !_params.bytes && !_params.text; }

    // The byte under the pointer, as last reported by the row painter.
    std::optional<std::uint8_t> hoveredByte() const { return _hovered; }
    const HexSelection &selection() const { return _selection; }
    void setSelection(HexSelection selection);

    // The first row shown and how many fit.
    qint64 firstVisibleRow() const;
    int visibleRowCount() const;
    void scrollToRow(qint64 row);

    // Opens the offset field and gives it the focus.
    void showGoTo();
    // Jumps to the offset typed (see parseOffset): the row comes into view
    // and the byte is selected. On bad input nothing moves, the reason is
    // shown under the field and returned.
    std::optional<QString> goToOffset(const QString &text);

    // Puts the selection on the clipboard in the given form (default: the
    // column it was made in). Answers the text copied, or none when nothing
    // is selected or the selection is over the copy limit (then a warning).
    std::optional<QString> copySelection(std::optional<Column> form = std::nullopt);

    // Starts the load again (the details bar's refresh button).
    void reload();

    // The texts of the details bar, as shown.
    QString lengthText() const;
    QString selectedText() const;
    QString rangeText() const;

    HexRows *rows() const { return _rows; }

signals:
    // A load completed (with data or an error).
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class HexRows;
    void _load();
    void _loadFinished(HexLoad load);
    void _finishOnWorker(quint64 generation, QFuture<HexLoad> load);
    void _showState();
    void _hover(std::optional<std::uint8_t> byte);
    void _updateDetails();
    void _restyle();

    HexViewerParams _params;
    bool _loading = true;
    QByteArray _data;
    std::optional<qint64> _byteCount;
    std::optional<QString> _error;
    std::optional<std::uint8_t> _hovered;
    HexSelection _selection;
    quint64 _generation = 0;

    QWidget *_progress = nullptr;
    QLabel *_errorLabel = nullptr;
    QWidget *_body = nullptr;
    QWidget *_goToBar = nullptr;
    QLineEdit *_goToField = nullptr;
    QLabel *_goToError = nullptr;
    HexRows *_rows = nullptr;
    QScrollBar *_scroll = nullptr;
    QLabel *_length = nullptr;
    QLabel *_selected = nullptr;
    QLabel *_range = nullptr;
    QPushButton *_refresh = nullptr;
};

}  // namespace hexviewer
