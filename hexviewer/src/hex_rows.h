#pragma once

// HexRows: the painted row list of a HexViewer, one surface 1000 wide with
// the scroll bar in its 13 free pixels at the right. The scroll position is
// counted in rows (the first row shown), so any length fits an int bar and
// placing a row costs nothing: every row is 35 high.
//
// Painting draws only the rows in view from 513 texts prepared once per
// font (256 hexadecimal pairs, 256 characters, the blank), so one frame
// costs the same at offset 0 and at 63 MiB.

#include "hexviewer/hex_layout.h"

#include <QStaticText>
#include <QWidget>

#include <array>
#include <optional>

class QScrollBar;

namespace hexviewer {

class HexViewer;

class HexRows : public QWidget {
    Q_OBJECT
public:
    HexRows(HexViewer &viewer, QScrollBar *scroll, QWidget *parent = nullptr);

    qint64 firstRow() const;
    int visibleRows() const;  // rows that fit, the last one possibly cut
    void scrollTo(qint64 row);
    void ensureVisible(qint64 offset);
    // The range of the bar after the data or the height changed.
    void updateRange();

    // The byte a pointer position names, or none (the offset column, the
    // gaps, past the data). With `nearest`, a position in a gap or past the
    // end answers the closest byte, as a drag needs.
    std::optional<std::pair<qint64, Column>> byteAt(QPointF position, bool nearest = false) const;

    std::optional<qint64> hoveredRow() const { return _hoverRow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _prepareTexts();
    void _paintRow(QPainter &p, qint64 row, int y);
    void _setHover(std::optional<qint64> row, double x);
    void _repaintRow(qint64 row);

    HexViewer &_viewer;
    QScrollBar *_scroll;
    QFont _font;
    std::array<QStaticText, 256> _hexTexts;
    std::array<QStaticText, 256> _charTexts;
    double _hexWidth = 18;
    double _charWidth = 9;
    double _textTop = 8;
    double _ascent = 14;
    std::optional<qint64> _hoverRow;
    double _hoverX = 0;
    bool _dragging = false;
    int _wheelRest = 0;  // wheel angle not yet turned into rows
};

}  // namespace hexviewer
