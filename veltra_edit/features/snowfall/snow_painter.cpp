#include "veltra_edit/features/snowfall/snow_painter.h"

#include <QLinearGradient>
#include <QPainter>

void SnowPainter::paint(QPainter &painter) const {
    // One fill for the whole area: a gradient across a 30 x 30 square centred
    // on the origin, mirrored beyond it, which lays diagonal bands of lighter
    // and darker snow over the area.
    QColor faded = snowColor;
    faded.setAlphaF(0.6f);
    QLinearGradient gradient(QPointF(-15, -15), QPointF(15, 15));
    gradient.setColorAt(0, snowColor);
    gradient.setColorAt(1, faded);
    gradient.setSpread(QGradient::ReflectSpread);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    for (const SnowBall &ball : snowBalls) {
        painter.drawEllipse(QPointF(ball.x, ball.y), ball.radius, ball.radius);
    }
    painter.restore();
}
