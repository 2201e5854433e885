/*
 * Builds one strip widget around a tab page and keeps it in step with the tab manager. User input
 * goes from the page's callbacks, the buttons and the shortcuts to the model or the manager,
 * mostly as tasks run detached. State comes back through refresh(), which reads the instance, the
 * active tab and the detached-tabs flag again and hands them to the page. The page may lose the
 * shown body to another strip, so reclaimBody() and release() both work by emptying the page.
 */
#include "veltra_edit/ui/workbench/tab_strip/tab_strip_view.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/menu/flyout.h"
#include "veltraui/tabs/tab_strip.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltra_edit {

using veltra_edit::i18n::t;

namespace {

// An entry with children becomes a group, built by recursion, and its own action and trailing text
// are then not used. An entry without children becomes a plain item. The order of the entries is
// kept at each level.
std::vector<veltraui::ContextMenuItemPtr> _toItems(const std::vector<TabMenuEntry> &entries) {
    std::vector<veltraui::ContextMenuItemPtr> items;
    for (const TabMenuEntry &e : entries) {
        veltraui::TileSlot trailing;
        if (e.trailing) trailing = veltraui::TileSlot::label(*e.trailing);
        if (!e.children.empty()) {
            items.push_back(std::make_shared<veltraui::ContextMenuGroup>(e.label, _toItems(e.children)));
        } else {
            items.push_back(std::make_shared<veltraui::ContextMenuItem>(e.label, e.action, veltraui::TileSlot{}, trailing));
        }
    }
    return items;
}

// The button is also the context object of the theme connection, so deleting the button ends the
// connection and the captured pointer is not used afterwards.
QToolButton *_iconButton(char16_t glyph, const QString &tip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16));
    // The glyph is painted in the theme's text colour: repaint it when the
    // theme changes, or it stays dark on a dark strip.
    QObject::connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, b,
                     [b, glyph] { b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16)); });
    b->setToolTip(tip);
    b->setFixedSize(30, 30);
    return b;
}

}  // namespace

// The manager is held by reference and must outlive the strip. The model starts with a maximum
// size of 1200 by 900, which stands until setMaxSize() is called.
TabStripView::TabStripView(TabManager &manager, int instanceIndex, QWidget *parent)
    : QWidget(parent), _manager(manager), _model(manager, instanceIndex, QSizeF(1200, 900)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks are filled in before the page is created, because its constructor takes them.
    veltraui::VeltraTabPage::Callbacks cb;
    cb.onChanged = [this](int position) { veltraui::runDetached(_model.tabChanged(position), "select tab"); };
    cb.onReorder = [this](int from, int to) { veltraui::runDetached(_model.tabReorder(from, to), "reorder tab"); };
    cb.onCloseTab = [this](ATab *tab) { veltraui::runDetached(_model.closeTab(tab), "close tab"); };
    cb.onTabSecondaryTap = [this](ATab *tab, QPoint pos) { _showTabMenu(tab, pos); };
    _page = new veltraui::VeltraTabPage(cb, this);
    layout->addWidget(_page);

    // The end of the strip: new tab, open and the features' new files, and
    // (last strip only, while detached tabs exist) the detached-tabs toggle.
    auto *trailing = new QWidget;
    trailing->setFixedHeight(40);
    auto *row = new QHBoxLayout(trailing);
    // The margins fit the buttons: 40 high less 5 above and 5 below leaves 30, the fixed height
    // set in _iconButton.
    row->setContentsMargins(4, 5, 4, 5);
    row->setSpacing(2);
    auto *add = _iconButton(veltraui::glyph::add, t().home.actions.newFile, trailing);
    connect(add, &QToolButton::clicked, this, [this] { veltraui::runDetached(_model.newTab(), "new tab"); });
    row->addWidget(add);
    auto *more = new veltraui::MoreMenu(
        [](std::function<void()> close) {
            QList<QWidget *> entries;
            auto &actions = WorkbenchActions::shared();
            entries << new veltraui::VeltraMenuFlyoutItem(
                veltraui::TileSlot::glyph(veltraui::glyph::folder), t().base.buttons.open, {},
                [close, &actions] {
                    close();
                    if (actions.openFiles) actions.openFiles();
                },
                bool(actions.openFiles));
            if (actions.newFileActions) {
                for (const auto &entry : actions.newFileActions()) {
                    auto action = std::dynamic_pointer_cast<const code_editor::ActionMenuData>(entry);
                    // The cast gives null for entries of another kind, and those are left out of
                    // the menu.
                    if (!action) continue;
                    entries << new veltraui::VeltraMenuFlyoutItem(
                        veltraui::TileSlot{}, action->label(), {},
                        [close, action] {
                            close();
                            action->trigger();
                        },
                        action->enabled());
                }
            }
            return entries;
        },
        veltraui::glyph::chevronDown, trailing);
    row->addWidget(more);
    _toggle = _iconButton(veltraui::glyph::reveal, QString(), trailing);
    _toggle->setCheckable(true);
    // Qt emits customContextMenuRequested only under this policy.
    _toggle->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_toggle, &QToolButton::toggled, this, [this](bool on) {
        // The signal also fires for changes made in code, so only a value that differs from the
        // manager's is passed on.
        if (on != _manager.showDetachedTabs()) _manager.setShowDetachedTabs(on);
    });
    connect(_toggle, &QToolButton::customContextMenuRequested, this, [this](QPoint p) {
        veltraui::ContextMenuData data;
        data.width = 150;
        data.items.push_back(std::make_shared<veltraui::ContextMenuItem>(
            QStringLiteral("Fermer tout"),
            [this] { veltraui::runDetached(_manager.closeAllDetachedTabs(), "close detached tabs"); },
            veltraui::TileSlot::glyph(veltraui::glyph::close)));
        // The requested point is relative to the button, while the menu is placed in global
        // coordinates.
        veltraui::showContextMenu(data, _toggle->mapToGlobal(p));
    });
    row->addWidget(_toggle);
    _page->setTrailing(trailing);

    auto shortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *s = new QShortcut(keys, this);
        // The keys work only while the focus is in this strip or its children, so several strips
        // in one window can bind the same keys without becoming ambiguous.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        // Holding the keys down runs the operation once, not once per key repeat.
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down),
             [this] { veltraui::runDetached(_model.detach(true), "duplicate and detach"); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Down), [this] { veltraui::runDetached(_model.detach(false), "detach"); });
    // Qt reports Shift+Tab as Key_Backtab, so the combination has to be written this way to match.
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             [this] { veltraui::runDetached(_manager.selectPreviousTab(), "previous tab"); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { veltraui::runDetached(_manager.selectNextTab(), "next tab"); });
    // This comes last because refresh() uses both the page and the toggle.
    refresh();
}

void TabStripView::refresh() {
    // The strip can briefly outlive its instance after a deletion. It then keeps what it shows
    // instead of asking for an index that is out of range.
    if (_model.instanceIndex() >= _manager.instanceCount()) return;
    TabInstance &inst = _model.instance();
    _page->setTabs(inst.tabs(), _manager.activeTabOrNull(), inst.activeIndex());
    // With three instances, only the strip at index 2 can show the toggle.
    const bool last = _model.instanceIndex() == _manager.instanceCount() - 1;
    const bool show = last && !_manager.detachedTabs().empty();
    _toggle->setVisible(show);
    if (show && _toggle->isChecked() != _manager.showDetachedTabs()) {
        // Taking over the manager's value must not look like a click, so the button's signals are
        // held back until the end of this block.
        const QSignalBlocker block(_toggle);
        _toggle->setChecked(_manager.showDetachedTabs());
    }
}

// Nothing happens when no body is shown or when the body still sits inside this page. Otherwise
// the page is emptied first, so that refresh() sets the tabs from a blank state and not over a
// body that now has another parent.
void TabStripView::reclaimBody() {
    QWidget *body = _page->shownBody();
    if (!body || _page->isAncestorOf(body)) return;
    _page->setTabs({}, nullptr, -1);
    refresh();
}

// A refresh() after this would fill the page again, so the strip should be deleted without one in
// between.
void TabStripView::release() { _page->setTabs({}, nullptr, -1); }

// The menu is built anew from the model at each request, so its entries match the tab's current
// state.
void TabStripView::_showTabMenu(ATab *tab, QPoint globalPos) {
    veltraui::ContextMenuData data;
    data.width = 200;
    data.items = _toItems(_model.tabMenu(tab));
    veltraui::showContextMenu(data, globalPos);
}

}  // namespace veltra_edit
