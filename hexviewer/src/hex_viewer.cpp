/*
 * Loads bytes on a worker thread and shows a progress bar, an error or the rows with their
 * details. _load empties the state and starts a numbered load; a watcher brings the result back to
 * the widget's thread, where _loadFinished stores the bytes, sets the scroll range and emits
 * loaded. The data, the selection and the hovered byte are held here: HexRows reads the first two
 * when painting and reports input through setSelection and _hover, which refresh the labels.
 * Copying and going to an offset work on the same state.
 */
#include "hexviewer/hex_viewer.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_system.h"
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_chunk.h"
#include "hexviewer/i18n/strings.g.h"
#include "hexviewer/src/hex_rows.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace hexviewer {

namespace {

QThreadPool &_pool() {
    // The library's own workers: a load never waits behind the
    // application's pool (file decoding, comparisons) nor holds it up.
    // The application owns them, so a load still reading when it quits is
    // waited for there, before the file system and the texts it uses are
    // destroyed with the other statics.
    static QPointer<QThreadPool> pool;
    // The pointer clears itself when the application deletes the pool, so a later call makes a new
    // one instead of using a dangling address. At most two loads run at once and further ones
    // queue.
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return *pool;
}

// A row of the screen 1000 wide, centred in the view's width.
QWidget *_centred(QWidget *content) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    h->addWidget(content);
    h->addStretch();
    return row;
}

QString _scrollBarStyle(bool dark) {
    const QString c = dark ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0");
    // One arg call fills each %1 with the same colour triple; the number after it is the opacity.
    return QStringLiteral(
               "QScrollBar:vertical{background:rgba(%1,12);width:10px;border:none;border-radius:2px;margin:0;}"
               "QScrollBar::handle:vertical{background:rgba(%1,30);border-radius:2px;min-height:24px;}"
               "QScrollBar::handle:vertical:hover{background:rgba(%1,50);}"
               "QScrollBar::handle:vertical:pressed{background:rgba(%1,40);}"
               "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;border:none;background:none;}"
               "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
        .arg(c);
}

}  // namespace

// Given bytes win over a path. A missing source, a file over the limit and a failed read all come
// back as text in the error, so the caller has one field to test.
HexLoad loadHexData(const std::optional<QByteArray> &bytes, const std::optional<QString> &filePath, qint64 limit) {
    HexLoad out;
    if (bytes) {
        out.bytes = *bytes;
        return out;
    }
    if (!filePath) {
        out.error = QStringLiteral("bytes or filePath or controller is required");
        return out;
    }
    // Read as the editor reads its files (not mapped: a mapped file that
    // another program truncates would crash the view on the next paint).
    // Only a regular file is read, so a device or a pipe put in the file's
    // place after it was chosen is refused at once, and never more than the
    // limit, so a file that grows meanwhile cannot fill the memory.
    try {
        // No value means the file is over the limit; a failed read arrives as an EditorError.
        std::optional<QByteArray> read = code_editor::readLocalFileUpTo(*filePath, limit);
        if (read) out.bytes = std::move(*read);
        else out.error = i18n::t().fileTooLarge;
    } catch (const code_editor::EditorError &e) {
        out.error = *filePath + QStringLiteral(": ") + e.message();
    }
    return out;
}

// Joins the lines with '\n' and keeps the low 8 bits of each UTF-16 unit, so U+0141 becomes 0x41.
QByteArray linesAsBytes(const code_editor::LineStore &lines) {
    const int last = lines.size() - 1;
    // Null lines between the first and the last are left out together with their line break. Both
    // passes use this one test: if they disagreed, the second could write past the buffer sized by
    // the first.
    auto kept = [last](int i, const code_editor::FileLine &line) { return i == 0 || i == last || !line.isNullLine(); };
    // Counted first, so the bytes are made at their size and never grown
    // (a growth copies all made so far).
    qsizetype size = 0;
    qsizetype count = 0;
    lines.forEach(0, lines.size(), [&](int i, const code_editor::FileLine &line) {
        if (!kept(i, line)) return;
        size += line.length();
        ++count;
    });
    // One separator fewer than kept lines: "a", a null line and "b" give 2 + 1 = 3 bytes for
    // "a\nb". The lower bound covers a store without lines, where count - 1 would be -1.
    QByteArray bytes(size + std::max<qsizetype>(0, count - 1), Qt::Uninitialized);
    code_editor::adviseHugePages(bytes.data(), size_t(bytes.size()));
    char *to = bytes.data();
    // text() never widens a narrow line (content() would, in the document
    // itself, for good): a narrow one is widened into this scratch instead.
    QString scratch;
    bool first = true;
    lines.forEach(0, lines.size(), [&](int i, const code_editor::FileLine &line) {
        if (!kept(i, line)) return;
        // The break goes before each kept line but the first, so none follows the last line.
        if (!first) *to++ = '\n';
        first = false;
        const QString &text = line.text(scratch);
        const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
        for (qsizetype k = 0; k < text.size(); ++k) *to++ = char(from[k] & 0xFF);
    });
    return bytes;
}

// Names the pool explicitly, as QtConcurrent::run would otherwise use the application's global
// one.
QFuture<HexLoad> executeWorker(std::function<HexLoad()> work) { return QtConcurrent::run(&_pool(), std::move(work)); }

HexViewer::HexViewer(HexViewerParams params, QWidget *parent) : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("hexViewer"));
    const auto &t = i18n::t();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(8);

    auto *progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as a load reports no progress.
    progress->setRange(0, 0);
    progress->setFixedWidth(200);
    progress->setTextVisible(false);
    _progress = _centred(progress);
    root->addWidget(_progress, 1);

    _errorLabel = new QLabel;
    _errorLabel->setObjectName(QStringLiteral("hexViewerError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    // The error can hold a file path, which must not be read as markup.
    _errorLabel->setTextFormat(Qt::PlainText);
    root->addWidget(_errorLabel, 1);

    _body = new QWidget;
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    root->addWidget(_body, 1);

    // The title row exists only when there is a close callback, and likewise the reload bar below
    // needs its own.
    if (_params.onClose) {
        auto *title = new QWidget;
        auto *h = new QHBoxLayout(title);
        h->setContentsMargins(12, 6, 8, 0);
        auto *label = new QLabel(t.title);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        h->addWidget(label);
        h->addStretch();
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("hexViewerClose"));
        close->setAutoRaise(true);
        close->setIcon(veltraui::glyphIcon(veltraui::glyph::close, palette().color(QPalette::WindowText)));
        close->setToolTip(t.title);
        connect(close, &QToolButton::clicked, this, [this] {
            if (_params.onClose) _params.onClose();
        });
        h->addWidget(close);
        body->addWidget(title);
    }
    if (_params.onReload) {
        auto *bar = new QWidget;
        bar->setFixedWidth(kPanelWidth);
        auto *h = new QHBoxLayout(bar);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::warning, t.warningEditorFile, std::nullopt, false), 1);
        auto *reload = new QPushButton(t.reloadFile);
        reload->setObjectName(QStringLiteral("hexViewerReloadFile"));
        connect(reload, &QPushButton::clicked, this, [this] {
            if (_params.onReload) _params.onReload();
        });
        h->addWidget(reload);
        body->addWidget(_centred(bar));
    }

    _goToBar = new QWidget;
    _goToBar->setFixedWidth(kPanelWidth);
    {
        auto *h = new QHBoxLayout(_goToBar);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(t.goToOffset));
        _goToField = new QLineEdit;
        _goToField->setObjectName(QStringLiteral("hexViewerOffset"));
        _goToField->setPlaceholderText(t.offsetHint);
        _goToField->setFixedWidth(220);
        // The returned error can be ignored here, because goToOffset also writes it to the label
        // beside the field.
        connect(_goToField, &QLineEdit::returnPressed, this, [this] { goToOffset(_goToField->text()); });
        h->addWidget(_goToField);
        _goToError = new QLabel;
        _goToError->setObjectName(QStringLiteral("hexViewerOffsetError"));
        h->addWidget(_goToError, 1);
        auto *close = new QToolButton;
        close->setAutoRaise(true);
        close->setIcon(veltraui::glyphIcon(veltraui::glyph::close, palette().color(QPalette::WindowText)));
        connect(close, &QToolButton::clicked, this, [this] {
            _goToBar->hide();
            _rows->setFocus();
        });
        h->addWidget(close);
    }
    _goToBar->hide();
    body->addWidget(_centred(_goToBar));

    _scroll = new QScrollBar(Qt::Vertical);
    _scroll->setObjectName(QStringLiteral("hexViewerScroll"));
    // The bar has no parent until HexRows takes it as its child. Here it stays reachable for
    // styling.
    _rows = new HexRows(*this, _scroll);
    body->addWidget(_centred(_rows), 1);

    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("hexMenu"));
    details->setFixedWidth(kPanelWidth);
    {
        auto *h = new QHBoxLayout(details);
        h->setContentsMargins(4, 0, 0, 0);
        h->setSpacing(0);
        _length = new QLabel;
        _length->setObjectName(QStringLiteral("hexViewerLength"));
        h->addWidget(_length);
        h->addSpacing(50);
        _selected = new QLabel;
        _selected->setObjectName(QStringLiteral("hexViewerSelected"));
        _selected->setTextFormat(Qt::PlainText);
        h->addWidget(_selected);
        h->addSpacing(50);
        _range = new QLabel;
        _range->setObjectName(QStringLiteral("hexViewerRange"));
        h->addWidget(_range);
        h->addStretch();
        _refresh = new QPushButton(t.reloadFile);
        _refresh->setObjectName(QStringLiteral("hexViewerRefresh"));
        _refresh->setVisible(hasRefreshButton());
        connect(_refresh, &QPushButton::clicked, this, [this] { reload(); });
        h->addWidget(_refresh);
    }
    body->addWidget(_centred(details));

    // With this as the context object, the connection ends when the viewer is destroyed.
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] { _restyle(); });
    _restyle();
    // Comes last, as _load goes through _showState, which uses the labels, the body and the rows
    // made above.
    _load();
}

HexViewer::~HexViewer() = default;

// The bar and the two error labels carry their colours in style sheets, which have to be written
// again for a new theme. The rows read the theme while painting, so a repaint is enough for them.
void HexViewer::_restyle() {
    const auto &theme = veltraui::theme();
    _scroll->setStyleSheet(_scrollBarStyle(theme.dark));
    _goToError->setStyleSheet(QStringLiteral("color: %1;").arg(theme.dangerNormal.name(QColor::HexArgb)));
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.dangerNormal.name(QColor::HexArgb)));
    _rows->update();
}

void HexViewer::_load() {
    // The state is emptied before _showState, so the labels and the rows that read it show nothing
    // of the former data while the new load runs.
    _loading = true;
    _data.clear();
    _byteCount.reset();
    _error.reset();
    _hovered.reset();
    _selection = {};
    _showState();
    // Each load gets its own number. An earlier one still running is not stopped, but its answer
    // no longer matches and is dropped.
    const quint64 generation = ++_generation;
    // The worker gets copies and does not touch the widget, which may be destroyed while the load
    // runs.
    const std::optional<QByteArray> bytes = _params.bytes;
    const std::optional<QString> path = _params.filePath;
    // A 64 MiB document is a 128 MiB text: its bytes are made here too.
    const std::optional<QString> text = _params.bytes ? std::nullopt : _params.text;
    // The sources are tried in the order bytes, text, lines, file path, and one that is set hides
    // those after it. The shared pointer keeps the line store alive until the worker is done with
    // it.
    std::shared_ptr<const code_editor::LineStore> lines = _params.bytes || _params.text ? nullptr : _params.lines;
    _finishOnWorker(generation, executeWorker([bytes, path, text, lines] {
        if (text) return HexLoad{lowBytes(*text), std::nullopt};
        if (lines) return HexLoad{linesAsBytes(*lines), std::nullopt};
        return loadHexData(bytes, path);
    }));
}

void HexViewer::_finishOnWorker(quint64 generation, QFuture<HexLoad> load) {
    // As a child of the viewer the watcher is destroyed with it, so a load that ends later calls
    // nothing.
    auto *watcher = new QFutureWatcher<HexLoad>(this);
    connect(watcher, &QFutureWatcher<HexLoad>::finished, this, [this, watcher, generation] {
        // Deleted later, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        // A reload started meanwhile: this answer is stale.
        if (generation != _generation) return;
        // Taken out, not copied: the view is then the bytes' only holder,
        // and nothing the future keeps could make a later write copy them.
        QFuture<HexLoad> done = watcher->future();
        _loadFinished(done.takeResult());
    });
    // Set after connecting, so a load that has already finished still reaches the handler.
    watcher->setFuture(load);
}

// Runs on the widget's thread with the answer of the newest load, whether it succeeded or failed.
void HexViewer::_loadFinished(HexLoad load) {
    _loading = false;
    _error = load.error;
    _data = std::move(load.bytes);
    // Stays unset after an error, and lengthText then reports 0.
    if (!_error) _byteCount = _data.size();
    // The order matters: the range is computed from the new data, and scrollTo clamps to that
    // range.
    _rows->updateRange();
    _rows->scrollTo(0);
    _showState();
    // A viewer loading in a hidden tab does not take the focus; showEvent gives it to the rows
    // once the tab is shown.
    if (isVisible() && !_error) _rows->setFocus(Qt::OtherFocusReason);
    // Emitted last, so a listener finds the data, the range and the visible state in place.
    emit loaded();
}

void HexViewer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A tab brought forward takes the keys at once (Ctrl+G, arrows, Ctrl+C),
    // as an editor tab does.
    if (!_loading && !_error && !_goToBar->isVisible()) _rows->setFocus(Qt::OtherFocusReason);
}

// Exactly one of the three is shown: the progress bar while loading, then the error label if there
// is an error, otherwise the body.
void HexViewer::_showState() {
    _progress->setVisible(_loading);
    _errorLabel->setVisible(!_loading && _error);
    if (_error) _errorLabel->setText(*_error);
    _body->setVisible(!_loading && !_error);
    _updateDetails();
    _rows->update();
}

void HexViewer::reload() { _load(); }

// Clamps both ends before storing, so that painting, copying and the labels work with offsets
// inside the data. Without data the selection becomes empty.
void HexViewer::setSelection(HexSelection selection) {
    const qint64 length = _data.size();
    if (!selection.empty() && length > 0) {
        selection.anchor = std::clamp<qint64>(selection.anchor, 0, length - 1);
        selection.caret = std::clamp<qint64>(selection.caret, 0, length - 1);
    } else {
        selection = {};
    }
    // A drag sends the same selection again for moves within one cell, and those need no repaint.
    if (selection == _selection) return;
    _selection = selection;
    _updateDetails();
    _rows->update();
}

qint64 HexViewer::firstVisibleRow() const { return _rows->firstRow(); }
int HexViewer::visibleRowCount() const { return _rows->visibleRows(); }
void HexViewer::scrollToRow(qint64 row) { _rows->scrollTo(row); }

// Called from painting as well as from pointer changes, so an unchanged byte returns before the
// labels are touched.
void HexViewer::_hover(std::optional<std::uint8_t> byte) {
    if (byte == _hovered) return;
    _hovered = byte;
    _updateDetails();
}

QString HexViewer::lengthText() const { return i18n::t().fileLength(_byteCount.value_or(0)); }

QString HexViewer::selectedText() const {
    // The byte under the pointer; with the pointer elsewhere, the caret's
    // byte, so a byte chosen by click or by offset stays described.
    std::optional<std::uint8_t> byte = _hovered;
    if (!byte && !_selection.empty() && _selection.caret < _data.size())
        byte = static_cast<std::uint8_t>(_data[_selection.caret]);
    if (!byte) return {};
    return i18n::t().selection(selectionHex(*byte), selectionStr(*byte));
}

QString HexViewer::rangeText() const {
    // A single byte is already described by selectedText, so a range is shown from two bytes on.
    if (_selection.size() < 2) return {};
    const QString offset = QStringLiteral("0x") + QString::number(_selection.start(), 16).toUpper();
    return i18n::t().range(_selection.size(), offset);
}

void HexViewer::_updateDetails() {
    _length->setText(lengthText());
    _selected->setText(selectedText());
    _range->setText(rangeText());
}

void HexViewer::showGoTo() {
    // The bar is part of the body, which is hidden in both these states.
    if (_loading || _error) return;
    _goToBar->show();
    _goToError->clear();
    _goToField->setFocus(Qt::ShortcutFocusReason);
    // The former offset stays in the field, selected, so typing replaces it.
    _goToField->selectAll();
}

// Returns the error text, which is also shown beside the field, or no value once the byte is
// selected. On an error the selection and the scroll position stay as they were.
std::optional<QString> HexViewer::goToOffset(const QString &text) {
    const auto &t = i18n::t();
    const qint64 length = _data.size();
    const OffsetInput input = parseOffset(text, length);
    std::optional<QString> error;
    switch (input.error) {
    case OffsetInput::Error::none: break;
    case OffsetInput::Error::empty: error = t.offsetEmpty; break;
    case OffsetInput::Error::notHexadecimal: error = t.offsetNotHexadecimal; break;
    case OffsetInput::Error::beyondEnd:
        // Names the last valid offset: a length of 256 gives FF. Empty data has none and gets its
        // own message.
        error = length == 0 ? t.noData : t.offsetBeyondEnd(QString::number(length - 1, 16).toUpper());
        break;
    }
    // Also runs on success, where the empty text removes an earlier message.
    _goToError->setText(error.value_or(QString()));
    if (error) return error;
    // Reached only without an error, which is when parseOffset has filled in the offset.
    setSelection({*input.offset, *input.offset, _selection.column});
    // The row goes to the top unless it is already in view.
    const qint64 row = *input.offset / kBytesPerRow;
    // Counts rows shown in full, so a row cut off at the bottom edge is scrolled to the top as
    // well.
    if (row < firstVisibleRow() || row >= firstVisibleRow() + std::max(1, _rows->height() / kRowHeight))
        scrollToRow(row);
    _goToBar->hide();
    _rows->setFocus(Qt::OtherFocusReason);
    return std::nullopt;
}

// Returns the text put on the clipboard, or no value when nothing was copied: with an empty
// selection, or with one over the limit, which also shows a warning.
std::optional<QString> HexViewer::copySelection(std::optional<Column> form) {
    if (_selection.empty()) return std::nullopt;
    if (_selection.size() > kCopyLimit) {
        veltraui::showWarningToast(i18n::t().copyTooLarge);
        return std::nullopt;
    }
    // Without an explicit form, the column in which the selection was made decides between
    // hexadecimal and text.
    const Column as = form.value_or(_selection.column);
    const QString text = as == Column::hex ? copyAsHex(_data, _selection.start(), _selection.end())
                                           : copyAsText(_data, _selection.start(), _selection.end());
    QApplication::clipboard()->setText(text);
    return text;
}

void HexViewer::keyPressEvent(QKeyEvent *event) {
    // Compares the whole modifier set, so Ctrl+Shift+G is left to others.
    if (event->key() == Qt::Key_G && event->modifiers() == Qt::ControlModifier) {
        showGoTo();
        return event->accept();
    }
    // Escape is taken only while the offset bar is open; otherwise it goes on to the parent, which
    // may have its own use for it.
    if (event->key() == Qt::Key_Escape && _goToBar->isVisible()) {
        _goToBar->hide();
        _rows->setFocus();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

}  // namespace hexviewer
