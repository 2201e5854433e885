#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace veltraui {

// What a tile shows at its left or right: an icon (re-coloured to the tile's
// state colour), a painted glyph, or a text (trailing only).
struct TileSlot {
    std::optional<QIcon> icon;
    std::function<void(QPainter &, const QRectF &, const QColor &)> paint;
    std::optional<QString> text;
    std::optional<QColor> colour;  // overrides the state colour
    int size = 16;
    bool fixedWidth = false;  // icon placed in a 16-px box

    bool empty() const { return !icon && !paint && !text; }
    static TileSlot glyph(char16_t codePoint, int size = 16);
    static TileSlot label(QString text) { TileSlot s; s.text = std::move(text); return s; }
};

// A raised surface holding entries in a column, 2 px (the inner spacing)
// above and below them.
class VeltraMenuFlyout : public QWidget {
    Q_OBJECT
public:
    VeltraMenuFlyout(QList<QWidget *> entries, qreal cornerRadius = 5, int innerSpacing = 2,
                     std::optional<QColor> background = std::nullopt, int elevation = 2, QWidget *parent = nullptr);

    void addEntry(QWidget *entry);
    static QWidget *divider();

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVBoxLayout *_column;
    qreal _radius;
    std::optional<QColor> _background;
};

// A 35-px row with rounded corners: leading, title, trailing.
class VeltraMenuTile : public QWidget {
    Q_OBJECT
public:
    VeltraMenuTile(TileSlot leading, QString title, TileSlot trailing, std::function<void()> onPressed,
                   bool enabled, QWidget *parent = nullptr);

    bool tileEnabled() const { return _enabled; }
    const QString &title() const { return _title; }
    QSize sizeHint() const override;

signals:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TileSlot _leading, _trailing;
    QString _title;
    std::function<void()> _onPressed;
    bool _enabled;
    bool _hovered = false, _pressed = false;
};

class VeltraMenuFlyoutItem : public VeltraMenuTile {
    Q_OBJECT
public:
    using VeltraMenuTile::VeltraMenuTile;
};

// An entry that opens a sub-menu on hover (200 ms) and closes it 50 ms after
// the pointer has left both the entry and the sub-menu. The sub-menu lives in
// the window's overlay and is removed with the entry.
class VeltraMenuFlyoutGroup : public VeltraMenuTile {
    Q_OBJECT
public:
    using ChildrenBuilder = std::function<QList<QWidget *>()>;
    VeltraMenuFlyoutGroup(TileSlot leading, QString title, TileSlot trailing, ChildrenBuilder children,
                          bool enabled, std::optional<int> subMenuWidth = std::nullopt,
                          std::function<void(bool)> onSubMenu = {}, int childCount = 0,
                          QWidget *parent = nullptr);
    ~VeltraMenuFlyoutGroup() override;

    static constexpr int openDelayMs = 200;
    static constexpr int closeGraceMs = 50;

    VeltraMenuFlyout *subMenu() const { return _subMenu; }

private:
    void _onHover(bool hovered);
    void _open();
    void _closeCheck();

    ChildrenBuilder _children;
    int _width;
    int _childCount;
    std::function<void(bool)> _onSubMenu;
    bool _entryHovered = false, _subHovered = false;
    QPoint _place;
    QPointer<VeltraMenuFlyout> _subMenu;
};

// Lets Escape close an open flyout, as the toolkit's menus close: `close`
// runs when Escape is pressed anywhere in the window of `owner` (the
// flyout, or its dismiss barrier) while `owner` is shown, and the key goes
// no further. Without it the flyout stayed open and the user's next click,
// aimed at a button or the text, only met the barrier and closed it. The
// watch is a child of `owner` and ends with it.
void closeOnEscape(QWidget *owner, std::function<void()> close);

// Where a sub-menu opens, in window coordinates: right of the entry (10 px
// overlap) unless it would pass the right edge, then left of it; moved up so
// that its estimated height (35 px per entry) ends 5 px above the bottom.
QPoint subMenuPlacement(QSize window, QPoint entryTopRight, int entryWidth, int subMenuWidth, int childCount);

}  // namespace veltraui
