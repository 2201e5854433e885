#pragma once

// The small window of one detached tab, floating over the strips inside the
// editor area: a 25-px title bar (unsaved mark, title, attach and close
// buttons), the tab's body, and edge and title-bar grabbing to resize and
// move it. The editor area owns the arithmetic (DetachedDrag) and writes the
// record's size and position.

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/ui/workbench/detached/detached_geometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QGraphicsOpacityEffect;

namespace veltra_edit {

class DetachedTabView : public QWidget {
public:
    struct Callbacks {
        std::function<void(const DetachedTabData &, QPointF pointer, GrabbedEdges)> dragStart;
        std::function<void(const DetachedTabData &, QPointF pointer)> dragUpdate;
        std::function<void(const DetachedTabData &)> attach;
        std::function<void(const DetachedTabData &)> close;
        std::function<void(const DetachedTabData &)> focus;
    };

    DetachedTabView(DetachedTabData record, Callbacks callbacks, QWidget *parent = nullptr);
    ~DetachedTabView() override;

    const DetachedTabData &record() const { return _record; }
    void setRecord(const DetachedTabData &record);
    void setShown(bool shown);
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _hover(QPointF at);
    void _placeBody();
    bool _focused() const;

    DetachedTabData _record;
    Callbacks _cb;
    HoverGrab _grab;
    bool _dragging = false;
    QPointer<QWidget> _body;
    QWidget *_titleBar;
    QLabel *_title;
    QLabel *_mark;
    QToolButton *_attach;
    QToolButton *_close;
    QGraphicsOpacityEffect *_opacity;
    QMetaObject::Connection _tabConnection;
    QMetaObject::Connection _focusWatch;
};

}  // namespace veltra_edit
