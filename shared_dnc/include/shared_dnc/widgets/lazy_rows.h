#pragma once

// A column of rows of one height in a scroll area that builds only the rows
// in view. A server may hold thousands of machines: laying out a widget per
// machine would hold the window for seconds, while the few rows on screen
// cost nothing. `build` makes the row of an index; it is called again when
// the row comes back into view, so it must read the data by index at that
// moment. setRows() drops every built row, so a changed list shows at once.
//
// Threading: UI thread.

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

namespace shared_dnc {

class LazyRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(int index, QWidget *parent)>;

    explicit LazyRows(int rowHeight, int spacing = 0, QWidget *parent = nullptr);

    void setRows(int count, Build build);
    void setRowHeight(int height);
    int rowCount() const { return _count; }
    int rowHeight() const { return _rowHeight; }
    // The built row of an index; null while it is out of view.
    QWidget *row(int index) const;
    // The rows built now, top to bottom.
    std::vector<QWidget *> builtRows() const;
    void scrollToRow(int index);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int _pitch() const { return _rowHeight + _spacing; }
    int _contentHeight() const;
    void _place();

    int _rowHeight;
    int _spacing;
    int _count = 0;
    Build _build;
    std::map<int, QPointer<QWidget>> _live;
};

}  // namespace shared_dnc
