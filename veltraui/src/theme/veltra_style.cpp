/*
 * Paints the kit's controls over Qt's Fusion style, asking theme() for the colours anew at each
 * paint. The three draw functions pick out the elements the kit draws itself and return; the rest
 * goes on to QProxyStyle. Buttons, text fields and drop-downs share the shape of
 * _roundedControl(), and buttons and drop-downs the state colours of _buttonColours(). A focus
 * ring comes last, over the finished element, and only for a focus the keyboard moved. Pop-up
 * lists differ: polish() stores theme colours in their palette, so they must be polished again
 * when the theme changes.
 */
#include "veltraui/src/theme/veltra_style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace veltraui {

namespace {

// Without a widget or the property the result is empty, which _buttonColours() treats as a
// standard button.
QString _kind(const QWidget *w) {
    return w ? w->property("veltraKind").toString() : QString();
}

// Stacks three filled shapes instead of drawing outlines: bottom, then border one pixel shorter,
// then the fill one pixel further in. For a control 32 high, bottom ends at 31.5 and the other two
// at 30.5, so its colour is left alone as a one-pixel line under the control. A translucent fill
// lets the lower layers show through.
void _roundedControl(QPainter *p, QRectF r, const QColor &fill, const QColor &border, const QColor &bottom,
                     qreal radius = 4) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    r = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(Qt::NoPen);
    p->setBrush(bottom);
    p->drawRoundedRect(r, radius, radius);
    p->setBrush(border);
    p->drawRoundedRect(r.adjusted(0, 0, 0, -1), radius, radius);
    p->setBrush(fill);
    p->drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p->restore();
}

struct _ButtonColours {
    QColor fill, border, bottom, text;
};

// Chooses the colours for panel and label alike, so both must ask with the same kind and state to
// match. A checked button (State_On) counts as pressed. A kind other than the three named ones
// gets the standard look.
_ButtonColours _buttonColours(const QString &kind, const QStyle::State &s) {
    const Theme &t = theme();
    const bool enabled = s & QStyle::State_Enabled;
    const bool pressed = s & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = s & QStyle::State_MouseOver;
    if (kind == QLatin1String("filled") || kind == QLatin1String("danger") || kind == QLatin1String("success")) {
        QColor normal = t.dark ? t.shades.lighter : t.shades.dark;
        QColor hover = withAlpha(normal, 0.9), press = withAlpha(normal, 0.8);
        if (kind == QLatin1String("danger")) {
            normal = t.dangerNormal, hover = t.dangerHover, press = t.dangerPressed;
        } else if (kind == QLatin1String("success")) {
            normal = t.successNormal, hover = t.successHover, press = t.successPressed;
        }
        // Disabled comes before pressed, and pressed before hovered.
        QColor fill = !enabled ? t.accentDisabled : pressed ? press : hovered ? hover : normal;
        QColor text = pressed ? t.textOnAccentSecondary
                      : (!enabled && !hovered) ? t.textOnAccentDisabled
                                               : t.textOnAccentPrimary;
        QColor edge = enabled ? withAlpha(QColor(0, 0, 0), t.dark ? 0.14 : 0.4) : Qt::transparent;
        // When pressed, the bottom layer takes the fill's colour: the dark lower edge goes and the
        // button looks pushed in.
        return {fill, withAlpha(QColor(255, 255, 255), 0.08), pressed ? fill : edge, text};
    }
    QColor fill = !enabled ? withAlpha(t.controlFill, 0.6) : pressed ? t.controlFillPressed
                  : hovered ? t.controlFillHover
                            : t.controlFill;
    QColor text = !enabled ? t.textDisabled : pressed ? t.textSecondary : t.textPrimary;
    return {fill, t.controlBorder, pressed ? t.controlBorder : t.controlBorderBottom, text};
}

}  // namespace

// Qt sets this attribute on the window when the Tab key moves the focus, which is what separates
// keyboard focus from a click. A null widget answers false.
bool showsFocusRing(const QWidget *widget) {
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool showsFocusRing(const QStyleOption &option) {
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

// Two rings inside the rectangle, one dark and one light, so that they stand out on light and dark
// surfaces alike. The outer 2-pixel pen runs 1 pixel in and covers 0 to 2; the inner 1-pixel pen
// runs at 2.5 and covers 2 to 3, so they touch without overlapping. The inner radius is kept from
// going negative: 4 becomes 2, and 1 becomes 0.
void drawFocusRing(QPainter *p, const QRectF &rect, qreal radius) {
    const Theme &t = theme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    const QColor outer = t.dark ? QColor(255, 255, 255) : QColor::fromRgba(0xE4000000);
    const QColor inner = t.dark ? QColor::fromRgba(0xB3000000) : QColor::fromRgba(0xB3FFFFFF);
    p->setPen(QPen(outer, 2));
    p->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p->setPen(QPen(inner, 1));
    p->drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), std::max<qreal>(radius - 2, 0), std::max<qreal>(radius - 2, 0));
    p->restore();
}

VeltraStyle::VeltraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QPalette VeltraStyle::paletteFor(const Theme &t) {
    QPalette p;
    p.setColor(QPalette::Window, t.backgroundTertiary);
    p.setColor(QPalette::WindowText, t.textPrimary);
    p.setColor(QPalette::Base, t.controlFill);
    p.setColor(QPalette::AlternateBase, t.backgroundQuarternary);
    p.setColor(QPalette::Text, t.textPrimary);
    p.setColor(QPalette::PlaceholderText, t.textSecondary);
    p.setColor(QPalette::Button, t.controlFill);
    p.setColor(QPalette::ButtonText, t.textPrimary);
    p.setColor(QPalette::BrightText, t.dangerNormal);
    p.setColor(QPalette::Highlight, t.dark ? t.shades.lighter : t.accent);
    p.setColor(QPalette::HighlightedText, t.textOnAccentPrimary);
    p.setColor(QPalette::ToolTipBase, t.dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF9, 0xF9, 0xF9));
    p.setColor(QPalette::ToolTipText, t.textPrimary);
    p.setColor(QPalette::Link, t.dark ? t.shades.lighter : t.shades.dark);
    p.setColor(QPalette::Mid, t.divider);
    p.setColor(QPalette::Light, t.controlFillHover);
    p.setColor(QPalette::Dark, t.controlBorderBottom);
    // Calling setColor() without a group writes all groups at once, so the disabled colours have
    // to come after the general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, t.textDisabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, withAlpha(t.controlFill, 0.5));
    return p;
}

namespace {

// The list a drop-down opens: a view in the combo box's pop-up container.
bool _inComboPopup(const QWidget *widget) {
    // Climbs the parents and finds Qt's private container by its class name. The container is a
    // window itself, so its test must come before the stop at the first window. Null gives false.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->inherits("QComboBoxPrivateContainer")) return true;
        if (w->isWindow()) return false;
    }
    return false;
}

}  // namespace

void VeltraStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget) ||
        qobject_cast<QLineEdit *>(widget)) {
        // With hover on, Qt repaints the widget as the pointer enters and leaves; without it the
        // State_MouseOver colours could appear late or stay behind.
        widget->setAttribute(Qt::WA_Hover);
    }
    // A drop-down's list as the kit's menus look: entries that show the
    // pointer, on the flyout's background.
    if (widget->inherits("QComboBoxPrivateContainer")) {
        widget->setAttribute(Qt::WA_Hover);
        // The colours set here are stored in the widget and do not follow theme();
        // ThemeManager::_apply() polishes these containers again for that reason.
        QPalette p = widget->palette();
        const Theme &t = theme();
        const QColor flyout = t.dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF9, 0xF9, 0xF9);
        p.setColor(QPalette::Window, flyout);
        p.setColor(QPalette::Base, flyout);
        widget->setPalette(p);
    }
    // The view must already sit in its container when it is polished, or the check fails. The
    // pointer moves over the viewport, a widget of its own, so hover is set there too.
    if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && _inComboPopup(view)) {
        view->setAttribute(Qt::WA_Hover);
        view->viewport()->setAttribute(Qt::WA_Hover);
        view->setMouseTracking(true);
    }
}

// A case that returns has finished with the element; one that breaks leaves it to the base style.
void VeltraStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const {
    const Theme &t = theme();
    switch (element) {
    case PE_PanelButtonCommand: {
        auto c = _buttonColours(_kind(widget), option->state);
        _roundedControl(painter, option->rect, c.fill, c.border, c.bottom);
        if (showsFocusRing(*option)) drawFocusRing(painter, option->rect, 4);
        return;
    }
    case PE_PanelLineEdit: {
        // The drop-down's own frame is painted by CC_ComboBox; a panel for the line edit inside
        // would cover it.
        if (widget && qobject_cast<const QComboBox *>(widget->parentWidget())) return;
        const bool focus = option->state & State_HasFocus;
        const bool enabled = option->state & State_Enabled;
        const bool hovered = option->state & State_MouseOver;
        QColor fill = !enabled ? withAlpha(t.controlFill, 0.5)
                      : focus ? (t.dark ? QColor(0x1F, 0x1F, 0x1F) : QColor(255, 255, 255))
                      : hovered ? t.controlFillHover
                                : t.controlFill;
        _roundedControl(painter, option->rect, fill, t.controlBorder, t.controlBorderBottom);
        // An accent line along the lower edge, whatever moved the focus. The clip cuts its ends to
        // the rounded corners, and restore() lifts the clip again. In a field 32 high it covers
        // 29.5 to 31.5.
        if (focus) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath clip;
            clip.addRoundedRect(r, 4, 4);
            painter->setClipPath(clip);
            painter->fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2),
                              t.dark ? t.shades.lighter : t.shades.dark);
            painter->restore();
        }
        if (showsFocusRing(*option)) drawFocusRing(painter, option->rect, 4);
        return;
    }
    // The border is part of PE_PanelLineEdit; passing this on would lay Fusion's frame over it.
    case PE_FrameLineEdit:
        return;
    case PE_FrameFocusRect:
        // Check boxes, radio buttons, tool buttons, push buttons and the
        // current entry of lists ask for it; only a focus the keyboard moved
        // shows. List entries draw theirs around the whole entry
        // (CE_ItemViewItem). A push button draws it with its panel
        // (CE_PushButtonBevel when flat); one a style sheet styles has its
        // panel drawn by the style-sheet style, which asks for this instead:
        // the same ring around the whole button.
        if (!(option->state & State_KeyboardFocusChange) || qobject_cast<const QAbstractItemView *>(widget)) return;
        if (auto *b = qobject_cast<const QPushButton *>(widget)) {
            drawFocusRing(painter, b->rect(), 4);
            return;
        }
        drawFocusRing(painter, option->rect, 3);
        return;
    case PE_PanelTipLabel: {
        _roundedControl(painter, option->rect, option->palette.toolTipBase().color(), t.controlBorder,
                        t.controlBorder);
        return;
    }
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = option->state & State_On;
        const QColor accent = t.dark ? t.shades.lighter : t.shades.dark;
        painter->setPen(on ? Qt::NoPen : QPen(t.textSecondary, 1));
        painter->setBrush(on ? accent : t.controlFill);
        painter->drawRoundedRect(r, 3, 3);
        if (on) {
            painter->setPen(QPen(t.textOnAccentPrimary, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick is set in fractions of the box so that it scales. In the 18-pixel indicator
            // r runs from 0.5 to 17.5, and the points are about (4.8, 9), (7.8, 12.4) and (13.8,
            // 5.6).
            QPolygonF tick{{r.left() + r.width() * 0.25, r.center().y()},
                           {r.left() + r.width() * 0.43, r.bottom() - r.height() * 0.3},
                           {r.right() - r.width() * 0.22, r.top() + r.height() * 0.3}};
            painter->drawPolyline(tick);
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void VeltraStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const {
    if (element == CE_PushButtonLabel) {
        if (auto *b = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The option is const, so a copy carries the text colour that fits the panel's state.
            // With focus removed, the base has no focus to show with the label.
            QStyleOptionButton copy(*b);
            auto c = _buttonColours(_kind(widget), b->state);
            copy.palette.setColor(QPalette::ButtonText, c.text);
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    if (element == CE_PushButtonBevel) {
        // A flat button draws no panel (unless pressed), so not the ring
        // that comes with it either.
        QProxyStyle::drawControl(element, option, painter, widget);
        // A pressed or checked flat button does get its panel, ring included; the state test
        // avoids a second one.
        if (auto *b = qstyleoption_cast<const QStyleOptionButton *>(option);
            b && (b->features & QStyleOptionButton::Flat) && !(b->state & (State_Sunken | State_On)) &&
            showsFocusRing(*b))
            drawFocusRing(painter, b->rect, 4);
        return;
    }
    if (element == CE_ItemViewItem && _inComboPopup(widget)) {
        if (auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
            const Theme &t = theme();
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(item->rect).adjusted(4, 2, -4, -2);
            const bool selected = item->state & State_Selected;
            const bool hovered = item->state & State_MouseOver;
            if (selected || hovered) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(t.dark ? QColor(255, 255, 255, hovered ? 21 : 15) : QColor(0, 0, 0, hovered ? 15 : 9));
                painter->drawRoundedRect(r, 4, 4);
            }
            if (selected) {
                // The entry the box shows: the accent's pill at the left.
                painter->setBrush(t.dark ? t.shades.lighter : t.accent);
                // Three wide, sixteen high and centred: 8 to 24 in a row 32 high. The pen is still
                // off from the block above, which runs for a selected entry too.
                painter->drawRoundedRect(QRectF(r.left(), r.center().y() - 8, 3, 16), 1.5, 1.5);
            }
            painter->setPen((item->state & State_Enabled) ? t.textPrimary : t.textDisabled);
            painter->setFont(item->font);
            // Twelve pixels on the left clear the pill. A row 200 wide leaves 192 for the
            // highlight and 172 for the text, which starts at 16; longer text ends in an ellipsis.
            const QRectF text = r.adjusted(12, 0, -8, 0);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                              item->fontMetrics.elidedText(item->text, Qt::ElideRight, int(text.width())));
            painter->restore();
            if (showsFocusRing(*option)) drawFocusRing(painter, option->rect, 3);
            return;
        }
    }
    if (element == CE_ItemViewItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (showsFocusRing(*option)) drawFocusRing(painter, option->rect, 3);
        return;
    }
    // Nothing is drawn for these parts, so no arrows or track appear beside the slider.
    if (element == CE_ScrollBarAddLine || element == CE_ScrollBarSubLine || element == CE_ScrollBarAddPage ||
        element == CE_ScrollBarSubPage) {
        return;
    }
    if (element == CE_ScrollBarSlider) {
        const Theme &t = theme();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF r = option->rect;
        const bool horizontal = option->state & State_Horizontal;
        // State_Sunken keeps the slider thick while it is dragged, even when the pointer leaves
        // the bar.
        const bool hovered = option->state & (State_MouseOver | State_Sunken);
        const qreal thick = hovered ? 6 : 3;
        if (horizontal) {
            r = QRectF(r.left() + 2, r.center().y() - thick / 2, r.width() - 4, thick);
        } else {
            // Centred across the bar: at 12 wide, the thick slider covers 3 to 9 and the thin one
            // 4.5 to 7.5.
            r = QRectF(r.center().x() - thick / 2, r.top() + 2, thick, r.height() - 4);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(t.textSecondary, hovered ? 0.9 : 0.6));
        painter->drawRoundedRect(r, thick / 2, thick / 2);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void VeltraStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     QPainter *painter, const QWidget *widget) const {
    const Theme &t = theme();
    if (control == CC_ComboBox) {
        if (auto *cb = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            // The empty kind selects the standard colours. Sunken is masked, so holding the mouse
            // down on the box does not give the pressed look; State_On still does.
            auto c = _buttonColours(QString(), cb->state & ~State_Sunken);
            _roundedControl(painter, cb->rect, c.fill, c.border, c.bottom);
            // Chevron at the right.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(cb->state & State_Enabled ? t.textSecondary : t.textDisabled, 1.2,
                                 Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF m(cb->rect.right() - 16, cb->rect.center().y() + 1);
            painter->drawPolyline(QPolygonF{{m.x() - 4, m.y() - 2}, {m.x(), m.y() + 2}, {m.x() + 4, m.y() - 2}});
            painter->restore();
            if (showsFocusRing(*cb)) drawFocusRing(painter, cb->rect, 4);
            return;
        }
    }
    if (control == CC_ScrollBar) {
        if (auto *sb = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            painter->fillRect(sb->rect, Qt::transparent);
            QStyleOptionSlider copy(*sb);
            // The option describes the whole bar, so the copy gets the slider's rectangle. It
            // keeps State_Horizontal, by which CE_ScrollBarSlider tells the direction, and loses
            // Sunken unless the slider is the active part.
            copy.rect = subControlRect(control, sb, SC_ScrollBarSlider, widget);
            if (!(sb->activeSubControls & SC_ScrollBarSlider)) copy.state &= ~State_Sunken;
            if (sb->state & State_MouseOver) copy.state |= State_MouseOver;
            drawControl(CE_ScrollBarSlider, &copy, painter, widget);
            return;
        }
    }
    if (control == CC_SpinBox) {
        if (auto *sp = qstyleoption_cast<const QStyleOptionSpinBox *>(option)) {
            // Rectangle and state are enough to make the spin box look like a text field, accent
            // line and ring included.
            QStyleOption frame(*sp);
            drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            for (auto sub : {SC_SpinBoxUp, SC_SpinBoxDown}) {
                QRectF r = subControlRect(control, sp, sub, widget);
                // At the end of the range the step is not enabled: the arrow takes the disabled
                // colour and gets no hover background.
                const bool enabled = sp->stepEnabled & (sub == SC_SpinBoxUp ? QAbstractSpinBox::StepUpEnabled
                                                                            : QAbstractSpinBox::StepDownEnabled);
                if ((sp->activeSubControls & sub) && enabled) {
                    painter->setPen(Qt::NoPen);
                    painter->setBrush(t.subtleHover);
                    painter->drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
                }
                painter->setPen(QPen(enabled ? t.textSecondary : t.textDisabled, 1.2, Qt::SolidLine, Qt::RoundCap,
                                     Qt::RoundJoin));
                const QPointF m = r.center();
                // Since y grows downwards, a negative d lifts the middle point: for the up arrow
                // the ends lie at +1.5 and the middle at -1.5.
                const qreal d = sub == SC_SpinBoxUp ? -1.5 : 1.5;
                painter->drawPolyline(QPolygonF{{m.x() - 3.5, m.y() - d}, {m.x(), m.y() + d}, {m.x() + 3.5, m.y() - d}});
            }
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// The scroll bar's 12 pixels leave 3 on each side of the 6-pixel hovered slider. A shift of 0
// keeps a button's label in place while it is pressed.
int VeltraStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return 12;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize VeltraStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                    const QWidget *widget) const {
    // The base size comes first and the heights and button width below are only minimums, so long
    // texts and large fonts still fit: for a push button 60 by 24 becomes 80 by 32, while 120 by
    // 40 stays.
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_PushButton) {
        s.setHeight(std::max(s.height(), 32));
        s.setWidth(std::max(s.width(), 80));
    } else if (type == CT_LineEdit || type == CT_ComboBox || type == CT_SpinBox) {
        s.setHeight(std::max(s.height(), 32));
    } else if (type == CT_ItemViewItem && _inComboPopup(widget)) {
        // The rows of the kit's menus, room for the pill and the padding.
        s.setHeight(std::max(s.height(), 32));
        s.setWidth(s.width() + 24);
    }
    return s;
}

int VeltraStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const {
    // With 0 the list opens as a plain item view, not as a menu laid over the box, so its entries
    // arrive at CE_ItemViewItem.
    if (hint == SH_ComboBox_Popup) return 0;
    // Scroll bars keep their own space and do not fade out when unused.
    if (hint == SH_ScrollBar_Transient) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace veltraui
