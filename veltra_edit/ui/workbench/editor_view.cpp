/*
 * Turns the tab manager's instance list and detached records into widgets, and turns keys and
 * drags back into manager calls. The flow is one-way: a shortcut, a window callback or a drag
 * changes the manager, its notification runs rebuild(), and that resizes the strip list, refreshes
 * the strips and then matches the detached windows to their records. Strips are matched by
 * position, windows by record key. Tab bodies are merely borrowed, so a strip has to release its
 * body before the strip is destroyed.
 */
#include "veltra_edit/ui/workbench/editor_view.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/ui/workbench/detached/detached_tab_view.h"
#include "veltra_edit/ui/workbench/retire.h"
#include "veltra_edit/ui/workbench/tab_strip/tab_strip_view.h"
#include "veltraui/dialogs/dialogs.h"

#include <QHBoxLayout>
#include <QShortcut>

namespace veltra_edit {

EditorView::EditorView(TabManager &manager, QWidget *parent) : QWidget(parent), _manager(manager) {
    _row = new QWidget(this);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(1);
    _hook = _manager.addListener([this] { rebuild(); });

    // The keys work while the focus is in this view or a child of it. Auto-repeat is off, so
    // holding a key down moves the tab one strip and not through the whole row.
    auto shortcut = [this](const QKeySequence &keys, std::function<QCoro::Task<void>()> run) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, [run] { veltraui::runDetached(run(), "move tab"); });
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { return toLeft(false); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { return toRight(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left), [this] { return toLeft(true); });
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right), [this] { return toRight(true); });
    // The listener reports later changes only, so the tabs that exist already are shown by this
    // first call.
    rebuild();
}

EditorView::~EditorView() {
    // Unhooked first, so that no notification can run rebuild() on a view that is being torn down.
    _manager.removeListener(_hook);
    // The bodies shown belong to their tabs, which outlive this view.
    for (TabStripView *s : _strips) s->release();
    // Deleted here while _drag and the other members their callbacks use still exist; ~QWidget
    // would get to its children after those members are gone.
    qDeleteAll(_detached);
    _detached.clear();
}

void EditorView::resizeEvent(QResizeEvent *) {
    _row->setGeometry(rect());
    for (TabStripView *s : _strips) s->setMaxSize(size());
}

void EditorView::rebuild() {
    if (_rebuilding) return;  // a refresh that makes the manager notify again
    _rebuilding = true;
    const int count = _manager.instanceCount();
    // Strips go from the end whichever instance was closed: with three strips and two instances
    // left, strip 2 goes, and the refresh below gives strips 0 and 1 their new contents.
    while (static_cast<int>(_strips.size()) > count) {
        // The page still holds the body of its last tab, which belongs to
        // the tab (now elsewhere): give it back before the page goes.
        _strips.back()->release();
        _rowLayout->removeWidget(_strips.back());
        retireWidget(_strips.back());
        _strips.pop_back();
    }
    while (static_cast<int>(_strips.size()) < count) {
        auto *strip = new TabStripView(_manager, static_cast<int>(_strips.size()), _row);
        _rowLayout->addWidget(strip, 1);
        _strips.push_back(strip);
    }
    for (int i = 0; i < count; ++i) {
        _strips[i]->setInstanceIndex(i);
        _strips[i]->setMaxSize(size());
        _strips[i]->refresh();
    }
    // A page gives back the body it showed before (hides it, unparents it),
    // even when another strip took that body over meanwhile.
    for (TabStripView *s : _strips) s->reclaimBody();

    // Detached windows, keyed by their record; later records on top.
    const auto records = _manager.detachedTabs();
    QSet<QString> keep;
    for (const DetachedTabData &r : records) keep.insert(r.key);
    // erase() returns the next entry, so the iterator advances by hand only when the entry is
    // kept.
    for (auto it = _detached.begin(); it != _detached.end();) {
        if (!keep.contains(it.key())) {
            retireWidget(it.value());
            it = _detached.erase(it);
        } else {
            ++it;
        }
    }
    for (const DetachedTabData &r : records) {
        DetachedTabView *view = _detached.value(r.key);
        if (!view) {
            // The callbacks get the record as an argument and don't capture r, because a window is
            // reused across rebuilds and setRecord() replaces its record.
            DetachedTabView::Callbacks cb;
            cb.dragStart = [this](const DetachedTabData &d, QPointF pointer, GrabbedEdges edges) {
                _drag.start(pointer, d.offset, d.size, edges, detachedLimit());
            };
            cb.dragUpdate = [this](const DetachedTabData &d, QPointF pointer) { _dragUpdate(d, pointer); };
            cb.attach = [this](const DetachedTabData &d) { veltraui::runDetached(_manager.attachTab(d), "attach tab"); };
            cb.close = [this](const DetachedTabData &d) {
                // The lambda captures nothing: parameters live on in the coroutine frame, while
                // captures would die with the temporary closure at the first suspension. The
                // QPointer turns null if the tab is deleted first.
                veltraui::runDetached([](TabManager &m, QPointer<ATab> tab) -> QCoro::Task<void> {
                    if (!tab) co_return;
                    auto c = m.close(tab.data(), false);
                    co_await c;
                }(_manager, QPointer<ATab>(d.tab)),
                                      "close detached tab");
            };
            cb.focus = [this](const DetachedTabData &d) {
                if (_manager.activeTabOrNull() == d.tab) return;
                ATab *tab = d.tab;
                if (auto where = _manager.findTabFirstWhere([tab](ATab *t) { return t == tab; })) {
                    auto s = _manager.select(*where, true);
                    veltraui::runDetached([](QCoro::Task<ATab *> t) -> QCoro::Task<void> { co_await t; }(std::move(s)),
                                          "select detached tab");
                }
            };
            view = new DetachedTabView(r, cb, this);
            _detached.insert(r.key, view);
            view->show();
        } else {
            view->setRecord(r);
        }
        view->setShown(_manager.showDetachedTabs());
        view->raise();
    }
    _rebuilding = false;
}

// Starts from the record's geometry, lets _drag adjust the two local copies, and stores the result
// under the record's key. The window then gets the record as the manager now holds it, since the
// one passed in still has the old geometry.
void EditorView::_dragUpdate(const DetachedTabData &record, QPointF pointer) {
    QPointF position = record.offset;
    QSizeF size = record.size;
    _drag.update(pointer, position, size, detachedLimit());
    _manager.setDetachedGeometry(record.key, size, position);
    if (DetachedTabView *view = _detached.value(record.key)) {
        for (const DetachedTabData &d : _manager.detachedTabs())
            if (d.key == record.key) view->setRecord(d);
    }
}

QCoro::Task<void> EditorView::_move(int delta, bool duplicate) {
    ATab *tab = _manager.activeTabOrNull();
    if (!tab) co_return;
    if (duplicate && !isExactlyEditorTab(tab)) co_return;
    const auto where = _manager.findTabFirstWhere([tab](ATab *t) { return t == tab; });
    // The first tab of the first strip stays where it is, and so does a tab that is in no strip.
    if (!where || !where->instance || (*where->instance == 0 && where->tab == 0)) co_return;
    const int i = *where->instance;
    if (delta < 0 && i == 0) co_return;
    // With two strips, moving right from strip 1 asks for index 2, one past the end. That is
    // allowed while other tabs stay behind, but not for a lone tab.
    if (delta > 0 && i == _manager.instanceCount() - 1 && _manager.tabInstance(i).tabCount() == 1) co_return;
    auto m = _manager.moveTab(*where, i + delta, duplicate);
    co_await m;
}

QCoro::Task<void> EditorView::toLeft(bool duplicate) {
    auto m = _move(-1, duplicate);
    co_await m;
}

QCoro::Task<void> EditorView::toRight(bool duplicate) {
    auto m = _move(1, duplicate);
    co_await m;
}

}  // namespace veltra_edit
