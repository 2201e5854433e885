#pragma once

#include "veltraui/theme/theme.h"

#include <QPalette>
#include <QProxyStyle>

class QPainter;

namespace veltraui {

// Whether `widget` shows the keyboard focus ring: it has the focus and its
// window's last focus move came from the keyboard (Tab, a shortcut). A click
// shows no ring, as in Fluent.
bool showsFocusRing(const QWidget *widget);
// True for a style option of a control that shows the ring (the state
// carries both the focus and the keyboard focus change).
bool showsFocusRing(const QStyleOption &option);
// The Fluent focus visual around `rect`: a 2-px outer stroke in the text
// colour of the theme over a 1-px inner stroke in the opposite colour, so it
// shows on any fill. Drawn inside `rect`, which callers pass as the
// control's outline.
void drawFocusRing(QPainter *painter, const QRectF &rect, qreal radius);

// The kit's Fluent-like look over Fusion: rounded controls with a subtle
// border and a darker bottom edge, accent-filled buttons, a focus underline
// for text boxes, thin rounded scroll bars, the Fluent focus ring on every
// control that the keyboard focus reached. A push button chooses its kind
// through the dynamic property "veltraKind" ("filled", "danger", "success";
// anything else is the standard button).
class VeltraStyle : public QProxyStyle {
    Q_OBJECT
public:
    VeltraStyle();

    static QPalette paletteFor(const Theme &theme);

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

}  // namespace veltraui
