/*
 * Turns the actions on one strip of tabs, named by its instance index, into calls on the tab
 * manager, the current tab instance or the shared workbench hooks. Selecting, reordering, closing,
 * moving and detaching are coroutines that await the underlying operation. Moves and detaches
 * catch exceptions and hand them to showFailure, while the other operations let them pass to
 * whoever awaits. tabMenu() wraps these same operations as plain callbacks, deciding when the menu
 * is built which of them are enabled.
 */
#include "veltra_edit/ui/workbench/tab_strip/tab_strip_model.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

namespace veltra_edit {

using veltra_edit::i18n::t;

TabStripModel::TabStripModel(TabManager &manager, int instanceIndex, QSizeF maxSize)
    : _manager(manager), _index(instanceIndex), _maxSize(maxSize) {
    // Can be replaced or emptied: the callers test it before use, and an empty one drops the
    // failure.
    showFailure = [](std::exception_ptr e) { veltraui::showErrorToast(e); };
}

// Looks the instance up by index on each call and refreshes the cached pointer if it differs, so
// callers should call this again rather than keep the reference across an await.
TabInstance &TabStripModel::instance() {
    TabInstance &current = _manager.tabInstance(_index);
    if (_instance != &current) _instance = &current;
    return *_instance;
}

QCoro::Task<void> TabStripModel::newTab() {
    // An unset hook makes this do nothing.
    if (auto &newFile = WorkbenchActions::shared().newFile) newFile(_index);
    co_return;
}

QCoro::Task<void> TabStripModel::tabChanged(int position) {
    auto s = _manager.select(TabLocator{_index, position}, true);
    co_await s;
}

QCoro::Task<void> TabStripModel::tabReorder(int oldIndex, int newIndex) {
    // The home tab never moves and nothing goes before it.
    if (oldIndex == 0) co_return;
    // Clamped before the comparison below: dragging tab 3 to 0 moves it to 1, while dragging tab 1
    // to 0 becomes 1 to 1 and ends there.
    if (newIndex == 0) newIndex = 1;
    if (oldIndex == newIndex) co_return;
    auto r = instance().reorder(_index, oldIndex, newIndex);
    co_await r;
}

QCoro::Task<void> TabStripModel::closeTab(ATab *tab) {
    auto c = _manager.close(tab, false);
    co_await c;
}

QCoro::Task<void> TabStripModel::closeOthers(ATab *tab) {
    auto c = instance().closeOthers(tab);
    co_await c;
}

QCoro::Task<void> TabStripModel::closeAll() {
    // No instance index is passed here, whereas closeOthers() asks this strip's instance.
    auto c = _manager.closeAll();
    co_await c;
}

// Shared by toLeft() and toRight(). Duplicating anything but an exact editor tab is silently
// ignored. The tab's position is looked up when the move runs, not when the menu was built, since
// tabs may have shifted meanwhile.
QCoro::Task<void> TabStripModel::_move(ATab *tab, int target, bool duplicate) {
    if (duplicate && !isExactlyEditorTab(tab)) co_return;
    std::exception_ptr failure;
    try {
        const TabLocator where{_index, instance().indexOf(tab)};
        auto m = _manager.moveTab(where, target, duplicate);
        co_await m;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && showFailure) showFailure(failure);
}

QCoro::Task<void> TabStripModel::toRight(ATab *tab, bool duplicate) {
    auto m = _move(tab, _index + 1, duplicate);
    co_await m;
}

QCoro::Task<void> TabStripModel::toLeft(ATab *tab, bool duplicate) {
    auto m = _move(tab, _index - 1, duplicate);
    co_await m;
}

// A null `tab` means the active one. A tab that is already detached is left alone, even when a
// duplicate is asked for.
QCoro::Task<void> TabStripModel::detach(bool duplicate, ATab *tab) {
    if (!tab) tab = _manager.activeTab();
    if (_manager.isTabDetached(tab)) co_return;
    if (duplicate && !isExactlyEditorTab(tab)) co_return;
    std::exception_ptr failure;
    try {
        const TabLocator where{_index, instance().indexOf(tab)};
        auto d = _manager.detachTab(_maxSize, where, duplicate);
        co_await d;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && showFailure) showFailure(failure);
}

// From the last instance, a move right targets an index one past the end. That is allowed only if
// this instance has at least two tabs and there are fewer than three instances. With a single
// instance, one tab gives false and two give true; with three instances, index 2 gives false and
// index 1 gives true.
bool TabStripModel::_canMoveRight() {
    const bool last = _index == _manager.instanceCount() - 1;
    return !last || (instance().tabCount() >= 2 && _manager.instanceCount() < 3);
}

std::vector<TabMenuEntry> TabStripModel::tabMenu(ATab *tab) {
    // The tab may be destroyed while the menu is open; the guard then turns the entries into
    // no-ops. The operations capture `this` unguarded, so the model must outlive the menu's
    // callbacks. `tab` itself must not be null, as its path is read below.
    QPointer<ATab> guard(tab);
    auto run = [this, guard](std::function<QCoro::Task<void>(ATab *)> op) {
        return [guard, op] {
            if (guard) veltraui::runDetached(op(guard.data()), "tab menu");
        };
    };
    const bool editor = isExactlyEditorTab(tab);
    auto &actions = WorkbenchActions::shared();
    std::vector<TabMenuEntry> menu;
    menu.push_back({t().base.buttons.close, QStringLiteral("Ctrl+W"), true,
                    run([this](ATab *x) { return closeTab(x); }), {}});
    menu.push_back({t().base.buttons.closeOthers, std::nullopt, true, run([this](ATab *x) { return closeOthers(x); }), {}});
    menu.push_back({t().base.buttons.closeAll, std::nullopt, true, run([this](ATab *) { return closeAll(); }), {}});
    // The hook is copied when the menu is built, so assigning a new one later does not affect a
    // menu already made. An empty hook does nothing.
    auto app = [guard](const std::function<void(ATab *)> &fn) -> std::function<void()> {
        return [guard, fn] {
            if (guard && fn) fn(guard.data());
        };
    };
    menu.push_back({t().base.buttons.save, QStringLiteral("Ctrl+S"), editor, app(actions.saveTab), {}});
    menu.push_back({t().base.buttons.duplicate, QStringLiteral("Ctrl+Shift+D"), editor, app(actions.duplicateTab), {}});
    menu.push_back({t().editor.contextMenu.showInExplorer, std::nullopt, tab->path().has_value(),
                    app(actions.showInExplorer), {}});

    // Index 0 has no instance to its left.
    const bool left = _index >= 1;
    const bool right = _canMoveRight();
    TabMenuEntry groups{t().editor.contextMenu.groups, std::nullopt, true, {}, {}};
    groups.children.push_back(
        {t().editor.contextMenu.moveLeft, std::nullopt, left, run([this](ATab *x) { return toLeft(x); }), {}});
    groups.children.push_back(
        {t().editor.contextMenu.moveRight, std::nullopt, right, run([this](ATab *x) { return toRight(x); }), {}});
    groups.children.push_back({t().editor.contextMenu.detachTab, std::nullopt, true,
                               run([this](ATab *x) { return detach(false, x); }), {}});
    // The same test as in _move() and detach(), which would ignore a duplicate of any other tab.
    if (editor) {
        groups.children.push_back({t().editor.contextMenu.duplicateLeft, std::nullopt, left,
                                   run([this](ATab *x) { return toLeft(x, true); }), {}});
        groups.children.push_back({t().editor.contextMenu.duplicateRight, std::nullopt, right,
                                   run([this](ATab *x) { return toRight(x, true); }), {}});
        groups.children.push_back({t().editor.contextMenu.duplicateAndDetach, std::nullopt, true,
                                   run([this](ATab *x) { return detach(true, x); }), {}});
    }
    menu.push_back(std::move(groups));
    // A disabled entry has no action.
    for (auto &e : menu) {
        // Cleared in one pass after building, so entries above can be given an action regardless
        // of their state. It covers the top level and one level of children, which is as deep as
        // this menu goes.
        if (!e.enabled) e.action = {};
        for (auto &c : e.children)
            if (!c.enabled) c.action = {};
    }
    return menu;
}

}  // namespace veltra_edit
