/*
 * Paints the rows in view and turns mouse, wheel and key input into selections. The bytes and the
 * selection belong to the HexViewer and are read from it at each paint; the widget itself keeps
 * the hovered position, the drag state and the wheel remainder, while the scroll bar holds the
 * first row. Pointer input passes through byteAt and caret keys through moveCaret, and both end in
 * the viewer's setSelection, which asks for the repaint. After the data changes, updateRange has
 * to run before scrollTo, because scrollTo clamps to the bar's maximum.
 */
#include "hexviewer/src/hex_rows.h"

#include "hexviewer/i18n/strings.g.h"
#include "hexviewer/hex_viewer.h"
#include "hexviewer/byte_classes.h"
#include "code_editor/theme/editor_fonts.h"
#include "veltraui/theme/theme.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace hexviewer {

namespace {

constexpr int kBarReserve = 13;
constexpr int kWheelRows = 3;

// The colours of the character column's control bytes.
QColor _controlColour(bool dark) { return dark ? QColor(0xFF, 0xEB, 0x3B) : QColor(0xFF, 0x98, 0x00); }

void _fillCell(QPainter &p, double left, double span, int y, const QColor &colour) {
    QPainterPath path;
    path.addRoundedRect(QRectF(left, y, span, kRowHeight), 5, 5);
    p.fillPath(path, colour);
}

}  // namespace

HexRows::HexRows(HexViewer &viewer, QScrollBar *scroll, QWidget *parent)
    : QWidget(parent), _viewer(viewer), _scroll(scroll) {
    setObjectName(QStringLiteral("hexRows"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedWidth(kPanelWidth);
    // Registered before the font is made, so that the family name can be resolved.
    code_editor::registerEditorFonts();
    _font = QFont(code_editor::kLigatureFontFamily);
    _font.setPixelSize(kFontPixelSize);
    setFont(_font);
    // The bar becomes a child of this widget, which then owns it and places it in updateRange.
    _scroll->setParent(this);
    _scroll->setOrientation(Qt::Vertical);
    _scroll->setSingleStep(1);
    connect(_scroll, &QScrollBar::valueChanged, this, [this] {
        // The row under a still pointer is another row now.
        _hoverRow.reset();
        _viewer._hover(std::nullopt);
        update();
    });
    _prepareTexts();
}

// Lays out both texts of the 256 byte values once, so painting a cell is a lookup by byte. It
// needs _font to be set, as the layouts and the widths come from it.
void HexRows::_prepareTexts() {
    const QFontMetricsF metrics(_font);
    for (int b = 0; b < 256; ++b) {
        _hexTexts[size_t(b)] = QStaticText(hexCellText(std::uint8_t(b)));
        _charTexts[size_t(b)] = QStaticText(charCellText(std::uint8_t(b)));
        // Plain format keeps Qt from testing a text such as "<" for markup.
        _hexTexts[size_t(b)].setTextFormat(Qt::PlainText);
        _charTexts[size_t(b)].setTextFormat(Qt::PlainText);
        _hexTexts[size_t(b)].prepare(QTransform(), _font);
        _charTexts[size_t(b)].prepare(QTransform(), _font);
    }
    // One pair and one digit are measured for the whole table, which suits a font whose characters
    // are equally wide.
    _hexWidth = metrics.horizontalAdvance(QStringLiteral("00"));
    _charWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    _textTop = (kRowHeight - metrics.height()) / 2;
    // Kept because drawText places text by its baseline, while drawStaticText places it by its
    // top.
    _ascent = metrics.ascent();
}

qint64 HexRows::firstRow() const { return _scroll->value(); }

// Rounds up, so a row cut at the bottom counts: a height of 100 with rows of 35 gives 3. Scrolling
// and paging round down instead and get 2, the rows shown in full.
int HexRows::visibleRows() const { return std::max(1, (height() + kRowHeight - 1) / kRowHeight); }

// Clamped as a 64-bit number before the cast, so a huge row cannot wrap around in the int.
void HexRows::scrollTo(qint64 row) { _scroll->setValue(int(std::clamp<qint64>(row, 0, _scroll->maximum()))); }

// Scrolls no further than needed. With 10 full rows from row 0, row 12 moves the first row to 3,
// which makes it the last full row.
void HexRows::ensureVisible(qint64 offset) {
    const qint64 row = offset / kBytesPerRow;
    const int full = std::max(1, height() / kRowHeight);
    if (row < firstRow()) scrollTo(row);
    else if (row >= firstRow() + full) scrollTo(row - full + 1);
}

void HexRows::updateRange() {
    const qint64 rows = rowCount(_viewer.data().size());
    const int full = std::max(1, height() / kRowHeight);
    // The highest position shows the last row in full at the bottom, and data that fits leaves the
    // range at 0 to 0. If the present position falls outside the new range, the bar corrects it
    // and its valueChanged handler runs.
    _scroll->setRange(0, int(std::clamp<qint64>(rows - full, 0, std::numeric_limits<int>::max())));
    _scroll->setPageStep(full);
    // Of the 13 reserved pixels, one stays free left of the bar, the bar takes 10 and two stay
    // free at its right.
    _scroll->setGeometry(width() - kBarReserve + 1, 2, 10, std::max(0, height() - 4));
}

std::optional<std::pair<qint64, Column>> HexRows::byteAt(QPointF position, bool nearest) const {
    const qint64 length = _viewer.data().size();
    if (length == 0) return std::nullopt;
    // Rounded down rather than towards zero: a position just above the widget then gives the row
    // before the first, not the first row itself.
    qint64 row = firstRow() + qint64(std::floor(position.y() / kRowHeight));
    std::optional<Hit> hit = hitTest(position.x(), _hexWidth, _charWidth);
    if (!hit && nearest) {
        // The closest cell of the column the pointer is nearer to.
        const Column column = position.x() >= (hexCellX(15) + kHexCellStep + kCharColumnX) / 2.0 ? Column::text : Column::hex;
        int best = 0;
        double distance = 1e9;
        for (int i = 0; i < kBytesPerRow; ++i) {
            const double centre = column == Column::hex ? hexCellX(i) + _hexWidth / 2 : charCellX(i) + _charWidth / 2;
            if (std::abs(position.x() - centre) < distance) {
                distance = std::abs(position.x() - centre);
                best = i;
            }
        }
        hit = Hit{best, column};
    }
    if (!hit) return std::nullopt;
    // A drag above or below the data keeps its cell index and takes the first or last row.
    if (nearest) row = std::clamp<qint64>(row, 0, rowCount(length) - 1);
    if (row < 0) return std::nullopt;
    qint64 offset = row * kBytesPerRow + hit->index;
    // The last row may be short. With 16 bytes to a row and a length of 20, index 9 of row 1 is
    // offset 25, which a nearest search turns into 19.
    if (offset >= length) {
        if (!nearest) return std::nullopt;
        offset = length - 1;
    }
    return std::make_pair(offset, hit->column);
}

void HexRows::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    const auto &theme = veltraui::theme();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-pixel inset puts the one-pixel border on whole pixels, so antialiasing does not
    // blur its straight sides.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(panel, theme.cardBackground);
    p.setPen(theme.cardBorder);
    p.drawPath(panel);
    // From here on the cell fills cannot spill over the rounded corners.
    p.setClipPath(panel);
    p.setFont(_font);

    const qint64 rows = rowCount(_viewer.data().size());
    const qint64 first = firstRow() + event->rect().top() / kRowHeight;
    // One past the last row touched. bottom() is inclusive, so with rows of 35 a bottom of 34
    // gives 1 and a bottom of 35 gives 2. The limit of rows keeps _paintRow from reading past the
    // data.
    const qint64 last = std::min(rows, firstRow() + (event->rect().bottom() + kRowHeight) / kRowHeight);
    for (qint64 row = first; row < last; ++row) _paintRow(p, row, int(row - firstRow()) * kRowHeight);
}

void HexRows::_paintRow(QPainter &p, qint64 row, int y) {
    const auto &theme = veltraui::theme();
    const QByteArray &bytes = _viewer.data();
    const HexSelection &selection = _viewer.selection();
    const qint64 base = row * kBytesPerRow;
    // Bounds the loops below that read bytes, as the last row can hold fewer than the others.
    const int present = bytesInRow(bytes.size(), row);

    // Selected bytes first, then the hovered one, then the texts over them.
    if (!selection.empty() && selection.start() < base + present && selection.end() > base) {
        const QColor fill = veltraui::withAlpha(theme.accent, theme.dark ? 0.55 : 0.3);
        for (int i = 0; i < present; ++i) {
            if (!selection.contains(base + i)) continue;
            // The fill starts half the spare width left of the text, which is the same area
            // hitTest accepts for the cell.
            _fillCell(p, hexCellX(i) - (kHexCellStep - _hexWidth) / 2, kHexCellStep, y, fill);
            _fillCell(p, charCellX(i) - (kCharCellStep - _charWidth) / 2, kCharCellStep, y, fill);
        }
    }
    std::optional<std::uint8_t> reported;
    if (_hoverRow && *_hoverRow == row) {
        if (const auto hit = hitTest(_hoverX, _hexWidth, _charWidth)) {
            const QColor fill = veltraui::withAlpha(theme.inactive, theme.dark ? 0.14 : 0.09);
            _fillCell(p, hexCellX(hit->index) - (kHexCellStep - _hexWidth) / 2, kHexCellStep, y, fill);
            _fillCell(p, charCellX(hit->index) - (kCharCellStep - _charWidth) / 2, kCharCellStep, y, fill);
            // Stays without a value over the blank end of a short last row, as entryAt finds no
            // byte there.
            reported = entryAt(bytes, row, hit->index);
        }
    }

    const QColor text = theme.textPrimary;
    const double top = y + _textTop;
    p.setPen(text);
    p.drawText(QPointF(kOffsetX, top + _ascent), offsetText(row));
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + base;
    for (int i = 0; i < present; ++i) p.drawStaticText(QPointF(hexCellX(i), top), _hexTexts[data[i]]);

    QColor faint = text;
    faint.setAlpha(120);
    const QColor control = _controlColour(theme.dark);
    for (int i = 0; i < present; ++i) {
        const std::uint8_t b = data[i];
        // Zero bytes are drawn faint and 1 to 31 in the control colour; the rest, 127 included,
        // use the normal text colour.
        p.setPen(b == 0 ? faint : b < 32 ? control : text);
        p.drawStaticText(QPointF(charCellX(i), top), _charTexts[b]);
    }
    // The hovered byte is worked out while its row is painted, so the viewer is told here. It
    // ignores a value it already has, which keeps repeated paints from rewriting its labels.
    if (_hoverRow && *_hoverRow == row) _viewer._hover(reported);
}

void HexRows::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The number of full rows, and with it the range and the page step, depends on the height.
    updateRange();
}

void HexRows::_repaintRow(qint64 row) {
    const qint64 at = row - firstRow();
    // Rows out of view are dropped before the cast, so the difference fits an int.
    if (at < 0 || at > visibleRows()) return;
    update(QRect(0, int(at) * kRowHeight, width(), kRowHeight));
}

void HexRows::_setHover(std::optional<qint64> row, double x) {
    // Within one row a new x still counts, since it may lie over another cell. Without a row x
    // means nothing and is not compared.
    if (row == _hoverRow && (!row || x == _hoverX)) return;
    const std::optional<qint64> before = _hoverRow;
    _hoverRow = row;
    _hoverX = x;
    // The row left behind is repainted to remove its fill. The new row reports its byte when it is
    // painted; with no row there is no such paint, so the viewer is told directly.
    if (before && before != row) _repaintRow(*before);
    if (row) _repaintRow(*row);
    else _viewer._hover(std::nullopt);
}

void HexRows::mouseMoveEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    const qint64 row = firstRow() + qint64(std::floor(at.y() / kRowHeight));
    const bool inside = at.y() >= 0 && at.y() < height() && row < rowCount(_viewer.data().size());
    _setHover(inside ? std::optional<qint64>(row) : std::nullopt, at.x());
    if (!_dragging) return;
    // Dragging past the top or bottom edge scrolls one row per move.
    if (at.y() < 0) scrollTo(firstRow() - 1);
    else if (at.y() >= height()) scrollTo(firstRow() + 1);
    // Comes after the scrolling above, so the byte is looked up against the new first row. The
    // nearest search keeps the drag going across gaps and beyond the data, and moving the caret
    // alone leaves the anchor where the drag began.
    if (const auto byte = byteAt(at, true)) {
        HexSelection s = _viewer.selection();
        if (s.empty()) s = {byte->first, byte->first, byte->second};
        s.caret = byte->first;
        _viewer.setSelection(s);
    }
}

void HexRows::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // With Shift, a press in a gap extends to the closest byte. Without it such a press keeps the
    // selection and starts no drag.
    const auto byte = byteAt(event->position(), extend);
    if (!byte) return;
    HexSelection s = _viewer.selection();
    if (extend && !s.empty()) s.caret = byte->first;
    else s = {byte->first, byte->first, byte->second};
    _viewer.setSelection(s);
    _dragging = true;
}

void HexRows::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void HexRows::leaveEvent(QEvent *event) {
    _setHover(std::nullopt, 0);
    QWidget::leaveEvent(event);
}

void HexRows::wheelEvent(QWheelEvent *event) {
    // A notch (120) is three rows; touchpads send a notch in small parts,
    // which add up until they make a row.
    _wheelRest += event->angleDelta().y();
    // One row is 120 / 3 = 40 units. An angle of 50 gives one row and leaves 10 for the next
    // event. The division rounds towards zero, so upward and downward remainders both carry over
    // correctly. A positive angle scrolls towards the start.
    const int rows = _wheelRest / (120 / kWheelRows);
    _wheelRest -= rows * (120 / kWheelRows);
    if (rows != 0) scrollTo(firstRow() - rows);
    event->accept();
}

// Caret keys become a signed distance that moveCaret applies and clamps, so the cases below need
// not care about the ends of the data.
void HexRows::keyPressEvent(QKeyEvent *event) {
    const qint64 length = _viewer.data().size();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const HexSelection s = _viewer.selection();
    const qint64 caret = s.empty() ? 0 : s.caret;
    const qint64 page = qint64(std::max(1, height() / kRowHeight)) * kBytesPerRow;
    std::optional<qint64> delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = -1; break;
    case Qt::Key_Right: delta = 1; break;
    case Qt::Key_Up: delta = -kBytesPerRow; break;
    case Qt::Key_Down: delta = kBytesPerRow; break;
    case Qt::Key_PageUp: delta = -page; break;
    case Qt::Key_PageDown: delta = page; break;
    // With 16 bytes to a row and the caret at 37, Home moves by -5 to 32 and End by 10 to 47. With
    // Ctrl they go to the first and the last byte.
    case Qt::Key_Home: delta = ctrl ? -caret : -(caret % kBytesPerRow); break;
    case Qt::Key_End:
        delta = ctrl ? length - 1 - caret : (kBytesPerRow - 1 - caret % kBytesPerRow);
        break;
    default: break;
    }
    if (delta) {
        HexSelection moved = moveCaret(s, *delta, extend, length);
        _viewer.setSelection(moved);
        // The selection stays empty when there is no data, and then there is no caret to scroll
        // to.
        if (!moved.empty()) ensureVisible(moved.caret);
        return event->accept();
    }
    if (ctrl && event->key() == Qt::Key_A && length > 0) {
        // The column is kept, as it decides the form in which a later copy is made.
        _viewer.setSelection({0, length - 1, s.column});
        return event->accept();
    }
    if (ctrl && event->key() == Qt::Key_C) {
        _viewer.copySelection();
        return event->accept();
    }
    // Keys not accepted above go on to the parent widgets, which is how Ctrl+G and Escape reach
    // the viewer's own handler.
    QWidget::keyPressEvent(event);
}

void HexRows::contextMenuEvent(QContextMenuEvent *event) {
    // The menu pops up and returns: its entries act through the guarded
    // viewer, which may be gone by the time one is chosen.
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu cannot be freed here and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto &t = i18n::t();
    const bool any = !_viewer.selection().empty();
    QPointer<HexViewer> viewer(&_viewer);
    menu->addAction(t.copyHex, [viewer] { if (viewer) viewer->copySelection(Column::hex); })->setEnabled(any);
    menu->addAction(t.copyText, [viewer] { if (viewer) viewer->copySelection(Column::text); })->setEnabled(any);
    menu->addSeparator();
    // The data is tested again when the entry is chosen, since a reload may have emptied it while
    // the menu was open.
    menu->addAction(t.selectAll, [viewer] {
        if (viewer && !viewer->data().isEmpty()) viewer->setSelection({0, viewer->data().size() - 1, viewer->selection().column});
    })->setEnabled(!_viewer.data().isEmpty());
    menu->addAction(t.goToOffset, [viewer] { if (viewer) viewer->showGoTo(); });
    menu->popup(event->globalPos());
}

}  // namespace hexviewer
