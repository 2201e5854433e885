#pragma once

// What one tab strip does with the user's clicks, drags, menu entries and
// keys: each operation turns into a tab-manager call. Failures of move,
// duplicate and detach end in an error toast; the tabs stay as they were.

#include "veltra_edit/core/tabs/tab_manager.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltra_edit {

// One entry of a tab's right-click menu.
struct TabMenuEntry {
    QString label;
    std::optional<QString> trailing;
    bool enabled = true;
    std::function<void()> action;
    std::vector<TabMenuEntry> children;  // non-empty: a group
};

class TabStripModel {
public:
    TabStripModel(TabManager &manager, int instanceIndex, QSizeF maxSize);

    // The instance this strip shows; re-taken when the index now designates
    // another instance (one to its left was deleted).
    TabInstance &instance();
    int instanceIndex() const { return _index; }
    void setInstanceIndex(int index) { _index = index; }
    void setMaxSize(QSizeF size) { _maxSize = size; }

    QCoro::Task<void> newTab();
    QCoro::Task<void> tabChanged(int position);
    QCoro::Task<void> tabReorder(int oldIndex, int newIndex);
    QCoro::Task<void> closeTab(ATab *tab);
    QCoro::Task<void> closeOthers(ATab *tab);
    QCoro::Task<void> closeAll();
    QCoro::Task<void> toRight(ATab *tab, bool duplicate = false);
    QCoro::Task<void> toLeft(ATab *tab, bool duplicate = false);
    // The tab defaults to the manager's active tab.
    QCoro::Task<void> detach(bool duplicate = false, ATab *tab = nullptr);

    // The right-click menu of `tab`, in order; actions run detached.
    std::vector<TabMenuEntry> tabMenu(ATab *tab);

    // The failure shown for a refused move or detach (tests replace it).
    std::function<void(std::exception_ptr)> showFailure;

private:
    QCoro::Task<void> _move(ATab *tab, int target, bool duplicate);
    bool _canMoveRight();

    TabManager &_manager;
    int _index;
    QSizeF _maxSize;
    TabInstance *_instance = nullptr;
};

}  // namespace veltra_edit
