#pragma once

// The editor area of the main window: one tab strip per tab instance side
// by side, the detached tab windows floating above them, the keys that move
// or duplicate the active tab to a neighbouring strip, and the drag logic of
// the detached windows. It follows the tab manager: every notification
// brings the strips and windows in line with the manager's lists, reusing
// the widgets that are still needed.

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/ui/workbench/detached/detached_geometry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace veltra_edit {

class TabStripView;
class DetachedTabView;

class EditorView : public QWidget {
public:
    explicit EditorView(TabManager &manager = TabManager::instance(), QWidget *parent = nullptr);
    ~EditorView() override;

    void rebuild();
    QCoro::Task<void> toLeft(bool duplicate = false);
    QCoro::Task<void> toRight(bool duplicate = false);

    const std::vector<TabStripView *> &strips() const { return _strips; }
    DetachedTabView *detachedView(const QString &key) const { return _detached.value(key); }
    // The largest allowed top-left corner of a detached window.
    QPointF detachedLimit() const { return QPointF(width() - 50, height() - 50); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _move(int delta, bool duplicate);
    void _dragUpdate(const DetachedTabData &record, QPointF pointer);

    TabManager &_manager;
    code_editor::ListenerHandle _hook = 0;
    QWidget *_row;
    QHBoxLayout *_rowLayout;
    std::vector<TabStripView *> _strips;
    QHash<QString, DetachedTabView *> _detached;
    DetachedDrag _drag;
    bool _rebuilding = false;
};

}  // namespace veltra_edit
