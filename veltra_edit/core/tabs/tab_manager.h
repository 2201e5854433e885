#pragma once

// The one owner of every tab of the application, from opening to closing.
//
// Threading: everything runs on the UI event loop; no locks. Operations that
// await tab hooks (close dialogs, activation, the file-change check of an
// editor tab) can interleave with other requests, so every algorithm here
// re-reads the lists after each wait and keeps QPointers to the tabs it works
// on instead of positions.
//
// Ownership: a tab handed to `openPrivate` belongs to the manager from then
// on; the manager disposes it (`ATab::dispose`) and deletes it later (through
// the event loop, because coroutines of the tab itself may still be finishing)
// once its close hook agreed, once it is replaced, or at once when the tab is
// refused because a tab of the same id is open. A tab is in at most one list
// (one instance, or the detached list) at any time.

#include "code_editor/notifier/listener_list.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace veltra_edit {

using veltraui::ATab;
using veltraui::CloseActions;

class TabManager;

// Tabs that the manager can duplicate on move or detach. Only the plain
// editor tab answers true to `isDuplicable` (derived kinds do not count).
class DuplicableTab {
public:
    virtual ~DuplicableTab() = default;
    virtual bool isDuplicable() const = 0;
    // A new tab over the same documents; the caller owns it.
    virtual ATab *duplicate() = 0;
};

// The address of a tab: `instance` is none for a detached tab; `tab` is the
// position in the instance or the index in the detached list.
struct TabLocator {
    std::optional<int> instance;
    int tab = 0;

    TabLocator withTab(int t) const { return TabLocator{instance, t}; }
    QString toString() const;
    bool operator==(const TabLocator &) const = default;
};

// One detached tab. `size` and `offset` are logical pixels within the
// editor area; the editor area writes them while the user moves or resizes
// the window (`TabManager::setDetachedGeometry`).
struct DetachedTabData {
    QString key;  // unique per record; the detached window is keyed by it
    ATab *tab = nullptr;
    QSizeF size;
    QPointF offset;
    TabLocator locator;  // where the tab came from; used to put it back

    // Same size, offset and locator, another tab and a new key.
    DetachedTabData withTab(ATab *other) const;
};

// One tab strip. Every strip keeps its own selected (and activated) tab.
class TabInstance {
public:
    explicit TabInstance(TabManager *manager) : _manager(manager) {}
    TabInstance(const TabInstance &) = delete;
    TabInstance &operator=(const TabInstance &) = delete;

    std::vector<ATab *> tabs() const { return _tabs; }
    int tabCount() const { return static_cast<int>(_tabs.size()); }
    int activeIndex() const { return _activeIndex; }
    // The tab at `activeIndex`, or the manager's placeholder for an empty strip.
    ATab *activeTab() const;
    int indexOf(const ATab *tab) const;

    // Asks the tab (always with CloseActions::ok), then removes, disposes and
    // deletes it; an emptied instance other than instance 0 is deleted.
    QCoro::Task<CloseActions> close(ATab *tab, bool several, bool notify = true);
    // Closes the strip's other tabs from the last one back, stops at a refusal;
    // the home tab is skipped.
    QCoro::Task<void> closeOthers(ATab *tab);
    // `newIndex` is counted in the list before the removal (as a drag gives it).
    QCoro::Task<void> reorder(int instanceIndex, int oldIndex, int newIndex);

private:
    friend class TabManager;
    TabManager *_manager;
    std::vector<ATab *> _tabs;
    int _activeIndex = 0;
};

class TabManager : public QObject {
    Q_OBJECT
public:
    // The process-wide manager, created on first use. Tests make their own.
    static TabManager &instance();

    TabManager();
    ~TabManager() override;

    // Listeners: plain no-argument callbacks, called in order.
    code_editor::ListenerHandle addListener(std::function<void()> listener);
    void removeListener(code_editor::ListenerHandle handle);
    void notifyListeners();

    // How the window title is read and written; unset, titles are only kept
    // in `windowTitle()` (headless use).
    void setWindowTitleAccess(std::function<QString()> get, std::function<void(const QString &)> set);
    QString windowTitle() const;

    // The active tab, or a placeholder tab (id "invalid-tab") while none is set.
    ATab *activeTab() const;
    // The active tab or null.
    ATab *activeTabOrNull() const { return _active.data(); }
    std::vector<ATab *> allTabs() const;
    std::vector<ATab *> tabs(int instanceIndex) const;
    int instanceCount() const { return static_cast<int>(_instances.size()); }
    TabInstance &tabInstance(int index) const;
    std::vector<DetachedTabData> detachedTabs() const { return _detached; }
    bool showDetachedTabs() const { return _showDetachedTabs; }
    void setShowDetachedTabs(bool show);

    std::vector<TabLocator> findTabWhere(const std::function<bool(ATab *)> &predicate) const;
    std::optional<TabLocator> findTabFirstWhere(const std::function<bool(ATab *)> &predicate) const;
    std::optional<TabLocator> locate(const ATab *tab) const;
    bool isTabDetached(const ATab *tab) const;

    void setActive(ATab *tab);

    // Opens a tab (the manager takes it, see the header comment). When a tab
    // of the same id is open, that one is selected and answered and `tab` is
    // disposed. Fails with "cannot open an already opened tab" for an object
    // that is open already.
    QCoro::Task<ATab *> openPrivate(ATab *tab, std::optional<int> onInstanceIndex = std::nullopt);
    // Fails with a range error "invalid index 0..<count - 1>".
    QCoro::Task<ATab *> select(TabLocator locator, bool notify = true);
    // The home tab and tabs that are not open answer cancel without a hook.
    // `action` reaches only detached tabs (strip tabs are asked with ok).
    QCoro::Task<CloseActions> close(ATab *tab, bool several, CloseActions action = CloseActions::ok);
    QCoro::Task<void> closeActive();
    QCoro::Task<bool> closeAll();
    QCoro::Task<void> closeAllDetachedTabs();
    // Asks every tab (detached ones first) whether the application may end;
    // closes nothing.
    QCoro::Task<bool> closeApp();
    // True while closeApp or closeAll walks the tabs: the tabs they select
    // on the way are being closed, so a tab's activation should not ask
    // about its file on disk (no reload prompt during shut-down).
    bool isClosingTabs() const { return _closingTabs > 0; }
    // Puts `real` in the place of `loading`; when `loading` is no longer
    // open, `real` is disposed instead.
    QCoro::Task<void> replaceWith(ATab *loading, ATab *real);
    QCoro::Task<void> selectNextTab();
    QCoro::Task<void> selectPreviousTab();
    // The window got the focus.
    void gotFocus();

    // Moving, detaching, re-attaching.
    QCoro::Task<void> moveTab(TabLocator locator, int targetInstance, bool duplicate);
    QCoro::Task<void> detachTab(QSizeF maxSize, TabLocator locator, bool duplicate);
    QCoro::Task<void> attachTab(DetachedTabData record);
    void detachedTabToTop(const DetachedTabData &record);
    void setDetachedGeometry(const QString &key, QSizeF size, QPointF offset);
    int createInstance();
    void deleteInstance(TabInstance *instance);

    // The placeholder answered while no tab is active (owned by the manager;
    // one object is reused instead of a new one each time).
    ATab *placeholderTab() const;

private:
    friend class TabInstance;

    bool _isHome(const TabLocator &locator) const;
    bool _isHome(const ATab *tab) const;
    void _listen(ATab *tab);
    void _unlisten(ATab *tab);
    // `shown`: the tab was in a strip or a detached window until now. Some
    // views refresh themselves between two notifications from the tab list
    // they last saw (a theme change does that), and would ask a disposed tab
    // for a new body that then outlives it; so every view is first told that
    // the tab is gone.
    void _disposeTab(ATab *tab, bool shown = true);
    void _setActive(ATab *tab, bool notify);
    void _updateWindowTitle();
    void _moveToTop(const QString &key, bool notify);
    // Takes the tab at the locator out of its strip (or duplicates it) for a
    // move or a detach; adjusts the source's selection.
    ATab *_takeForTransfer(const TabLocator &locator, bool duplicate, TabInstance *&source);
    QCoro::Task<void> _activateSelected(TabInstance *instance);

    std::vector<std::unique_ptr<TabInstance>> _instances;
    std::vector<std::unique_ptr<TabInstance>> _retired;  // deleted instances, freed on the next loop turn
    std::vector<DetachedTabData> _detached;
    QPointer<ATab> _active;
    bool _showDetachedTabs = true;
    int _closingTabs = 0;  // nesting depth of closeApp / closeAll
    code_editor::ListenerList<> _listeners;
    std::unordered_map<const ATab *, QMetaObject::Connection> _tabListeners;
    std::function<QString()> _getTitle;
    std::function<void(const QString &)> _setTitle;
    QString _title;
    mutable std::unique_ptr<ATab> _placeholder;
};

}  // namespace veltra_edit
