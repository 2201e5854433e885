/*
 * Draws pop-up menus and runs their hover-driven sub-menus. A flyout is a rounded, shadowed column
 * of tiles; a plain tile runs its callback on release, while a group tile opens a second flyout
 * after a delay and closes it after a grace period. The group and its sub-menu share two hover
 * flags, one for the entry and one for the flyout, and timers re-read them before acting, so the
 * pointer can cross from one to the other. An application-wide event filter closes a menu on
 * Escape.
 */
#include "veltraui/menu/flyout.h"

#include <QCursor>

#include "veltraui/frame/frame_host.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace veltraui {

TileSlot TileSlot::glyph(char16_t codePoint, int size) {
    TileSlot s;
    // The lambda captures code point and size by value, since it runs at paint time, long after
    // this call. The pixmap is centred in the rectangle it is given.
    s.paint = [codePoint, size](QPainter &p, const QRectF &r, const QColor &c) {
        p.drawPixmap(QPointF(r.center().x() - size / 2.0, r.center().y() - size / 2.0),
                     glyphPixmap(codePoint, c, size));
    };
    s.size = size;
    return s;
}

// Prefers the right side, overlapping the entry by 10 pixels so the pointer can cross without a
// gap. In a 1000 by 700 window, with entry and menu both 250 wide, a top right corner at x = 400
// gives left = 390; at x = 900 the menu flips to 900 - 250 - 250 = 400 and ends at the entry's
// left edge. With 4 rows at y = 600, 740 exceeds 700, so top becomes 700 - 140 - 5 = 555.
QPoint subMenuPlacement(QSize window, QPoint entryTopRight, int entryWidth, int w, int n) {
    int left = entryTopRight.x() - 10;
    if (entryTopRight.x() + w > window.width()) left = entryTopRight.x() - w - entryWidth;
    int top = entryTopRight.y();
    if (entryTopRight.y() + 35 * n > window.height()) top = window.height() - 35 * n - 5;
    return {left, top};
}

// ---- closing on Escape ------------------------------------------------------

namespace {

// Lives as a child of the widget it watches, so it goes when that widget is deleted. Qt runs the
// filter installed last first, so with several menus open in a window the newest visible one gets
// the key.
class _EscapeWatch : public QObject {
public:
    _EscapeWatch(QWidget *owner, std::function<void()> close) : QObject(owner), _owner(owner), _close(std::move(close)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape) return false;
        // Once per key: where the window delivers it, to a widget of ours.
        auto *target = qobject_cast<QWidget *>(watched);
        // A hidden owner lets Escape through: a menu that is hidden but still awaiting deletion
        // must not swallow the key.
        if (!target || !_owner || !_owner->isVisible() || target->window() != _owner->window()) return false;
        // Copied: closing may delete the owner, and this watch with it.
        auto close = _close;
        close();
        // Consumes the key, so one press closes one menu and does not reach the focused widget.
        return true;
    }

private:
    QPointer<QWidget> _owner;
    std::function<void()> _close;
};

}  // namespace

// The watch is not leaked: its QObject parent is the owner, which must therefore not be null if
// the watch is to be cleaned up.
void closeOnEscape(QWidget *owner, std::function<void()> close) { new _EscapeWatch(owner, std::move(close)); }

// ---- VeltraMenuFlyout ----------------------------------------------------

VeltraMenuFlyout::VeltraMenuFlyout(QList<QWidget *> entries, qreal cornerRadius, int innerSpacing,
                                   std::optional<QColor> background, int elevation, QWidget *parent)
    : QWidget(parent), _radius(cornerRadius), _background(background) {
    setAttribute(Qt::WA_Hover);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, innerSpacing, 0, innerSpacing);
    _column->setSpacing(0);
    // Adding an entry to the layout makes it a child of the flyout, which then deletes it along
    // with itself.
    for (auto *e : entries) _column->addWidget(e);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // Blur and offset both grow with elevation: 8 gives a radius of 52 and a drop of 8 pixels.
    shadow->setBlurRadius(6.0 * elevation + 4);
    shadow->setOffset(0, elevation);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void VeltraMenuFlyout::addEntry(QWidget *entry) { _column->addWidget(entry); }

// Returned without a parent; passing it to addEntry hands it to a flyout. The line is 1 pixel at y
// = 4, the middle of the 9 pixel height.
QWidget *VeltraMenuFlyout::divider() {
    class Divider : public QWidget {
    public:
        Divider() { setFixedHeight(9); }
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.fillRect(QRectF(0, 4, width(), 1), theme().dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 30));
        }
    };
    return new Divider();
}

void VeltraMenuFlyout::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    QColor bg = _background.value_or(t.dark ? QColor::fromRgba(0xFF0E0E0E) : QColor::fromRgba(0xFFE0E0E0));
    // A hair lighter than the given surface keeps the rows readable on the
    // window's backdrop, as Fluent's acrylic does.
    p.setPen(QPen(t.dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 30), 1));
    p.setBrush(bg);
    // Inset by half a pixel so the 1 pixel antialiased border falls on whole pixels and is not cut
    // off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

void VeltraMenuFlyout::enterEvent(QEnterEvent *) { emit hoveredChanged(true); }
void VeltraMenuFlyout::leaveEvent(QEvent *) { emit hoveredChanged(false); }

// ---- VeltraMenuTile --------------------------------------------------------

VeltraMenuTile::VeltraMenuTile(TileSlot leading, QString title, TileSlot trailing, std::function<void()> onPressed,
                               bool enabled, QWidget *parent)
    : QWidget(parent), _leading(std::move(leading)), _trailing(std::move(trailing)), _title(std::move(title)),
      _onPressed(std::move(onPressed)), _enabled(enabled) {
    setAttribute(Qt::WA_Hover);
    // The extra 4 are the 2 pixel margins that paintEvent leaves above and below the 35 pixel row.
    setFixedHeight(35 + 4);
    setMouseTracking(true);
    setFont(ThemeManager::uiFont(10.5));
}

QSize VeltraMenuTile::sizeHint() const { return {200, 39}; }

void VeltraMenuTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    const QRectF row = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (_enabled && (_hovered || _pressed)) {
        p.setPen(Qt::NoPen);
        p.setBrush(_pressed ? t.subtlePressed : t.dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 14));
        p.drawRoundedRect(row, 4, 4);
    }
    const QColor iconColour = _enabled ? t.textPrimary : t.textDisabled;
    const QColor titleColour = _enabled ? t.textPrimary : t.textDisabled;
    // For a tile 250 wide the row spans 4 to 246. A 16 pixel leading slot moves x from 14 to 42, a
    // 12 pixel trailing slot moves right from 234 to 210, and the title is elided to the 168
    // between them.
    qreal x = row.left() + 10;
    // Returns the width used, so the caller can move the title's edges. A trailing slot ignores
    // left and is set against the row's right edge; text takes precedence over paint, and paint
    // over icon.
    auto drawSlot = [&](const TileSlot &slot, qreal left, bool trailing) -> qreal {
        const QColor c = slot.colour.value_or(iconColour);
        if (slot.text) {
            QFont f = ThemeManager::uiFont(9);
            p.setFont(f);
            QColor tc = t.textDisabled;
            if (!_enabled) tc = withAlpha(tc, t.dark ? 0.7 : 0.2);
            p.setPen(tc);
            const qreal w = QFontMetricsF(f).horizontalAdvance(*slot.text);
            const qreal l = trailing ? row.right() - 12 - w : left;
            p.drawText(QRectF(l, row.top(), w + 1, row.height()), Qt::AlignVCenter, *slot.text);
            return w;
        }
        const qreal w = slot.fixedWidth ? 16 : slot.size;
        const qreal l = trailing ? row.right() - 12 - w : left;
        const QRectF box(l, row.center().y() - slot.size / 2.0, w, slot.size);
        if (slot.paint) {
            slot.paint(p, box, c);
        } else if (slot.icon) {
            QPixmap pm = slot.icon->pixmap(QSize(slot.size, slot.size), devicePixelRatioF());
            QPainter ip(&pm);
            // SourceIn keeps the icon's alpha and replaces its colour, so one icon serves both
            // themes and the disabled state.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(pm.rect(), c);
            ip.end();
            p.drawPixmap(QPointF(box.center().x() - slot.size / 2.0, box.top()), pm);
        }
        return w;
    };
    if (!_leading.empty()) x += drawSlot(_leading, x, false) + 12;
    qreal right = row.right() - 12;
    if (!_trailing.empty()) right -= drawSlot(_trailing, 0, true) + 12;
    p.setFont(font());
    p.setPen(titleColour);
    const QString elided = QFontMetrics(font()).elidedText(_title, Qt::ElideRight, int(right - x));
    p.drawText(QRectF(x, row.top(), right - x, row.height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
}

void VeltraMenuTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
    emit hoverChanged(true);
}

void VeltraMenuTile::leaveEvent(QEvent *) {
    _hovered = false;
    // Also disarms a press, so a later release does not run the callback.
    _pressed = false;
    update();
    emit hoverChanged(false);
}

void VeltraMenuTile::mousePressEvent(QMouseEvent *event) {
    // A tile without a callback is not armed; group tiles pass an empty one and so respond to
    // hovering, not clicks.
    if (event->button() == Qt::LeftButton && _enabled && _onPressed) {
        _pressed = true;
        update();
    }
}

void VeltraMenuTile::mouseReleaseEvent(QMouseEvent *event) {
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && rect().contains(event->position().toPoint()) && _enabled && _onPressed) {
        // The callback may delete this tile (the menu closes); copy it first.
        auto callback = _onPressed;
        callback();
    }
}

// ---- VeltraMenuFlyoutGroup -----------------------------------------------

VeltraMenuFlyoutGroup::VeltraMenuFlyoutGroup(TileSlot leading, QString title, TileSlot trailing,
                                             ChildrenBuilder children, bool enabled, std::optional<int> width,
                                             std::function<void(bool)> onSubMenu, int childCount, QWidget *parent)
    : VeltraMenuTile(std::move(leading), std::move(title),
                     trailing.empty() ? TileSlot::glyph(glyph::chevronRightSmall, 12) : std::move(trailing), {},
                     enabled, parent),
      _children(std::move(children)), _width(width.value_or(250)), _childCount(childCount),
      _onSubMenu(std::move(onSubMenu)) {
    connect(this, &VeltraMenuTile::hoverChanged, this, &VeltraMenuFlyoutGroup::_onHover);
}

VeltraMenuFlyoutGroup::~VeltraMenuFlyoutGroup() {
    // The sub-menu lives in the overlay, not under this entry: remove it with
    // the entry (without calling onSubMenu).
    delete _subMenu.data();
}

void VeltraMenuFlyoutGroup::_onHover(bool hovered) {
    if (hovered) {
        if (!tileEnabled()) return;
        _entryHovered = true;
        // Must be the same widget that _open() places the flyout in, because _place is in its
        // coordinates.
        QWidget *area = FrameHost::of(this) ? static_cast<QWidget *>(FrameHost::of(this)) : window();
        const QPoint topRight = mapTo(area, QPoint(width(), 0));
        _place = subMenuPlacement(area->size(), topRight, width(), _width, _childCount);
        // The state is read again when the timer fires: the pointer may have left, or an earlier
        // timer may have opened the sub-menu. With this as context, the timer is dropped if the
        // entry is destroyed.
        QTimer::singleShot(openDelayMs, this, [this] {
            if (_entryHovered && !_subMenu) _open();
        });
    } else {
        // An entry disabled while hovered still handles its leave, otherwise _entryHovered would
        // stay set and hold the sub-menu open.
        if (!tileEnabled() && !_entryHovered) return;
        _entryHovered = false;
        QTimer::singleShot(closeGraceMs, this, &VeltraMenuFlyoutGroup::_closeCheck);
    }
}

void VeltraMenuFlyoutGroup::_open() {
    // Builds fresh child tiles on each opening, since closing deletes the flyout with its entries.
    auto *menu = new VeltraMenuFlyout(_children ? _children() : QList<QWidget *>{}, 5, 2);
    menu->setFixedWidth(_width);
    if (auto *host = FrameHost::of(this)) {
        host->insertOverlay(menu);
    } else {
        menu->setParent(window());
        menu->show();
    }
    menu->adjustSize();
    menu->move(_place);
    menu->raise();
    _subMenu = menu;
    connect(menu, &VeltraMenuFlyout::hoveredChanged, this, [this](bool h) {
        _subHovered = h;
        if (!h) QTimer::singleShot(closeGraceMs, this, &VeltraMenuFlyoutGroup::_closeCheck);
    });
    // Paired with the false sent by _closeCheck(); the destructor skips that call, so a listener
    // that counts must reset itself when the whole menu goes.
    if (_onSubMenu) _onSubMenu(true);
}

// Runs one grace period after a leave from the entry or the sub-menu. If the pointer moved from
// one to the other meanwhile, the flag of its new place is set and nothing closes.
void VeltraMenuFlyoutGroup::_closeCheck() {
    if (_entryHovered || _subHovered || !_subMenu) return;
    // A leave can be synthesised without the pointer moving (Qt sends one
    // when a widget is shown or the page below is rebuilt): while the
    // pointer still rests on this entry or on its sub-menu, keep it open.
    const QPoint cursor = QCursor::pos();
    if (rect().contains(mapFromGlobal(cursor)) || _subMenu->rect().contains(_subMenu->mapFromGlobal(cursor))) return;
    if (_onSubMenu) _onSubMenu(false);
    _subMenu->deleteLater();
    // Cleared at once rather than when the deferred deletion happens, so a new hover can open
    // another sub-menu.
    _subMenu = nullptr;
}

}  // namespace veltraui
