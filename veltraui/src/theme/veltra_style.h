#pragma once

#include "veltraui/src/theme/theme.h"

#include <QPalette>
#include <QProxyStyle>

namespace veltraui {

// The kit's Fluent-like look over Fusion: rounded controls with a subtle
// border and a darker bottom edge, accent-filled buttons, a focus underline
// for text boxes, thin rounded scroll bars. A push button chooses its kind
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
