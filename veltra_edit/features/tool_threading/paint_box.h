#pragma once

// The host of the calculators' drawings: a widget that hands its area to a
// painter object, as the calculators' figures are specified (a painter with
// paint and shouldRepaint, made anew at every rebuild of the screen).
// Drawings marked complex and unchanging are kept as a raster at the
// screen's device-pixel ratio and redrawn only for a new size or a painter
// that asks for it, so they stay crisp and cheap.

#include <QPainter>
#include <QWidget>

#include <memory>

namespace veltra_edit {

class CalculatorPainter {
public:
    virtual ~CalculatorPainter() = default;
    // Draws into the area from (0, 0) to `size`, leaving the painter's state
    // as it found it.
    virtual void paint(QPainter &painter, const QSizeF &size) const = 0;
    // Whether replacing `old` by this painter must redraw the area.
    virtual bool shouldRepaint(const CalculatorPainter &old) const = 0;
};

class PaintBox : public QWidget {
    Q_OBJECT
public:
    // `cached`: the drawing is complex and does not change (a raster is kept).
    explicit PaintBox(std::unique_ptr<CalculatorPainter> painter, bool cached = false, QWidget *parent = nullptr);

    const CalculatorPainter *painter() const { return _painter.get(); }
    // Takes the new painter; repaints when it says so.
    void setPainter(std::unique_ptr<CalculatorPainter> painter);
    // Whether the last setPainter asked for a repaint (for tests).
    bool lastSetRepainted() const { return _lastRepainted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<CalculatorPainter> _painter;
    bool _cached;
    bool _lastRepainted = false;
    QPixmap _raster;
};

}  // namespace veltra_edit
