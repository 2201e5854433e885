/*
 * Shows the editor's context menu: a popup placed inside its parent, tiles that run callbacks, and
 * sub-menus that open and close on hover timers. The controller holds the visible flag and calls a
 * redraw callback when asked to show or hide. The popup watches mouse presses across the
 * application and tells the controller to hide when one falls outside. Sub-menus are children of
 * the window, not of the popup, so a shared list of flyouts with group ids lets a press inside one
 * count as inside the menu.
 */
#include "code_editor/menu/context_menu.h"

#include "code_editor/src/menu/editor_icons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace code_editor {

// ---- VeltraContextMenuController

void VeltraContextMenuController::show()
{
    // Redraws even when already visible, unlike hide, so a second show is still passed on to
    // redraw_.
    visible_ = true;
    if (redraw_)
        redraw_();
}

void VeltraContextMenuController::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    if (redraw_)
        redraw_();
}

// ---- MenuPalette

QColor MenuPalette::surface() const { return dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF9, 0xF9, 0xF9); }
QColor MenuPalette::text() const { return dark ? QColor(Qt::white) : QColor(0x1B, 0x1A, 0x19); }
QColor MenuPalette::primaryText() const { return dark ? QColor(Qt::white) : QColor(Qt::black); }
QColor MenuPalette::disabledText() const { return dark ? QColor(0x79, 0x77, 0x75) : QColor(0xA1, 0x9F, 0x9D); }
QColor MenuPalette::hover() const { return dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10); }

// ---- VeltraMenuFlyout

namespace {

// Holds the flyouts that currently exist: the constructor adds each one and the destructor takes
// it out. It is unsynchronised, like the widgets it points to.
QList<QPointer<VeltraMenuFlyout>>& flyouts()
{
    static QList<QPointer<VeltraMenuFlyout>> list;
    return list;
}

} // namespace

VeltraMenuFlyout::VeltraMenuFlyout(QString groupId, QList<QWidget*> entries, MenuPalette palette, int width,
                                   QWidget* parent)
    : QWidget(parent), groupId_(std::move(groupId)), palette_(palette)
{
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 4);
    layout->setSpacing(0);
    for (QWidget* e : entries)
        layout->addWidget(e);
    flyouts().append(this);
}

VeltraMenuFlyout::~VeltraMenuFlyout()
{
    // This has to happen here, because once the QWidget base is destroyed the QPointer reads null
    // and would no longer match this.
    flyouts().removeAll(this);
}

bool VeltraMenuFlyout::groupContains(const QString& groupId, QPoint globalPoint)
{
    // Compared in global coordinates, since the flyouts may have different parents. Hidden flyouts
    // and those of another group do not count.
    for (const auto& f : flyouts()) {
        if (f && f->isVisible() && f->groupId() == groupId &&
            QRect(f->mapToGlobal(QPoint(0, 0)), f->size()).contains(globalPoint))
            return true;
    }
    return false;
}

void VeltraMenuFlyout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Elevation 2: a soft rim instead of a blurred shadow.
    p.setPen(QPen(palette_.dark ? QColor(0, 0, 0, 90) : QColor(0, 0, 0, 40), 1));
    p.setBrush(palette_.surface());
    // The half pixels keep the 1-px outline on pixel centres. The bottom edge stops 2 px higher
    // than the top would suggest, which matches the layout's lower margin of 4 against 2 above.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), 7, 7);
}

void VeltraMenuFlyout::enterEvent(QEnterEvent*)
{
    if (onHover)
        onHover(true);
}

void VeltraMenuFlyout::leaveEvent(QEvent*)
{
    if (onHover)
        onHover(false);
}

// ---- VeltraMenuTile

VeltraMenuTile::VeltraMenuTile(std::optional<QIcon> leading, std::optional<QString> trailingText,
                               std::optional<QIcon> trailingIcon, QString label, std::function<void()> onPressed,
                               MenuPalette palette, QWidget* parent)
    : QWidget(parent), leading_(std::move(leading)), trailingText_(std::move(trailingText)),
      trailingIcon_(std::move(trailingIcon)), label_(std::move(label)), onPressed_(std::move(onPressed)),
      palette_(palette)
{
    // 35 px: 2 px outer space above and below a 31-px tile.
    setFixedHeight(35);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

// Returns whether a callback ran. Sub-menu tiles hand over an empty one, so clicking them does
// nothing here.
bool VeltraMenuTile::press()
{
    if (!onPressed_)
        return false;
    // The callback may hide the menu and so delete this tile: take a copy.
    auto callback = onPressed_;
    callback();
    return true;
}

void VeltraMenuTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the tile that took the press, even when the pointer has moved off
    // it, so the position check lets the user drag away to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void VeltraMenuTile::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void VeltraMenuTile::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void VeltraMenuTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isActive();
    // 4 px outer space left and right, 2 px above and below; corners 4.
    const QRectF tile = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (hovered_ && enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.hover());
        p.drawRoundedRect(tile, 4, 4);
    }
    const QColor labelColour = enabled ? palette_.text() : palette_.disabledText();
    const QColor iconColour = enabled ? palette_.primaryText() : palette_.disabledText();
    // Inner space: 0 left, 12 right, 6 top and bottom.
    const QRectF inner = tile.adjusted(0, 6, -12, -6);
    // inner.left() is 4. With a leading icon the box spans 12 to 28 and the label starts at 36;
    // without one it starts at 16.
    double x = inner.left();
    if (leading_) {
        const QRectF box(x + 8, inner.center().y() - 8, 16, 16);
        leading_->paint(&p, box.toRect(), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        x = box.right() + 8;
    } else {
        x += 12;
    }
    // The right limit of the label moves left as trailing parts are placed. In a tile 200 px wide
    // it begins at 184, and a trailing icon takes 172 to 184 and leaves 166. An icon takes
    // precedence, so trailing text is drawn only without one.
    double right = inner.right();
    if (trailingIcon_) {
        const QRectF box(right - 12, inner.center().y() - 6, 12, 12);
        QPixmap pm = trailingIcon_->pixmap(QSize(12, 12), devicePixelRatioF());
        p.drawPixmap(box.toRect(), pm);
        right = box.left() - 6;
    } else if (trailingText_) {
        QFont f = font();
        f.setPointSizeF(12);
        p.setFont(f);
        QColor c = palette_.disabledText();
        if (enabled)
            c.setAlphaF(palette_.dark ? 0.7 : 0.2);
        p.setPen(c);
        const double w = QFontMetricsF(f).horizontalAdvance(*trailingText_);
        p.drawText(QRectF(right - w, inner.top(), w, inner.height()), Qt::AlignCenter, *trailingText_);
        right -= w + 6;
    }
    QFont f = font();
    f.setPointSizeF(14 * 0.75); // 14 logical px
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    p.setFont(f);
    p.setPen(labelColour);
    // The max keeps the width from going negative when the trailing part leaves no room.
    p.drawText(QRectF(x, inner.top(), std::max(0.0, right - x), inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(label_, Qt::ElideRight, std::max(0.0, right - x)));
    Q_UNUSED(iconColour);
}

// ---- VeltraMenuFlyoutGroup

VeltraMenuFlyoutGroup::VeltraMenuFlyoutGroup(QString title, std::function<QList<QWidget*>()> children, bool enabled,
                                             MenuPalette palette, QWidget* parent)
    : VeltraMenuTile(std::nullopt, std::nullopt,
                     editorIcon(EditorIcon::chevronRight, 12, enabled ? palette.primaryText() : palette.disabledText()),
                     std::move(title), {}, palette, parent),
      children_(std::move(children)), palette_(palette)
{
    lookEnabled_ = enabled;
    openTimer_.setSingleShot(true);
    openTimer_.setInterval(openDelayMs);
    closeTimer_.setSingleShot(true);
    closeTimer_.setInterval(closeDelayMs);
    // Leaving the tile does not stop this timer, so the state is checked again here: a pointer
    // that only passed over the tile opens nothing, and an open sub-menu is not replaced.
    connect(&openTimer_, &QTimer::timeout, this, [this] {
        if (isVisible() && tileHovered_ && !subMenu_)
            open();
    });
    connect(&closeTimer_, &QTimer::timeout, this, &VeltraMenuFlyoutGroup::closeCheck);
}

// The QPointer turns null when the window has already destroyed the sub-menu, so it is not deleted
// twice. Deleting a sub-menu also destroys the group tiles inside it, and with them any deeper
// sub-menus.
VeltraMenuFlyoutGroup::~VeltraMenuFlyoutGroup()
{
    // The sub-menu lives in the window's overlay, not under this tile.
    delete subMenu_.data();
}

// Climbs to the nearest flyout. A sub-menu is created with the id found here, so deeper levels
// inherit it; a tile outside any flyout yields an empty id.
QString VeltraMenuFlyoutGroup::enclosingGroupId() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<VeltraMenuFlyout*>(w))
            return f->groupId();
    return QString();
}

void VeltraMenuFlyoutGroup::enterEvent(QEnterEvent* event)
{
    VeltraMenuTile::enterEvent(event);
    tileHovered_ = true;
    openTimer_.start();
}

void VeltraMenuFlyoutGroup::leaveEvent(QEvent* event)
{
    VeltraMenuTile::leaveEvent(event);
    tileHovered_ = false;
    // Closing is delayed to give the pointer time to move from the tile into the sub-menu.
    closeTimer_.start();
}

void VeltraMenuFlyoutGroup::hideEvent(QHideEvent* event)
{
    VeltraMenuTile::hideEvent(event);
    // A sub-menu never outlives the menu that opened it.
    openTimer_.stop();
    closeTimer_.stop();
    delete subMenu_.data();
}

void VeltraMenuFlyoutGroup::open()
{
    QWidget* overlay = window();
    // Starts from the tile's top right corner: a corner at (300, 200) puts the sub-menu at (290,
    // 160). The 10 px of overlap leave no gap for the pointer to cross.
    const QPoint anchor = mapToGlobal(QPoint(width(), 0)) + QPoint(-10, -40);
    auto* menu = new VeltraMenuFlyout(enclosingGroupId(), children_ ? children_() : QList<QWidget*>{}, palette_, 200,
                                      overlay);
    // Capturing this relies on the tile deleting the sub-menu in its own destructor, so the
    // callback does not outlast the tile.
    menu->onHover = [this](bool in) {
        subHovered_ = in;
        if (!in)
            closeTimer_.start();
    };
    menu->adjustSize();
    menu->move(overlay->mapFromGlobal(anchor));
    menu->show();
    menu->raise();
    subMenu_ = menu;
}

void VeltraMenuFlyoutGroup::closeCheck()
{
    // Entering the tile or the sub-menu does not stop the close timer; this check is what keeps
    // the sub-menu open when the pointer has reached either of them by the time it fires.
    if (!isVisible() || tileHovered_ || subHovered_)
        return;
    delete subMenu_.data();
}

// ---- placement and layer

QPoint contextMenuOrigin(int availableWidth, QPoint position, int width)
{
    // With 800 available and a width of 200, x 700 would end at 900, so the menu flips to the left
    // of the pointer, at 500. The max stops the flip at the left edge. The y position is passed
    // through unchanged.
    int x = position.x();
    if (x + width > availableWidth)
        x = std::max(0, x - width);
    return QPoint(x, position.y());
}

ContextMenuWidget::ContextMenuWidget(VeltraContextMenuController* controller, QWidget* content, int width,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller), content_(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFixedWidth(width);
    adjustSize();
    move(contextMenuOrigin(parent ? parent->width() : width, controller->position(), width));
    qApp->installEventFilter(this);
    show();
    raise();
}

ContextMenuWidget::~ContextMenuWidget()
{
    qApp->removeEventFilter(this);
}

bool ContextMenuWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A press also reaches the filter as an event for the native window object, which is not a
    // widget and is skipped here.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPoint global = me->globalPosition().toPoint();
        const bool inside = QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global) ||
                            VeltraMenuFlyout::groupContains(controller_->groupId(), global);
        // hide calls redraw_, which may lead to this widget being deleted, so no member is used
        // after it.
        if (!inside)
            controller_->hide();
    }
    // The press is passed on, so the click that closes the menu still acts on whatever it hit.
    return false;
}

} // namespace code_editor
