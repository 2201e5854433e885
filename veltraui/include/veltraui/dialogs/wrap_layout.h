#pragma once

// A row of widgets that wraps onto further lines when they do not all fit
// the width, like words of a paragraph. Each line's items share the line's
// spare width equally, so a row that fits looks like the kit's dialog
// footers, whose buttons fill the width. An item wider than a whole line is
// narrowed to it.
//
// Its height depends on its width (hasHeightForWidth), so containers that
// size by heightForWidth (the kit's dialog route does) grow by a line when
// the row wraps.

#include <QLayout>
#include <QList>

namespace veltraui {

class WrapLayout : public QLayout {
public:
    // `horizontal`: between items of a line; `vertical`: between lines.
    WrapLayout(int horizontal, int vertical, QWidget *parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One line holding every item.
    QSize sizeHint() const override;
    // The widest item: the narrowest width at which nothing is cut.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The number of lines at `width` (margins included in the width).
    int lineCount(int width) const;

private:
    // Places the items in `rect` (when `apply`); answers the height used and
    // the number of lines.
    std::pair<int, int> _layout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _horizontal;
    int _vertical;
};

}  // namespace veltraui
