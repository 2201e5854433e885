/*
 * Keeps the open tabs in strips (TabInstance) and a list of detached records, with at most one tab
 * active over all of them. Opening, moving, detaching and attaching first edit these lists and
 * then go through select or _activateSelected, which run the tabs' activation hooks; listeners are
 * notified once the lists are settled. Most operations are coroutines, and the lists can change
 * during any co_await. A TabLocator is only a position, so code that resumes must check its tab
 * through a QPointer and look the position up again. Strip 0 stays for the manager's whole life.
 */
#include "veltra_edit/core/tabs/tab_manager.h"

#include "veltraui/dialogs/dialogs.h"

#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace veltra_edit {

namespace {

const QString kAppTitle = QStringLiteral("Veltra Edit");

class InvalidTab : public veltraui::WidgetTab<> {
public:
    InvalidTab() : WidgetTab(nullptr, QStringLiteral("invalid-tab"), QStringLiteral("INVALID TAB")) {}
    // An empty zero-size view, made only when somebody shows the placeholder.
    QWidget *build() override {
        if (!_view) {
            _view = new QWidget;
            _view->setFixedSize(0, 0);
        }
        return _view.data();
    }
    // The QPointer is already null when a parent widget deleted the view first, so the view is not
    // deleted twice.
    ~InvalidTab() override { delete _view.data(); }

private:
    QPointer<QWidget> _view;  // borrowed by whatever shows it
};

// Takes the number of elements and reports the last valid index: for 3 tabs the text ends in 0..2.
std::out_of_range _rangeError(int count) {
    return std::out_of_range(QStringLiteral("invalid index 0..%1").arg(count - 1).toStdString());
}

QString _newKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// --- TabLocator / DetachedTabData -----------------------------------------

QString TabLocator::toString() const {
    return QStringLiteral("TabLocator{instance: %1, tab: %2}")
        .arg(instance ? QString::number(*instance) : QStringLiteral("null"))
        .arg(tab);
}

DetachedTabData DetachedTabData::withTab(ATab *other) const {
    DetachedTabData d = *this;
    // Size, offset and original locator are kept, but the new key means that a record copied
    // earlier no longer matches this entry in attachTab or setDetachedGeometry.
    d.key = _newKey();
    d.tab = other;
    return d;
}

// --- TabInstance ------------------------------------------------------------

ATab *TabInstance::activeTab() const {
    // An index outside the strip, as in an empty one, yields the manager's placeholder, so callers
    // get a usable tab that belongs to no strip.
    if (_activeIndex >= 0 && _activeIndex < tabCount()) return _tabs[_activeIndex];
    return _manager->placeholderTab();
}

int TabInstance::indexOf(const ATab *tab) const {
    const auto it = std::find(_tabs.begin(), _tabs.end(), tab);
    return it == _tabs.end() ? -1 : static_cast<int>(it - _tabs.begin());
}

// Asks the tab through onClose, lets it finish in closing(), then removes and disposes it. It
// moves the selected index but activates no successor; TabManager::close does that afterwards.
QCoro::Task<CloseActions> TabInstance::close(ATab *tab, bool several, bool notify) {
    QPointer<ATab> guard(tab);
    auto hook = tab->onClose(several, CloseActions::ok);
    const CloseActions answer = co_await hook;
    if (answer == CloseActions::cancel) co_return CloseActions::cancel;
    // The pointer alone is not enough: a disposed tab is freed by deleteLater and may still exist
    // for a while, so membership of the strip is tested too.
    if (!guard || indexOf(guard.data()) < 0) co_return answer;
    auto last = tab->closing();
    co_await last;
    // Looked up again because tabs may have been closed or moved while closing() was awaited.
    const int p = guard ? indexOf(guard.data()) : -1;
    if (p < 0) co_return answer;

    const int n = tabCount();
    const int a = _activeIndex;
    // With 4 tabs and index 2 selected, closing tab 0 gives index 1, the same tab. Closing the
    // selected tab 1 leaves the index at 1, now its right neighbour. Closing the selected last tab
    // 3 gives 2, its left neighbour.
    if ((p < a || a >= n - 1) && a > 0) _activeIndex = a - 1;
    _manager->_unlisten(tab);
    _tabs.erase(_tabs.begin() + p);
    _manager->_disposeTab(tab);
    if (_tabs.empty()) {
        _manager->deleteInstance(this);  // `this` stays alive until the next loop turn
    } else if (notify) {
        _manager->notifyListeners();
    }
    co_return answer;
}

QCoro::Task<void> TabInstance::closeOthers(ATab *tab) {
    // Walks from the end so that removing tab i does not shift the ones still to be visited. A
    // single cancel ends the walk, and tabs already closed stay closed.
    for (int i = tabCount() - 1; i >= 0; --i) {
        if (i >= tabCount()) continue;  // the list shrank while a hook waited
        ATab *other = _tabs[i];
        if (other == tab || other->id() == QLatin1String("tab-home")) continue;
        auto closing = close(other, false, true);
        const CloseActions answer = co_await closing;
        if (answer == CloseActions::cancel) co_return;
    }
}

// newIndex is an insertion point counted before the tab is taken out, from 0 to n inclusive. In A
// B C D, moving index 1 to 3 removes B, inserts it at 2 and gives A C B D.
QCoro::Task<void> TabInstance::reorder(int instanceIndex, int oldIndex, int newIndex) {
    const int n = tabCount();
    if (oldIndex < 0 || oldIndex >= n) throw _rangeError(n);
    newIndex = std::clamp(newIndex, 0, n);
    ATab *moving = _tabs[oldIndex];
    _tabs.erase(_tabs.begin() + oldIndex);
    const int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    _tabs.insert(_tabs.begin() + at, moving);

    // The same tab stays selected: move the index with it first, so that the
    // select below releases and activates nothing.
    const int a = _activeIndex;
    // Stays empty when the selected tab did not shift, and then only the listeners are told.
    // Example: with index 2 selected, moving tab 0 to insertion point 3 slides the selected tab to
    // 1.
    std::optional<int> selected;
    if (oldIndex == a) selected = at;
    else if (oldIndex < a && a < newIndex) selected = a - 1;
    else if (newIndex <= a && a < oldIndex) selected = a + 1;
    if (selected) {
        _activeIndex = *selected;
        auto s = _manager->select(TabLocator{instanceIndex, *selected}, false);
        co_await s;
    }
    _manager->notifyListeners();
}

// --- TabManager -------------------------------------------------------------

TabManager &TabManager::instance() {
    static TabManager *manager = new TabManager();  // lives for the whole process
    return *manager;
}

// The first strip is made here and deleteInstance skips index 0, which is why _instances.front()
// can be used without a check.
TabManager::TabManager() { _instances.push_back(std::make_unique<TabInstance>(this)); }

TabManager::~TabManager() {
    // Disconnected before the deletions so that a tab emitting changed on its way out does not
    // reach the listeners.
    for (auto &[tab, connection] : _tabListeners) QObject::disconnect(connection);
    for (ATab *tab : allTabs()) delete tab;
}

code_editor::ListenerHandle TabManager::addListener(std::function<void()> listener) {
    return _listeners.add(std::move(listener));
}

void TabManager::removeListener(code_editor::ListenerHandle handle) { _listeners.remove(handle); }

void TabManager::notifyListeners() { _listeners.notify(); }

void TabManager::setWindowTitleAccess(std::function<QString()> get, std::function<void(const QString &)> set) {
    _getTitle = std::move(get);
    _setTitle = std::move(set);
}

QString TabManager::windowTitle() const { return _getTitle ? _getTitle() : _title; }

// Made on first use and owned by the manager; it appears in no strip, so locate does not find it.
ATab *TabManager::placeholderTab() const {
    if (!_placeholder) _placeholder = std::make_unique<InvalidTab>();
    return _placeholder.get();
}

ATab *TabManager::activeTab() const { return _active ? _active.data() : placeholderTab(); }

// Returns a copy, strips in order first and detached tabs last, so callers may close tabs while
// walking it.
std::vector<ATab *> TabManager::allTabs() const {
    std::vector<ATab *> all;
    for (const auto &inst : _instances) all.insert(all.end(), inst->_tabs.begin(), inst->_tabs.end());
    for (const auto &d : _detached) all.push_back(d.tab);
    return all;
}

TabInstance &TabManager::tabInstance(int index) const {
    if (index < 0 || index >= instanceCount()) throw _rangeError(instanceCount());
    return *_instances[index];
}

std::vector<ATab *> TabManager::tabs(int instanceIndex) const { return tabInstance(instanceIndex).tabs(); }

void TabManager::setShowDetachedTabs(bool show) {
    _showDetachedTabs = show;
    notifyListeners();
}

// Results follow the same order, strips before detached. A detached tab's locator has no instance,
// and its tab number is an index into _detached.
std::vector<TabLocator> TabManager::findTabWhere(const std::function<bool(ATab *)> &predicate) const {
    std::vector<TabLocator> found;
    for (int i = 0; i < instanceCount(); ++i) {
        const auto &tabs = _instances[i]->_tabs;
        for (int t = 0; t < static_cast<int>(tabs.size()); ++t)
            if (predicate(tabs[t])) found.push_back(TabLocator{i, t});
    }
    for (int d = 0; d < static_cast<int>(_detached.size()); ++d)
        if (predicate(_detached[d].tab)) found.push_back(TabLocator{std::nullopt, d});
    return found;
}

std::optional<TabLocator> TabManager::findTabFirstWhere(const std::function<bool(ATab *)> &predicate) const {
    auto all = findTabWhere(predicate);
    if (all.empty()) return std::nullopt;
    return all.front();
}

// Compares addresses without reading through the argument. The answer holds only until the lists
// change, so ask again after a co_await.
std::optional<TabLocator> TabManager::locate(const ATab *tab) const {
    if (!tab) return std::nullopt;
    return findTabFirstWhere([tab](ATab *t) { return t == tab; });
}

bool TabManager::isTabDetached(const ATab *tab) const {
    return std::any_of(_detached.begin(), _detached.end(), [tab](const DetachedTabData &d) { return d.tab == tab; });
}

// Home is a matter of position: whatever tab stands first in strip 0 is the one that close,
// moveTab and detachTab refuse.
bool TabManager::_isHome(const TabLocator &l) const { return l.instance && *l.instance == 0 && l.tab == 0; }

bool TabManager::_isHome(const ATab *tab) const {
    const auto &first = _instances.front()->_tabs;
    return tab && !first.empty() && first.front() == tab;
}

void TabManager::_listen(ATab *tab) {
    // A tab already in the map is left alone, so repeated calls do not make one change notify
    // twice.
    if (!tab || _tabListeners.count(tab)) return;
    _tabListeners[tab] = QObject::connect(tab, &ATab::changed, this, [this] { notifyListeners(); });
}

void TabManager::_unlisten(ATab *tab) {
    auto it = _tabListeners.find(tab);
    if (it == _tabListeners.end()) return;
    QObject::disconnect(it->second);
    _tabListeners.erase(it);
}

// Expects the tab to be out of its strip or detached record already. Listeners are told before
// dispose(), while the object is still whole. deleteLater postpones the deletion, since a
// coroutine of the tab may still be on the stack. Pass shown as false for a tab that was never
// listed, as nobody has to redraw for it.
void TabManager::_disposeTab(ATab *tab, bool shown) {
    _unlisten(tab);
    // A disposed tab never stays current, even for the moment until another
    // tab is selected.
    if (_active == tab) _active = nullptr;
    if (shown) notifyListeners();
    tab->dispose();
    tab->deleteLater();
}

void TabManager::setActive(ATab *tab) { _setActive(tab, true); }

void TabManager::_setActive(ATab *tab, bool notify) {
    if (_active == tab) return;
    _active = tab;
    if (notify) notifyListeners();
}

void TabManager::_updateWindowTitle() {
    // A tab titled notes gives "notes - Veltra Edit", and the home tab gives the bare application
    // name. With no active tab the placeholder's title is used.
    const QString wanted = _isHome(_active.data()) ? kAppTitle : activeTab()->title() + QStringLiteral(" - ") + kAppTitle;
    // Compared with the title read through the accessor when there is one, so a title changed
    // elsewhere is put right on the next call.
    if (windowTitle() == wanted) return;
    _title = wanted;
    if (_setTitle) _setTitle(wanted);
}

// Takes over the tab it is given. If another open tab has the same id, the new one is disposed and
// the existing one is selected, so callers must go on with the returned pointer and not with their
// own.
QCoro::Task<ATab *> TabManager::openPrivate(ATab *tab, std::optional<int> onInstanceIndex) {
    if (locate(tab)) throw std::logic_error("cannot open an already opened tab");
    const QString id = tab->id();
    if (auto same = findTabFirstWhere([&id](ATab *t) { return t->id() == id; })) {
        _disposeTab(tab, false);
        auto s = select(*same, true);
        ATab *selected = co_await s;
        co_return selected;
    }
    int target = 0;
    if (onInstanceIndex) {
        target = *onInstanceIndex;
        tabInstance(target);  // range check
    } else if (auto where = locate(_active.data()); where && where->instance) {
        // Without a requested strip the tab joins the active tab's strip; if the active tab is
        // detached or there is none, it goes to strip 0.
        target = *where->instance;
    }
    TabInstance &inst = *_instances[target];
    inst._tabs.push_back(tab);
    auto s = select(TabLocator{target, inst.tabCount() - 1}, false);
    ATab *selected = co_await s;
    notifyListeners();
    co_return selected;
}

// The common way to make a tab current. In a strip the previous tab is deactivated before the new
// one is activated, and only then do the active tab, the title and the focus follow. Throws
// out_of_range for a bad position.
QCoro::Task<ATab *> TabManager::select(TabLocator locator, bool notify) {
    if (!locator.instance) {
        const int n = static_cast<int>(_detached.size());
        if (locator.tab < 0 || locator.tab >= n) throw _rangeError(n);
        // Copied because focusing may suspend and the list may change meanwhile; the key in the
        // copy still finds the right entry afterwards.
        const DetachedTabData record = _detached[locator.tab];
        QPointer<ATab> tab(record.tab);
        _setActive(tab, false);
        _updateWindowTitle();
        if (!tab->hasFocus()) {
            auto f = tab->requestFocus();
            co_await f;
        }
        _moveToTop(record.key, false);
        _showDetachedTabs = true;
        if (notify) notifyListeners();
        co_return tab.data();
    }

    TabInstance *inst = &tabInstance(*locator.instance);
    const int t = locator.tab;
    if (t < 0 || t >= inst->tabCount()) throw _rangeError(inst->tabCount());
    QPointer<ATab> tab(inst->_tabs[t]);
    bool changed = false;
    // An index that already points at t skips both deactivation and activation. Code that has
    // moved _activeIndex itself must therefore call _activateSelected if the tab there is not
    // active yet.
    if (t != inst->_activeIndex) {
        if (inst->_activeIndex >= 0 && inst->_activeIndex < inst->tabCount()) {
            QPointer<ATab> previous(inst->_tabs[inst->_activeIndex]);
            // Stops listening first, so changes the old tab reports while it deactivates do not
            // notify listeners halfway through the switch.
            _unlisten(previous);
            if (previous->active()) {
                auto d = previous->deactivate();
                co_await d;
            }
        }
        if (!tab) co_return activeTab();  // closed while the previous one deactivated
        // Deactivating may have let other tabs close or move, so the index is taken from the tab
        // and not from t.
        const int now = inst->indexOf(tab);
        if (now < 0) co_return activeTab();
        inst->_activeIndex = now;
        _listen(tab);
        if (!tab->active()) {
            auto a = tab->activate();
            co_await a;
        }
        changed = true;
    }
    if (!tab) co_return activeTab();
    if (_active != tab) {
        _setActive(tab, false);
        changed = true;
    }
    // Also when the tab already became the active one while it activated (a
    // reload answered in its file check makes it notify, and a tab that
    // notifies is made active): the title must follow it all the same.
    _updateWindowTitle();
    if (!tab->hasFocus()) {
        auto f = tab->requestFocus();
        co_await f;
    }
    // Not awaited, so select can complete without waiting for the tab's own focus work.
    if (tab) veltraui::runDetached(tab->gotFocus(), "tab gotFocus");
    if (changed || notify) notifyListeners();
    co_return tab.data();
}

QCoro::Task<CloseActions> TabManager::close(ATab *tab, bool several, CloseActions action) {
    const auto where = locate(tab);
    // An unknown tab and the home tab both answer cancel, and no hook is run.
    if (!where || _isHome(*where)) co_return CloseActions::cancel;
    // Noted now because _disposeTab clears _active, after which the question could no longer be
    // answered.
    const bool wasActive = _active == tab;
    QPointer<ATab> guard(tab);

    if (!where->instance) {
        auto hook = tab->onClose(several, action);
        const CloseActions answer = co_await hook;
        if (answer == CloseActions::cancel || !guard) co_return answer;
        if (!isTabDetached(tab)) co_return answer;  // closed by somebody else meanwhile
        auto last = tab->closing();
        co_await last;
        if (!guard || !isTabDetached(tab)) co_return answer;
        _unlisten(tab);
        std::erase_if(_detached, [tab](const DetachedTabData &d) { return d.tab == tab; });
        _disposeTab(tab);
        if (wasActive) {
            if (!_detached.empty()) {
                // Any remaining detached tab is preferred to a strip. Index 0 is the bottom one,
                // and select moves it to the top.
                auto s = select(TabLocator{std::nullopt, 0}, false);
                co_await s;
            } else {
                TabInstance &last = *_instances.back();
                if (last.tabCount() > 0) {
                    auto s = select(TabLocator{instanceCount() - 1, last._activeIndex}, false);
                    co_await s;
                }
            }
        }
        notifyListeners();
        co_return answer;
    }

    const int i = *where->instance;
    TabInstance *inst = _instances[i].get();
    auto closing = inst->close(tab, several, false);
    const CloseActions answer = co_await closing;
    if (wasActive) {
        std::optional<TabLocator> next;
        // If strip i was emptied and removed, index i now names the strip that slid into its
        // place. Only when there is none, or it is empty, is the strip on the left tried. With
        // strips 0, 1 and 2, emptying strip 1 selects in the former strip 2.
        if (i < instanceCount() && _instances[i]->tabCount() > 0) {
            next = TabLocator{i, _instances[i]->_activeIndex};
        } else if (i - 1 >= 0 && i - 1 < instanceCount() && _instances[i - 1]->tabCount() > 0) {
            next = TabLocator{i - 1, _instances[i - 1]->_activeIndex};
        }
        if (next) {
            // The strip moved its index onto the successor already, so the
            // select below sees no change of index: activate it here.
            auto a = _activateSelected(_instances[*next->instance].get());
            co_await a;
            auto s = select(*next, false);
            co_await s;
        }
    } else if (answer != CloseActions::cancel && i < instanceCount()) {
        // The strip's new selected tab is shown at once; it must be activated
        // like every selected tab even though the active tab is elsewhere.
        auto a = _activateSelected(_instances[i].get());
        co_await a;
    }
    notifyListeners();
    co_return answer;
}

QCoro::Task<void> TabManager::closeActive() {
    ATab *tab = _active.data();
    if (!tab) co_return;
    auto c = close(tab, false);
    co_await c;
}

namespace {
// Keeps the manager's closing flag up while a closing walk runs, whatever
// way the coroutine leaves.
struct _ClosingScope {
    // A count and not a flag, so that when closing walks overlap, the first to end does not clear
    // the mark for the other.
    explicit _ClosingScope(int &depth) : _depth(depth) { ++_depth; }
    ~_ClosingScope() { --_depth; }
    _ClosingScope(const _ClosingScope &) = delete;
    _ClosingScope &operator=(const _ClosingScope &) = delete;
    int &_depth;
};
}  // namespace

QCoro::Task<bool> TabManager::closeAll() {
    const _ClosingScope closing(_closingTabs);
    CloseActions previous = CloseActions::ok;
    const int n = static_cast<int>(allTabs().size());
    for (int i = n - 1; i >= 0; --i) {
        // Read afresh on each pass because the hooks may have changed the lists; the check below
        // skips an index that no longer exists.
        const auto all = allTabs();
        if (i >= static_cast<int>(all.size())) continue;
        auto c = close(all[i], false, previous);
        previous = co_await c;
        if (previous == CloseActions::cancel) co_return false;
    }
    co_return true;
}

QCoro::Task<void> TabManager::closeAllDetachedTabs() {
    CloseActions previous = CloseActions::ok;
    // Works on a copy, since close erases records and select reorders them. A refusal does not end
    // this walk; the answer is handed on to the next tab.
    const auto copy = _detached;
    for (const DetachedTabData &record : copy) {
        auto c = close(record.tab, true, previous);
        previous = co_await c;
    }
}

// Asks the tabs whether the application may close but removes none of them. Detached tabs come
// first, then the strips, and home is left out. Each one is selected before its hook runs, so the
// user sees the tab in question, and the first cancel ends the walk with false.
QCoro::Task<bool> TabManager::closeApp() {
    const _ClosingScope closing(_closingTabs);
    CloseActions previous = CloseActions::ok;
    const auto detachedCopy = _detached;
    for (const DetachedTabData &record : detachedCopy) {
        QPointer<ATab> tab(record.tab);
        const auto where = locate(tab);
        if (!where) continue;
        auto s = select(*where, true);
        co_await s;
        if (!tab) continue;
        // Counts all open tabs including home: home and one other make 2 and give false, home and
        // two others make 3 and give true.
        const bool several = allTabs().size() > 2;
        auto hook = tab->onClose(several, previous);
        previous = co_await hook;
        if (previous == CloseActions::cancel) co_return false;
    }
    // Weak pointers, because a tab later in the list may be deleted while an earlier one is still
    // asking.
    std::vector<QPointer<ATab>> stripTabs;
    for (ATab *t : allTabs())
        if (!isTabDetached(t) && !_isHome(t)) stripTabs.emplace_back(t);
    for (const QPointer<ATab> &tab : stripTabs) {
        const auto where = tab ? locate(tab) : std::nullopt;
        if (!where) continue;
        auto s = select(*where, true);
        co_await s;
        if (!tab) continue;
        const bool several = allTabs().size() > 2;
        auto hook = tab->onClose(several, previous);
        previous = co_await hook;
        if (previous == CloseActions::cancel) co_return false;
    }
    co_return true;
}

// Takes over the real tab in all cases: it either enters the loading tab's slot or is disposed
// when that slot no longer exists. A null loading pointer counts as a closed tab.
QCoro::Task<void> TabManager::replaceWith(ATab *loading, ATab *real) {
    if (!locate(loading)) {
        _disposeTab(real, false);
        co_return;
    }
    QPointer<ATab> guard(loading);
    const bool wasActive = _active == loading;
    if (wasActive) {
        _unlisten(loading);
        if (loading->active()) {
            auto d = loading->deactivate();
            co_await d;
        }
    }
    // The slot may have moved or gone during the deactivation, so its position is looked up only
    // now, and no co_await stands between this and the write into the slot.
    const auto where = guard ? locate(loading) : std::nullopt;
    if (!where) {  // closed while it deactivated
        _disposeTab(real, false);
        co_return;
    }
    // The real tab must be activated whenever its slot is shown: when it was
    // the active tab, the selected tab of its strip, or a detached window.
    bool shown = wasActive;
    if (where->instance) {
        TabInstance &inst = *_instances[*where->instance];
        shown = shown || inst._activeIndex == where->tab;
        // Written in place, so the order of the strip and its selected index remain valid without
        // adjustment.
        inst._tabs[where->tab] = real;
    } else {
        shown = true;
        _detached[where->tab] = _detached[where->tab].withTab(real);
    }
    // Done after the slot was refilled, so the listeners notified from here find the real tab in
    // it. It also clears _active, which is why wasActive was saved above.
    _disposeTab(loading);
    if (shown) {
        _listen(real);
        if (!real->active()) {
            auto a = real->activate();
            co_await a;
        }
    }
    if (wasActive) _setActive(real, false);
    notifyListeners();
}

// Goes right within the strip, then to the first tab of the next strip that has any, then back to
// strip 0. With 3 tabs in strip 0 and 2 in strip 1, (0,2) leads to (1,0) and (1,1) leads to (0,1),
// passing over home. With a detached tab active it does nothing.
QCoro::Task<void> TabManager::selectNextTab() {
    const auto where = locate(_active.data());
    TabInstance &first = *_instances.front();
    std::optional<TabLocator> target;
    if (!where) {
        target = TabLocator{0, first.tabCount() > 1 ? 1 : 0};
    } else if (!where->instance) {
        co_return;
    } else if (where->tab < _instances[*where->instance]->tabCount() - 1) {
        target = where->withTab(where->tab + 1);
    } else {
        for (int i = *where->instance + 1; i < instanceCount() && !target; ++i)
            if (_instances[i]->tabCount() > 0) target = TabLocator{i, 0};
        if (!target) target = TabLocator{0, first.tabCount() > 1 ? 1 : 0};
    }
    // Strip 0 may be empty, and select would then throw a range error.
    if (target->instance == 0 && first.tabCount() == 0) co_return;
    auto s = select(*target, true);
    co_await s;
}

QCoro::Task<void> TabManager::selectPreviousTab() {
    const auto where = locate(_active.data());
    TabInstance &first = *_instances.front();
    std::optional<TabLocator> target;
    if (!where) {
        target = TabLocator{0, first.tabCount() > 1 ? 1 : 0};
    } else if (!where->instance) {
        // Detached tabs are outside the cycle in this direction too.
        co_return;
    } else if (where->tab >= 1 && !(*where->instance == 0 && where->tab == 1)) {
        // Reached for a plain step left. From tab 1 of strip 0 the step would land on home, so
        // that case wraps round in the branch below.
        target = where->withTab(where->tab - 1);
    } else {
        const int current = *where->instance;
        if (current > 0) {
            for (int i = current - 1; i >= 0 && !target; --i)
                if (_instances[i]->tabCount() > 0) target = TabLocator{i, _instances[i]->tabCount() - 1};
        } else {
            // From the start of strip 0 the search begins at the last strip: with 3 tabs in strip
            // 0 and 2 in strip 1, (0,1) leads to (1,1). With strip 0 alone it leads to (0,2).
            for (int i = instanceCount() - 1; i >= 0 && !target; --i)
                if (_instances[i]->tabCount() > 0) target = TabLocator{i, _instances[i]->tabCount() - 1};
        }
        if (!target) target = TabLocator{0, 0};
    }
    if (target->instance == 0 && first.tabCount() == 0) co_return;
    auto s = select(*target, true);
    co_await s;
}

void TabManager::gotFocus() {
    TabInstance &first = *_instances.front();
    if (first.tabCount() == 0) return;
    // Only the selected tab of strip 0 is told, even when the active tab is elsewhere.
    veltraui::runDetached(first.activeTab()->gotFocus(), "tab gotFocus");
}

// --- moving, detaching, re-attaching ------------------------------------------

ATab *TabManager::_takeForTransfer(const TabLocator &locator, bool duplicate, TabInstance *&source) {
    // Handed back so that the caller can activate or delete the strip once the tab has left it.
    source = &tabInstance(*locator.instance);
    const int p = locator.tab;
    if (p < 0 || p >= source->tabCount()) throw _rangeError(source->tabCount());
    ATab *tab = source->_tabs[p];
    if (duplicate) {
        auto *d = dynamic_cast<DuplicableTab *>(tab);
        if (!d || !d->isDuplicable()) throw std::logic_error("tab is not duplicable");
        // The original stays where it is and the strip is unchanged; the caller gets a new tab
        // that it must place.
        return d->duplicate();
    }
    source->_tabs.erase(source->_tabs.begin() + p);
    // Keeps the same tab selected when one before it leaves (`p < a`); the
    // left neighbour takes the place of a selected tab that leaves.
    const int a = source->_activeIndex;
    const int m = source->tabCount();
    if ((p <= a || a >= m - 1) && a > 0) source->_activeIndex = a - 1;
    return tab;
}

// Completes a change of _activeIndex made without select: starts listening to the selected tab and
// activates it if it is not active yet. Calling it again for an active tab does nothing further.
QCoro::Task<void> TabManager::_activateSelected(TabInstance *instance) {
    if (instance->tabCount() == 0) co_return;
    QPointer<ATab> tab(instance->activeTab());
    _listen(tab);
    if (tab && !tab->active()) {
        auto a = tab->activate();
        co_await a;
    }
}

// targetInstance may equal the number of strips, which asks for a new one at the end. The checks
// come before the tab is taken out, so a refused move leaves the strips as they were.
QCoro::Task<void> TabManager::moveTab(TabLocator locator, int targetInstance, bool duplicate) {
    if (locator.instance == targetInstance) co_return;
    if (_isHome(locator)) throw std::logic_error("cannot move home tab");
    if (!locator.instance) throw std::logic_error("cannot move a detached tab");
    if (targetInstance < 0 || targetInstance > instanceCount()) throw _rangeError(instanceCount());
    TabInstance *source = nullptr;
    ATab *moving = _takeForTransfer(locator, duplicate, source);
    if (targetInstance == instanceCount()) createInstance();
    TabInstance &target = *_instances[targetInstance];
    target._tabs.push_back(moving);
    // Selected before an emptied source strip is deleted, because that deletion shifts later
    // strips down: moving the only tab of strip 1 to strip 2 makes the target strip 1 afterwards.
    auto s = select(TabLocator{targetInstance, target.tabCount() - 1}, false);
    co_await s;
    if (source->tabCount() == 0) {
        deleteInstance(source);
    } else if (!duplicate && std::any_of(_instances.begin(), _instances.end(),
                                         [source](const auto &i) { return i.get() == source; })) {
        // Reached only if the source strip is still listed, since it may have been removed while
        // select was waiting.
        auto a = _activateSelected(source);
        co_await a;
    }
    notifyListeners();
}

QCoro::Task<void> TabManager::detachTab(QSizeF maxSize, TabLocator locator, bool duplicate) {
    if (_isHome(locator)) throw std::logic_error("cannot detach home tab");
    if (!locator.instance) throw std::logic_error("cannot detach a detached tab");
    TabInstance *source = nullptr;
    QPointer<ATab> tab(_takeForTransfer(locator, duplicate, source));
    const bool sourceLeft = source->tabCount() == 0;
    if (sourceLeft) deleteInstance(source);

    // A third of the given area, but at least 400 by 300: an area of 1500 by 900 gives a window of
    // 500 by 300.
    const double w = std::max(maxSize.width() / 3, 400.0);
    const double h = std::max(maxSize.height() / 3, 300.0);
    _listen(tab);
    if (!tab->active()) {
        auto a = tab->activate();
        // During this wait the tab is in no strip and not yet in _detached, so locate does not
        // find it.
        co_await a;
    }
    if (!tab) co_return;
    // The tab is the timer's context object, so Qt drops the call if the tab is deleted first.
    QTimer::singleShot(0, tab.data(), [tab] {
        if (!tab) return;
        veltraui::runDetached(tab->requestFocus(), "tab requestFocus");
        veltraui::runDetached(tab->gotFocus(), "tab gotFocus");
    });
    veltraui::runDetached(tab->requestFocus(), "tab requestFocus");
    _setActive(tab, false);

    const int k = static_cast<int>(_detached.size());
    // Each further window is shifted 40 to the right and 40 down until it meets the edge. For 1500
    // by 900, x runs 900, 940, 980 and stays at 1000, while y starts at 100 and stops at 600. The
    // outer max keeps the offset at 0 when the area is smaller than the window.
    const double x = std::max(0.0, std::min(maxSize.width() - w - 100 + 40.0 * k, maxSize.width() - w));
    const double y = std::max(0.0, std::min(100 + 40.0 * k, maxSize.height() - h));
    // The original locator goes into the record so that attachTab can put the tab back near its
    // old place.
    _detached.push_back(DetachedTabData{_newKey(), tab, QSizeF(w, h), QPointF(x, y), locator});
    _showDetachedTabs = true;
    if (!sourceLeft && !duplicate) {
        auto a = _activateSelected(source);
        co_await a;
    }
    notifyListeners();
}

QCoro::Task<void> TabManager::attachTab(DetachedTabData record) {
    // The caller's record is a copy and may be out of date, so the live entry is found by key; an
    // unknown key means there is nothing left to attach.
    const auto it = std::find_if(_detached.begin(), _detached.end(),
                                 [&record](const DetachedTabData &d) { return d.key == record.key; });
    if (it == _detached.end()) co_return;
    ATab *tab = it->tab;
    int i = 0;
    int position = 0;
    if (record.locator.instance && *record.locator.instance < instanceCount()) {
        i = *record.locator.instance;
        // The strip may have shrunk since: a remembered position 5 in a strip of 2 tabs becomes 2,
        // its end. If the strip's index no longer exists, the tab goes to the end of strip 0.
        position = std::clamp(record.locator.tab, 0, _instances[i]->tabCount());
    } else {
        position = _instances[0]->tabCount();
    }
    TabInstance &inst = *_instances[i];
    // The strip's selected tab stays the same one until the select below
    // releases it.
    if (inst.tabCount() > 0 && position <= inst._activeIndex) ++inst._activeIndex;
    inst._tabs.insert(inst._tabs.begin() + position, tab);
    // Insertion and removal have no co_await between them, so no other code sees the tab in both
    // lists.
    _detached.erase(it);
    auto s = select(TabLocator{i, position}, false);
    co_await s;
    notifyListeners();
}

void TabManager::detachedTabToTop(const DetachedTabData &record) { _moveToTop(record.key, true); }

// The end of _detached is the top. Moving an entry changes the indexes of those after it, so
// locators of detached tabs must not be kept across a select.
void TabManager::_moveToTop(const QString &key, bool notify) {
    const auto it = std::find_if(_detached.begin(), _detached.end(), [&key](const DetachedTabData &d) { return d.key == key; });
    if (it == _detached.end()) return;
    DetachedTabData moved = *it;
    _detached.erase(it);
    _detached.push_back(std::move(moved));
    if (notify) notifyListeners();
}

// Stores the geometry without notifying the listeners; an unknown key changes nothing.
void TabManager::setDetachedGeometry(const QString &key, QSizeF size, QPointF offset) {
    for (DetachedTabData &d : _detached) {
        if (d.key != key) continue;
        d.size = size;
        d.offset = offset;
    }
}

// The new strip is empty and nobody is notified, so the caller should add a tab and notify
// afterwards.
int TabManager::createInstance() {
    _instances.push_back(std::make_unique<TabInstance>(this));
    return instanceCount() - 1;
}

void TabManager::deleteInstance(TabInstance *instance) {
    // Starts at 1, so a request to delete strip 0 has no effect and that strip stays even when
    // empty. Removing any other strip lowers the index of those after it by one.
    for (int i = 1; i < instanceCount(); ++i) {
        if (_instances[i].get() != instance) continue;
        // Callers may be running inside a member coroutine of the instance:
        // free it on the next loop turn, not now.
        _retired.push_back(std::move(_instances[i]));
        _instances.erase(_instances.begin() + i);
        // Only the first strip retired sets the timer; others retired before it fires are freed by
        // the same clear.
        if (_retired.size() == 1)
            QTimer::singleShot(0, this, [this] { _retired.clear(); });
        notifyListeners();
        return;
    }
}

}  // namespace veltra_edit
