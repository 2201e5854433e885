/*
 * Builds and paints the 40-px title bar and runs the flyouts that drop from it. Each change of the
 * parameters makes Menu tear down its row and lay it out again from the current values; the menu
 * bar and the shell's header are carried over, the other widgets are made anew. Flyouts are
 * children of the enclosing FrameHost, not of the bar, so the bar tracks them through guarded
 * pointers. For each one a barrier goes into the overlay first and the flyout second, because the
 * host raises entries in that order and the flyout must end up on top.
 */
#include "veltraui/src/frame/title_bar.h"

#include "veltraui/src/frame/caption.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/icons/icons.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/src/support/support.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace veltraui {

using code_editor::ActionMenuData;
using code_editor::DividerMenuData;
using code_editor::GroupMenuData;
using code_editor::MenuData;
using code_editor::MenuDataPtr;

namespace {

// A flat, square-cornered menu-bar entry as high as the title bar.
class _EntryButton : public QWidget {
public:
    // The open state is asked for at paint time and not stored here, so whoever changes it must
    // call update() on the button.
    _EntryButton(MenuDataPtr entry, std::function<bool()> isOpen, QWidget *parent)
        : QWidget(parent), entry(std::move(entry)), _isOpen(std::move(isOpen)) {
        setAttribute(Qt::WA_Hover);
        setFont(ThemeManager::uiFont(9.5));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    MenuDataPtr entry;
    std::function<void()> onPressed, onHovered;

    // The 24 px are 12 on each side, matching the x where painting starts; an icon adds its 16 px
    // plus a gap of 6. A label 50 px wide gives 74, or 96 with an icon.
    QSize sizeHint() const override {
        int w = QFontMetrics(font()).horizontalAdvance(entry->label()) + 24;
        if (entry->icon()) w += 22;
        return {w, 40};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor blue = QColor::fromRgba(0xFF0078D4);
        // Pressed or open wins over hover, so the entry whose flyout is showing keeps the stronger
        // fill while the pointer is elsewhere.
        if (_pressed || _isOpen()) {
            p.fillRect(rect(), withAlpha(blue, 0.6));
        } else if (underMouse() && entry->enabled()) {
            p.fillRect(rect(), withAlpha(blue, 0.3));
        }
        const QColor fg = entry->enabled() ? QColor(255, 255, 255) : withAlpha(QColor(255, 255, 255), 0.7);
        qreal x = 12;
        if (entry->icon()) {
            QPixmap pm = entry->icon()->pixmap(QSize(16, 16), devicePixelRatioF());
            p.drawPixmap(QPointF(x, (height() - 16) / 2.0), pm);
            x += 22;
        }
        p.setPen(fg);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter, entry->label());
    }
    void enterEvent(QEnterEvent *) override {
        update();
        if (onHovered) onHovered();
    }
    void leaveEvent(QEvent *) override { update(); }
    // Acts on the press, not the release, so a flyout opens as soon as the button goes down. A
    // disabled entry ignores the press but still reports hovering.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !entry->enabled()) return;
        _pressed = true;
        update();
        if (onPressed) onPressed();
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        _pressed = false;
        update();
    }

private:
    std::function<bool()> _isOpen;
    bool _pressed = false;
};

// A transparent area that closes something on the first press inside it.
class _Barrier : public QWidget {
public:
    _Barrier(std::function<void()> onPress, QWidget *parent = nullptr) : QWidget(parent), _onPress(std::move(onPress)) {}

protected:
    void mousePressEvent(QMouseEvent *) override {
        // The copy keeps the callable alive while it runs, even if running it destroys this
        // barrier and with it the member.
        auto cb = _onPress;
        cb();
    }

private:
    std::function<void()> _onPress;
};

// A filled label for the version tag. Its width is fixed to the text plus 10 px on each side, so a
// text of 30 px gives 50; the height is left to the row.
class _TagItem : public QWidget {
public:
    explicit _TagItem(Tag tag, QWidget *parent) : QWidget(parent), _tag(std::move(tag)) {
        setFont(ThemeManager::uiFont(9, QFont::Bold));
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(_tag.text) + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _tag.colour);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, _tag.text);
    }

private:
    Tag _tag;
};

// The logo: a secondary click opens the window menu, a double click asks to
// close the window.
class _Logo : public QLabel {
public:
    _Logo(Menu *menu, QWidget *parent) : QLabel(parent), _menu(menu) {}

protected:
    // Handling the press here, without passing it on, keeps it from reaching the drag area that
    // holds the logo.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::RightButton) _menu->showWindowMenu(e->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        // This goes through the window's closeEvent, so a close handler can still refuse.
        if (e->button() == Qt::LeftButton) window()->close();
    }

private:
    Menu *_menu;
};

TileSlot _menuIcon(const MenuData &entry, std::optional<QColor> colour = std::nullopt) {
    TileSlot slot;
    // Only action entries carry a fixed icon width; for a group the cast gives null and the slot
    // keeps its default.
    if (auto *a = dynamic_cast<const ActionMenuData *>(&entry)) slot.fixedWidth = a->fixedIconWidth();
    if (entry.icon()) slot.icon = *entry.icon();
    slot.colour = colour;
    return slot;
}

}  // namespace

// ---- VeltraMenuBuilderWidget ------------------------------------------------

VeltraMenuBuilderWidget::VeltraMenuBuilderWidget(std::vector<std::shared_ptr<const MenuData>> entries,
                                                 QWidget *parent)
    : QWidget(parent) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    setEntries(std::move(entries));
}

// Both widgets belong to the frame host and would outlive this bar if not deleted here. If the
// host has already destroyed them, the guarded pointers are null and the deletes do nothing.
VeltraMenuBuilderWidget::~VeltraMenuBuilderWidget() {
    delete _barrier.data();
    delete _flyout.data();
}

void VeltraMenuBuilderWidget::setEntries(std::vector<std::shared_ptr<const MenuData>> entries) {
    _entries = std::move(entries);
    _rebuild();
}

void VeltraMenuBuilderWidget::_rebuild() {
    qDeleteAll(_buttons);
    _buttons.clear();
    for (int i = 0; i < int(_entries.size()); ++i) {
        // The callbacks hold an index, not the entry. That stays valid because the buttons are
        // recreated whenever _entries is replaced. The open group is matched by pointer, so
        // passing the same group objects again keeps the open button highlighted after a rebuild.
        auto *b = new _EntryButton(_entries[size_t(i)], [this, i] {
            auto g = std::dynamic_pointer_cast<const GroupMenuData>(_entries[size_t(i)]);
            return g && g == _open;
        }, this);
        b->onPressed = [this, i] { _pressed(i); };
        b->onHovered = [this, i] { _hovered(i); };
        _row->addWidget(b);
        _buttons << b;
    }
}

void VeltraMenuBuilderWidget::_pressed(int index) {
    const auto &entry = _entries[size_t(index)];
    // The shared pointer held here keeps the action alive during trigger(), even if that replaces
    // the entries.
    if (auto action = std::dynamic_pointer_cast<const ActionMenuData>(entry)) {
        action->trigger();
        return;
    }
    auto group = std::dynamic_pointer_cast<const GroupMenuData>(entry);
    if (!group) return;
    if (_open == group) {
        closeFlyout();
        return;
    }
    // showFlyout() does nothing while a group is open, so the old one has to be closed first.
    if (_open) closeFlyout();
    showFlyout(group, _buttons[index]->mapTo(window(), QPoint(0, 0)));
}

// Hovering only switches between groups: it needs a flyout already open, and a different, enabled
// group under the pointer.
void VeltraMenuBuilderWidget::_hovered(int index) {
    auto group = std::dynamic_pointer_cast<const GroupMenuData>(_entries[size_t(index)]);
    if (!group || !_open || _open == group || !group->enabled()) return;
    // No repaint is asked for here, since showFlyout() repaints the buttons once the next group is
    // open.
    closeFlyout(false);
    QPointer<VeltraMenuBuilderWidget> self(this);
    // Right after the current frame, as when sliding along a native menu bar.
    QTimer::singleShot(0, this, [self, group, index] {
        // The entries may have been replaced before the timer fires, so the index is checked
        // against the present buttons.
        if (self && index < self->_buttons.size())
            self->showFlyout(group, self->_buttons[index]->mapTo(self->window(), QPoint(0, 0)));
    });
}

// Entries that are neither divider, action nor group are left out. The same close callback is
// handed down through each level, so an action deep in a submenu closes the whole flyout.
QList<QWidget *> VeltraMenuBuilderWidget::convert(const std::vector<MenuDataPtr> &children,
                                                  std::function<void()> close) {
    QList<QWidget *> out;
    for (const auto &child : children) {
        if (std::dynamic_pointer_cast<const DividerMenuData>(child)) {
            out << VeltraMenuFlyout::divider();
        } else if (auto a = std::dynamic_pointer_cast<const ActionMenuData>(child)) {
            TileSlot trailing;
            if (a->shortcut()) trailing.text = *a->shortcut();
            std::function<void()> press;
            if (a->enabled()) {
                press = [a, close] {
                    a->trigger();
                    close();
                };
            }
            out << new VeltraMenuFlyoutItem(_menuIcon(*a), a->label(), trailing, press, a->enabled());
        } else if (auto g = std::dynamic_pointer_cast<const GroupMenuData>(child)) {
            // The children are copied into the builder and converted only when it runs, so nested
            // levels are not built up front. A disabled group gets no builder and a child count of
            // 0.
            auto kids = g->children();
            VeltraMenuFlyoutGroup::ChildrenBuilder builder;
            if (g->enabled()) builder = [kids, close] { return convert(kids, close); };
            std::optional<QColor> blue;
            if (!g->enabled()) blue = QColor::fromRgba(0xFF0078D4);
            std::optional<int> width;
            if (g->width()) width = int(*g->width());
            out << new VeltraMenuFlyoutGroup(_menuIcon(*g, blue), g->label(),
                                             TileSlot::glyph(glyph::chevronRightSmall, 12), builder, g->enabled(),
                                             width, {}, g->enabled() ? int(kids.size()) : 0);
        }
    }
    return out;
}

// Opens a group below the title bar. Only the x of the position is used; the top is fixed at 40.
// The callers pass window coordinates, which match the host's because the host fills the window
// without margins.
void VeltraMenuBuilderWidget::showFlyout(std::shared_ptr<const GroupMenuData> group, QPoint position) {
    if (_open) return;
    FrameHost *host = FrameHost::of(this);
    if (!host) return;
    _open = group;
    QPointer<VeltraMenuBuilderWidget> self(this);
    auto close = [self] {
        if (self) self->closeFlyout();
    };
    auto *barrier = new _Barrier(close);
    closeOnEscape(barrier, close);
    host->insertOverlay(barrier);
    // Starting below the title bar leaves the menu buttons reachable, so a second press can close
    // the group and hovering can switch it. In a host of 1000 x 650 the barrier is 1000 x 610 at y
    // 40.
    barrier->setGeometry(0, 40, host->width(), std::max(0, host->height() - 40));
    // The host resizes only full-size overlays by itself, so this barrier follows along on its
    // own. As the connection's context it also ends the connection when it is deleted.
    connect(host, &FrameHost::resized, barrier, [barrier](QSize s) {
        barrier->setGeometry(0, 40, s.width(), std::max(0, s.height() - 40));
    });
    auto *flyout = new VeltraMenuFlyout(group->enabled() ? convert(group->children(), close) : QList<QWidget *>{}, 5, 2);
    flyout->setFixedWidth(250);
    host->insertOverlay(flyout);
    flyout->adjustSize();
    flyout->move(position.x(), 40);
    _barrier = barrier;
    _flyout = flyout;
    for (auto *b : _buttons) b->update();
}

// Deletion is deferred because the call can come from the barrier's or a flyout item's own press
// handler. The pointers are cleared at once, so a new flyout can open before the old widgets are
// gone.
void VeltraMenuBuilderWidget::closeFlyout(bool updateState) {
    if (_barrier) _barrier->deleteLater();
    if (_flyout) {
        _flyout->hide();
        _flyout->deleteLater();
    }
    _barrier = nullptr;
    _flyout = nullptr;
    _open.reset();
    if (updateState) {
        for (auto *b : _buttons) b->update();
    }
}

// ---- Menu (title bar) --------------------------------------------------------

Menu::Menu(ParamsHolder *params, QWidget *parent) : QWidget(parent), _params(params) {
    // The flyout and barrier positions in the menu bar repeat this 40, so the values must change
    // together.
    setFixedHeight(40);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _supportAction = std::make_shared<AppBarAction>();
    connect(params, &ParamsHolder::changed, this, &Menu::_rebuild);
    // The theme colour is read in paintEvent, so a repaint is enough and the row is not rebuilt.
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    _rebuild();
}

void Menu::_rebuild() {
    if (!_params) return;
    const AppParams &p = _params->value();
    // The header belongs to the shell's parameters; take it out before the
    // row is cleared so that it is not deleted with the old row. Adding it to
    // the row queued a show for it: hiding it explicitly keeps that queued
    // show from turning a header released by a quick second rebuild into a
    // window of its own at the screen's corner.
    if (_header) {
        _header->setParent(nullptr);
        _header->hide();
    }
    // Keep the menu bar (its open flyout survives a rebuild).
    if (_menuBar) _row->removeWidget(_menuBar);
    // Deleting a layout item does not delete its widget, so both are deleted here.
    while (QLayoutItem *item = _row->takeAt(0)) {
        if (item->widget() && item->widget() != _menuBar) delete item->widget();
        delete item;
    }
    auto *titleBlock = new DragToMoveArea(this);
    auto *titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 12, 0);
    titleRow->setSpacing(10);
    if (auto tag = toTag(p.versionTag)) titleRow->addWidget(new _TagItem(*tag, titleBlock));
    if (p.logo) {
        auto *logo = new _Logo(this, titleBlock);
        logo->setPixmap(*p.logo);
        logo->setObjectName(QStringLiteral("logo"));
        titleRow->addWidget(logo);
    } else {
        titleRow->addSpacing(2);
    }
    auto *title = new QLabel(p.title, titleBlock);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ThemeManager::uiFont(11, QFont::Bold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(pal);
    // Lets presses on the text fall through to the drag area behind it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleRow->addWidget(title);
    _row->addWidget(titleBlock);
    if (p.header) {
        // Remembered so that the next rebuild can release it, even if the parameters name another
        // header by then.
        _header = p.header;
        _row->addWidget(p.header);
        p.header->show();  // undoes the explicit hide of an earlier release
    }
    if (p.menus) {
        std::vector<std::shared_ptr<const MenuData>> entries(p.menus->begin(), p.menus->end());
        // Reusing the bar keeps its open flyout. When the parameters have no menus, deleting the
        // bar also removes that flyout through its destructor.
        if (!_menuBar) {
            _menuBar = new VeltraMenuBuilderWidget(entries, this);
        } else {
            _menuBar->setEntries(entries);
        }
        _row->addWidget(_menuBar);
    } else if (_menuBar) {
        delete _menuBar;
        _menuBar = nullptr;
    }
    // The stretch takes the spare width, which pushes the actions and window buttons to the right
    // and leaves the gap draggable.
    _row->addWidget(new DragToMoveArea(this), 1);
    // Actions, then the kit's Support action.
    std::vector<AppBarActionPtr> actions = p.actions;
    auto support = std::make_shared<AppBarAction>();
    support->icon = glyph::phone;
    support->label = kitTexts().supportButton;
    // Copied out because the builder runs later, when the parameters may have been replaced.
    auto starter = p.onRemoteAssistance;
    support->flyoutBuilder = [starter] { return new SupportWidget(starter); };
    _supportAction = support;
    actions.push_back(support);
    for (const auto &a : actions) {
        QPointer<Menu> self(this);
        auto *button = new VeltraWindowCaptionButton(a->icon, a->label, {}, this);
        button->setObjectName(a == support ? QStringLiteral("supportAction") : QStringLiteral("action"));
        QPointer<QWidget> anchor(button);
        // The button's callback shares ownership of the action, so the action lives at least as
        // long as its button. An action with both a flyout and a callback gets both, flyout first.
        button->setOnPressed([self, a, anchor] {
            if (!self) return;
            if (a->flyoutBuilder && anchor) self->toggleActionFlyout(*a, anchor);
            if (a->onPressed) a->onPressed();
        });
        _row->addWidget(button);
    }
    _row->addWidget(new VeltraWindowCaption(this));
    update();
}

void Menu::toggleActionFlyout(const AppBarAction &action, QWidget *anchor) {
    FrameHost *host = FrameHost::of(this);
    if (!host) return;
    // Calling again for the same action closes its flyout; another action replaces it. Sameness is
    // decided by the address of the action.
    if (_actionFlyout && _actionFlyoutOwner == &action) {
        delete _actionBarrier.data();
        delete _actionFlyout.data();
        _actionFlyoutOwner = nullptr;
        return;
    }
    delete _actionBarrier.data();
    delete _actionFlyout.data();
    QPointer<Menu> self(this);
    // Runs from the barrier's own press handler, hence deleteLater() and not delete.
    auto closeFlyout = [self] {
        if (!self) return;
        if (self->_actionBarrier) self->_actionBarrier->deleteLater();
        if (self->_actionFlyout) self->_actionFlyout->deleteLater();
        self->_actionFlyoutOwner = nullptr;
    };
    auto *barrier = new _Barrier(closeFlyout);
    closeOnEscape(barrier, closeFlyout);
    // Unlike the menu bar's barrier this one covers the title bar too, so while the flyout is open
    // a mouse press on a title-bar button lands on the barrier and just closes it.
    host->insertOverlay(barrier, true);
    QWidget *content = action.flyoutBuilder();
    auto *panel = new QWidget();
    panel->setObjectName(QStringLiteral("actionFlyout"));
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    // The layout makes the panel the parent of the built content, so deleting the panel deletes
    // both.
    lay->addWidget(content);
    panel->setAutoFillBackground(false);
    host->insertOverlay(panel);
    panel->adjustSize();
    const QPoint corner = anchor->mapTo(host, QPoint(anchor->width(), anchor->height()));
    // The panel's right edge lines up with the button's, so its size must be settled first. With
    // the button's corner at x 900 and a panel 300 wide it starts at 600; with the corner at 200
    // it is held at 0.
    panel->move(std::max(0, corner.x() - panel->width()), corner.y());
    _actionBarrier = barrier;
    _actionFlyout = panel;
    _actionFlyoutOwner = &action;
}

void Menu::showWindowMenu(QPoint globalPosition) {
    QWidget *w = window();
    const bool m = w->isMaximized();
    const Theme &t = theme();
    // The menu's callbacks may run after the window is gone, so they check a guarded pointer.
    QPointer<QWidget> win(w);
    // Adapts a caption glyph painter to a menu icon slot. Only the top left corner is passed on,
    // as the glyphs have a fixed size of 16 x 16.
    auto glyphSlot = [](void (*painter)(QPainter &, QPointF, const QColor &), QColor colour) {
        TileSlot s;
        s.paint = [painter](QPainter &p, const QRectF &r, const QColor &c) { painter(p, r.topLeft(), c); };
        s.colour = colour;
        return s;
    };
    const QColor white(255, 255, 255);
    ContextMenuData data;
    data.width = 150;
    // Restore and maximise exclude each other: the one that does not apply gets no callback and
    // the disabled text colour.
    data.items.push_back(std::make_shared<ContextMenuItem>(
        kitTexts().windowRestore, m ? std::function<void()>([win] { if (win) win->showNormal(); }) : nullptr,
        glyphSlot(IconChromeUnmaximizePainter, m ? white : t.textDisabled)));
    data.items.push_back(std::make_shared<ContextMenuItem>(
        kitTexts().windowMinimize, [win] { if (win) win->showMinimized(); }, glyphSlot(IconChromeMinimizePainter, white)));
    data.items.push_back(std::make_shared<ContextMenuItem>(
        kitTexts().windowMaximize, !m ? std::function<void()>([win] { if (win) win->showMaximized(); }) : nullptr,
        glyphSlot(IconChromeMaximizePainter, m ? t.textDisabled : white)));
    data.items.push_back(std::make_shared<ContextMenuItem>(
        kitTexts().windowClose, [win] { if (win) win->close(); }, glyphSlot(IconChromeClosePainter, white),
        TileSlot::label(QStringLiteral("Alt+f4"))));
    if (FrameHost *host = FrameHost::of(this)) {
        host->contextMenu()->show(std::move(data), host->mapFromGlobal(globalPosition));
    }
}

void Menu::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The fill comes first because the backdrop leaves parts of the bar uncovered and has
    // translucent areas.
    p.fillRect(rect(), theme().menuColor);
    BackgroundPainter(p, size());
}

}  // namespace veltraui
