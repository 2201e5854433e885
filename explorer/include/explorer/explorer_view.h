#pragma once

// The view of one ExplorerController: a header (history and parent buttons,
// breadcrumb, the host's views, search box, refresh, the host's menu), the
// column header bar, the list of entries (or the first load's error) and a
// footer with counts. Keys, clicks, double clicks, right clicks and drags
// become controller operations; the view rebuilds on every notification.
//
// The list paints its rows itself, so a folder of ten thousand entries costs
// one paint of the visible rows, not a widget per row. A column's `builder`
// therefore paints its cell (CellPainter) instead of making a widget.
//
// Texts are the explorer's own, French and fixed. The view does not own the
// controller: the host disposes it after the view goes.

#include "explorer/explorer_controller.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QMimeData;
class QToolButton;
class QHBoxLayout;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace explorer {

class EntityList;

class Explorer : public QWidget {
    Q_OBJECT
public:
    Explorer(ExplorerController *controller, std::vector<AttributPtr> columns, QList<QWidget *> headerViews = {},
             std::function<QList<QWidget *>(std::function<void()> close)> headerMenu = {}, QWidget *parent = nullptr);
    ~Explorer() override;

    ExplorerController *controller() const { return _controller; }
    const std::vector<AttributPtr> &columns() const { return _columns; }
    // Column widths for a total width: fixed ones as given, the rest shared.
    std::vector<int> columnWidths(int total) const;

    // For tests and the screen walk.
    QToolButton *backButton() const { return _back; }
    QToolButton *forwardButton() const { return _forward; }
    QToolButton *upButton() const { return _up; }
    QToolButton *refreshButton() const { return _refresh; }
    QLineEdit *searchBox() const { return _search; }
    QWidget *breadcrumb() const { return _crumbs; }
    QWidget *attributsBar() const { return _bar; }
    EntityList *list() const { return _list; }
    QString footerText() const;
    bool showsError() const;

    // The data of a drag of entries: the selection itself.
    static constexpr const char *mimeType = "application/x-veltra-explorer-entities";
    static std::vector<EntityPtr> draggedEntities(const QMimeData *data);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();
    void _rebuildCrumbs();
    void _rebuildBar();
    void _openPath(const QString &path);
    bool _busy() const;
    bool _historyButton(QMouseEvent *event);

    ExplorerController *_controller;
    std::vector<AttributPtr> _columns;
    code_editor::ListenerHandle _listener = 0;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);

    QToolButton *_back = nullptr, *_forward = nullptr, *_up = nullptr, *_refresh = nullptr;
    QWidget *_refreshRing = nullptr;
    QStackedWidget *_refreshPlace = nullptr;
    QTimer *_refreshTimer = nullptr;
    bool _refreshing = false;
    QWidget *_crumbs = nullptr;
    QHBoxLayout *_crumbsLayout = nullptr;
    std::vector<PathItem> _shownCrumbs;
    bool _crumbsEnabled = true;
    QLineEdit *_search = nullptr;
    QVariantAnimation *_searchWidth = nullptr;
    QWidget *_bar = nullptr;
    QHBoxLayout *_barLayout = nullptr;
    // The sort the headers show; none until they are first built.
    std::optional<std::pair<AttributPtr, AttributSort>> _barSortShown;
    EntityList *_list = nullptr;
    QWidget *_errorBox = nullptr;
    QLabel *_errorText = nullptr;
    QLabel *_footer = nullptr;
    bool _started = false;
};

// The painted rows of the explorer's list.
class EntityList : public QWidget {
    Q_OBJECT
public:
    explicit EntityList(Explorer *explorer);
    static constexpr int rowHeight = 30;

    void setEntries(std::vector<EntityPtr> entries);
    const std::vector<EntityPtr> &entries() const { return _entries; }
    // -1 outside the rows.
    int rowAt(QPoint pos) const;
    QRect rowRect(int row) const;
    void scrollToRow(int row);
    QScrollBar *scrollBar() const { return _scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _layoutScroll();
    void _startDrag(int row);

    Explorer *_explorer;
    std::vector<EntityPtr> _entries;
    QScrollBar *_scroll;
    int _hovered = -1, _pressed = -1;
    // Double clicks are told per row: two clicks on different rows within
    // the interval are two single clicks.
    EntityPtr _lastPressEntity;
    QElapsedTimer _lastPress;
    bool _doubleClick = false;
    QPoint _pressPos;
};

}  // namespace explorer
