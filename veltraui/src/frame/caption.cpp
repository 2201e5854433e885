/*
 * Paints and drives the window's caption: the minimise, maximise and close cells, single caption
 * buttons with an optional label, a decorative background and an area that drags the window.
 * Clicks follow one pattern: the press is remembered, and the release acts if it lands on the same
 * target. Window state is read afresh when painting, so a state change merely has to trigger a
 * repaint.
 */
#include "veltraui/src/frame/caption.h"

#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

namespace veltraui {

namespace {
QPen _glyphPen(const QColor &c) { return QPen(c, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
}  // namespace

// As in the other glyph painters, o is the top-left corner of the glyph's box, and save and
// restore hand the painter back with its pen, brush and hints unchanged.
void IconChromeMinimizePainter(QPainter &p, QPointF o, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(o.x() + 3, o.y() + 7, 10, 1), 0.5, 0.5);
    p.restore();
}

void IconChromeMaximizePainter(QPainter &p, QPointF o, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_glyphPen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() + 3.5, o.y() + 3.5, 9, 9), 1.0, 1.0);
    p.restore();
}

void IconChromeUnmaximizePainter(QPainter &p, QPointF o, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_glyphPen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() + 3.5, o.y() + 5.5, 7, 7), 1.0, 1.0);
    // The rear window shows just its top and right edges, joined by a rounded corner; the front
    // square covers the rest.
    QPainterPath back;
    back.moveTo(o.x() + 5.5, o.y() + 3.5);
    back.lineTo(o.x() + 11.5, o.y() + 3.5);
    back.quadTo(o.x() + 12.5, o.y() + 3.5, o.x() + 12.5, o.y() + 4.5);
    back.lineTo(o.x() + 12.5, o.y() + 10.5);
    p.drawPath(back);
    p.restore();
}

void IconChromeClosePainter(QPainter &p, QPointF o, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_glyphPen(c));
    p.drawLine(QPointF(o.x() + 3.5, o.y() + 3.5), QPointF(o.x() + 12.5, o.y() + 12.5));
    p.drawLine(QPointF(o.x() + 12.5, o.y() + 3.5), QPointF(o.x() + 3.5, o.y() + 12.5));
    p.restore();
}

void BackgroundPainter(QPainter &p, QSizeF size) {
    const qreal W = size.width(), H = size.height();
    // The horizontal shift of the slanted edges between top and bottom, about 57 px for a height
    // of 100. The polygon, the lines and the band share it and so run parallel.
    const qreal d = std::tan(0.52) * H;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF01152F));
    p.drawPolygon(QPolygonF{{0, 0}, {W / 2, 0}, {W / 2 + d, H}, {0, H}});
    p.setPen(QPen(QColor(0, 0, 0), 0));
    for (int i = 0; i < 40; ++i) {
        // Lines lie 12 px apart, from 24 px left of the middle to 492 px for the last.
        const qreal x = W / 2 - 12 * (i + 2);
        p.drawLine(QPointF(x, 1), QPointF(x + d, H - 1));
    }
    QLinearGradient g(QPointF(0, 0), QPointF(W, H));
    g.setColorAt(0, QColor::fromRgba(0xCC3B89C9));
    g.setColorAt(1, QColor::fromRgba(0xCC3CA5C4));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Drawn last and with a partly transparent gradient, so the dark area and its lines show
    // through the 400 px wide band.
    p.drawPolygon(QPolygonF{{W / 2 - 200, 0}, {W / 2 + 200, 0}, {W / 2 + 200 + d, H}, {W / 2 - 200 + d, H}});
    p.restore();
}

void toggleMaximized(QWidget *w) {
    if (!w) return;
    if (w->isMaximized()) {
        w->showNormal();
    } else {
        w->showMaximized();
    }
}

// ---- VeltraWindowCaptionButton ---------------------------------------------

VeltraWindowCaptionButton::VeltraWindowCaptionButton(char16_t icon, std::optional<QString> label,
                                                     std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), _icon(icon), _label(std::move(label)), _onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_Hover);
    setFont(ThemeManager::uiFont(9.5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMinimumSize(46, 32);
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize VeltraWindowCaptionButton::sizeHint() const {
    int w = 16 + 30;
    // A label 60 px wide gives 16 + 8 + 60 + 24 = 108; short labels do not go below the 46 px of
    // an icon-only button.
    if (_label) w = std::max(46, 16 + 8 + QFontMetrics(font()).horizontalAdvance(*_label) + 24);
    return {w, 40};
}

QColor VeltraWindowCaptionButton::backgroundColour() const {
    const bool dark = theme().dark;
    const QColor base = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    if (_hovered) return withAlpha(base, dark ? 0.0605 : 0.0373);
    if (_pressed) return withAlpha(base, dark ? 0.0419 : 0.0241);
    return Qt::transparent;
}

void VeltraWindowCaptionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColour());
    const QColor fg = theme().textPrimary;
    const QPixmap pm = glyphPixmap(_icon, fg, 16);
    if (!_label) {
        p.drawPixmap(QPointF((width() - 16) / 2.0, (height() - 16) / 2.0), pm);
        return;
    }
    const int textW = QFontMetrics(font()).horizontalAdvance(*_label);
    // Centres icon, gap and text as one block: with a width of 108 and a text of 60 the icon
    // starts at 12 and the text at 36.
    const qreal left = (width() - (16 + 8 + textW)) / 2.0;
    p.drawPixmap(QPointF(left, (height() - 16) / 2.0), pm);
    p.setPen(fg);
    p.drawText(QRectF(left + 24, 0, textW + 2, height()), Qt::AlignVCenter, *_label);
}

void VeltraWindowCaptionButton::enterEvent(QEnterEvent *) { _hovered = true, update(); }
void VeltraWindowCaptionButton::leaveEvent(QEvent *) { _hovered = false, update(); }
void VeltraWindowCaptionButton::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) _pressed = true, update();
}
void VeltraWindowCaptionButton::mouseReleaseEvent(QMouseEvent *e) {
    const bool tap = _pressed && rect().contains(e->position().toPoint());
    _pressed = false;
    update();
    if (tap && _onPressed) {
        // The callback may destroy this button or replace _onPressed, so a copy is called, after
        // the pressed state has been reset.
        auto cb = _onPressed;
        cb();
    }
}

// ---- VeltraWindowCaption -----------------------------------------------------

VeltraWindowCaption::VeltraWindowCaption(QWidget *parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFixedWidth(46 * 3);
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// The filter is installed on showing, when the widget sits in its final window; in the constructor
// window() could still be the caption itself. Removing it first keeps a repeated show from
// registering twice.
void VeltraWindowCaption::showEvent(QShowEvent *) {
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
}

bool VeltraWindowCaption::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) update();  // maximise/un-maximise events
    // The event is only observed, so it must travel on to the window.
    return false;
}

// Gives the cell 0 to 2, or -1 outside. The fixed width of 138 bounds the index: x = 100 gives 2,
// as does the last pixel, 137.
int VeltraWindowCaption::_hit(QPoint p) const { return rect().contains(p) ? p.x() / 46 : -1; }

void VeltraWindowCaption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor fg = theme().textPrimary;
    const QColor hoverBase = theme().dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const QRect r(i * 46, 0, 46, height());
        if (i == _hover || i == _press) {
            if (i == 2) {
                p.fillRect(r, i == _press ? QColor(0xC4, 0x2B, 0x1C, 230) : QColor(0xC4, 0x2B, 0x1C));
            } else {
                p.fillRect(r, withAlpha(hoverBase, i == _press ? 0.04 : 0.06));
            }
        }
        // QRect::center is a whole pixel: the first cell gives 22, so its glyph box starts at
        // 14.5.
        const QPointF o(r.center().x() - 7.5, r.center().y() - 7.5);
        const QColor c = (i == 2 && (i == _hover || i == _press)) ? QColor(255, 255, 255) : fg;
        if (i == 0) IconChromeMinimizePainter(p, o, c);
        if (i == 1) (window()->isMaximized() ? IconChromeUnmaximizePainter : IconChromeMaximizePainter)(p, o, c);
        if (i == 2) IconChromeClosePainter(p, o, c);
    }
}

void VeltraWindowCaption::mouseMoveEvent(QMouseEvent *e) {
    const int h = _hit(e->position().toPoint());
    if (h != _hover) _hover = h, update();
}
void VeltraWindowCaption::leaveEvent(QEvent *) { _hover = -1, update(); }
void VeltraWindowCaption::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) _press = _hit(e->position().toPoint()), update();
}
// Sliding off the pressed cell before letting go cancels the click. The press is cleared before
// acting, since the action may hide or close the window.
void VeltraWindowCaption::mouseReleaseEvent(QMouseEvent *e) {
    const int pressed = _press;
    _press = -1;
    update();
    if (pressed < 0 || pressed != _hit(e->position().toPoint())) return;
    QWidget *w = window();
    if (pressed == 0) {
        if (w->isMinimized()) w->showNormal(); else w->showMinimized();
    } else if (pressed == 1) {
        toggleMaximized(w);
    } else {
        w->close();  // a close request: the application's handler decides
    }
}

// ---- DragToMoveArea --------------------------------------------------------

void DragToMoveArea::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) _pressAt = e->position().toPoint();
    QWidget::mousePressEvent(e);
}

void DragToMoveArea::mouseMoveEvent(QMouseEvent *e) {
    if (_pressAt && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - *_pressAt).manhattanLength() > 3) {
        // Cleared first, so that one press starts at most one move; from then on the window system
        // does the dragging.
        _pressAt.reset();
        if (QWindow *wh = window()->windowHandle()) wh->startSystemMove();
    }
}

void DragToMoveArea::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) toggleMaximized(window());
}

}  // namespace veltraui
