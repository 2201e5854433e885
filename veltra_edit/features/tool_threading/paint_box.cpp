/*
 * Shows a replaceable painter's drawing, either painted directly or through a pixmap that is kept
 * between paint events.
 */
#include "veltra_edit/features/tool_threading/paint_box.h"

namespace veltra_edit {

PaintBox::PaintBox(std::unique_ptr<CalculatorPainter> painter, bool cached, QWidget *parent)
    : QWidget(parent), _painter(std::move(painter)), _cached(cached) {}

void PaintBox::setPainter(std::unique_ptr<CalculatorPainter> painter) {
    // The old painter is needed for the comparison, so this has to come before the move.
    _lastRepainted = !_painter || (painter && painter->shouldRepaint(*_painter));
    _painter = std::move(painter);
    if (_lastRepainted) {
        _raster = {};
        update();
    }
}

void PaintBox::paintEvent(QPaintEvent *) {
    if (!_painter) return;
    QPainter p(this);
    if (!_cached) {
        _painter->paint(p, size());
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Sizes are compared in device pixels: a 200 by 100 widget at ratio 1.5 needs a 300 by 150
    // raster.
    if (_raster.isNull() || _raster.size() != size() * dpr) {
        _raster = QPixmap(size() * dpr);
        _raster.setDevicePixelRatio(dpr);
        _raster.fill(Qt::transparent);
        // This painter ends with the block, before the raster is drawn.
        QPainter r(&_raster);
        _painter->paint(r, size());
    }
    p.drawPixmap(0, 0, _raster);
}

}  // namespace veltra_edit
