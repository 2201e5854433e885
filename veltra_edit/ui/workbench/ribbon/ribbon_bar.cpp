#include "veltra_edit/ui/workbench/ribbon/ribbon_bar.h"

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/workbench/retire.h"
#include "veltraui/icons/icons.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/theme/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace veltra_edit {

namespace {
constexpr int kPanel = 110;
constexpr int kIconWidth = 80;
constexpr int kOverflowWidth = 250;  // the 90 px slot of an icon less its 5 px margins

QIcon _entryIcon(const code_editor::ActionMenuData &entry, int size, const QColor &c) {
    if (entry.icon()) return *entry.icon();
    return veltraui::glyphIcon(0xF6DF, c, size);
}
}  // namespace

// --- tabs ---------------------------------------------------------------------

RibbonMenu::RibbonMenu(Ribbon &ribbon, QWidget *parent) : QWidget(parent), _ribbon(ribbon) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 0, 0);
    row->setSpacing(0);
    _hook = _ribbon.addListener([this] { rebuild(); });
    rebuild();
}

RibbonMenu::~RibbonMenu() { _ribbon.removeListener(_hook); }

void RibbonMenu::rebuild() {
    while (QLayoutItem *item = layout()->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
    const auto menu = _ribbon.menu();
    const auto &th = veltraui::theme();
    for (int i = 0; i < static_cast<int>(menu.size()); ++i) {
        if (!dynamic_cast<const code_editor::GroupMenuData *>(menu[i].get())) continue;
        const bool selected = (_ribbon.isOpen() || _ribbon.mode() == RibbonMode::show) && i == _ribbon.selectedIndex();
        auto *tab = new QPushButton(menu[i]->label());
        tab->setObjectName(QStringLiteral("ribbonTab"));
        tab->setFlat(true);
        tab->setProperty("selected", selected);
        const QColor underline = selected ? (th.dark ? th.accent : th.shades.light) : QColor(Qt::transparent);
        // The tabs sit in the title bar, which is dark in both themes.
        QColor text = Qt::white;
        if (!menu[i]->enabled()) text.setAlphaF(0.7);
        tab->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 0 11px 2px 11px; border: none;"
                                          " border-bottom: %2px solid %3; border-radius: 0; }"
                                          "QPushButton:hover { background: %4; }"
                                          "QPushButton:pressed { background: %5; }")
                               .arg(text.name(QColor::HexArgb))
                               .arg(th.dark ? 3 : 4.5)
                               .arg(underline.name(QColor::HexArgb), th.shades.darkest.name(QColor::HexArgb),
                                    th.shades.darker.name(QColor::HexArgb)));
        connect(tab, &QPushButton::clicked, this, [this, i] { _ribbon.setSelected(i); });
        layout()->addWidget(tab);
    }
}

void RibbonMenu::wheelEvent(QWheelEvent *event) {
    if (event->angleDelta().y() > 0) _ribbon.next();
    else _ribbon.previous();
}

// --- panel content --------------------------------------------------------------

namespace {

QWidget *_render(const RibbonPiece &piece) {
    const auto &th = veltraui::theme();
    switch (piece.kind) {
    case RibbonPiece::Kind::divider: {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::VLine);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(th.divider.name(QColor::HexArgb)));
        return line;
    }
    case RibbonPiece::Kind::icon: {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("ribbonIcon"));
        b->setAutoRaise(true);
        b->setFixedWidth(kIconWidth);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(_entryIcon(*piece.entry, 20, th.textPrimary));
        b->setIconSize(QSize(20, 20));
        // The label sizes are the layout's logical pixels like every other
        // measure of the ribbon; as points they would be a third larger and
        // cut one-word labels such as "Duplicate".
        const RibbonLabelFit fit = fitRibbonLabel(piece.label, b->font(), kIconWidth - 6);
        QFont f = b->font();
        f.setPixelSize(fit.pixelSize);
        b->setFont(f);
        b->setText(fit.lines.join(QLatin1Char('\n')));
        // The whole label, also where the button shows it cut.
        b->setToolTip(piece.label);
        b->setEnabled(piece.enabled);
        auto entry = piece.entry;
        QObject::connect(b, &QToolButton::clicked, b, [entry] { entry->trigger(); });
        auto *slot = new QWidget;
        auto *slotRow = new QHBoxLayout(slot);
        slotRow->setContentsMargins(5, 0, 5, 0);
        slotRow->addWidget(b);
        slot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        return slot;
    }
    case RibbonPiece::Kind::overflow: {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("ribbonOverflow"));
        b->setAutoRaise(true);
        b->setIcon(veltraui::glyphIcon(veltraui::glyph::chevronDown, th.textPrimary, 12));
        // A bare chevron at the panel's end is easily taken for decoration:
        // it says what it holds.
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setText(i18n::t().base.labels.more);
        b->setToolTip(i18n::t().base.labels.moreCommands);
        // The list opens through the frame's menu host (the kit's flyout):
        // no event loop of its own, and the ribbon may rebuild meanwhile.
        std::vector<veltraui::ContextMenuItemPtr> items;
        for (const auto &[entry, enabled] : piece.overflow) {
            veltraui::TileSlot leading;
            leading.icon = _entryIcon(*entry, 16, th.textPrimary);
            leading.fixedWidth = true;
            veltraui::TileSlot trailing;
            if (entry->shortcut()) {
                trailing = veltraui::TileSlot::label(*entry->shortcut());
                trailing.colour = th.textDisabled;
            }
            std::function<void()> run;
            if (enabled) run = [e = entry] { e->trigger(); };
            items.push_back(std::make_shared<veltraui::ContextMenuItem>(entry->label(), std::move(run), leading, trailing));
        }
        QObject::connect(b, &QToolButton::clicked, b, [b, items] {
            veltraui::ContextMenuData data;
            data.items = items;
            data.width = kOverflowWidth;
            // Below the button, centred on it.
            veltraui::showContextMenu(std::move(data),
                                      b->mapToGlobal(QPoint(b->width() / 2 - kOverflowWidth / 2, b->height())));
        });
        return b;
    }
    case RibbonPiece::Kind::group: break;
    }
    auto *group = new QWidget;
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bool overflow = false;
    for (const RibbonPiece &c : piece.children) {
        if (c.kind == RibbonPiece::Kind::overflow) {
            row->addStretch(1);
            overflow = true;
        }
        row->addWidget(_render(c), 0, c.kind == RibbonPiece::Kind::overflow ? Qt::AlignBottom : Qt::Alignment());
    }
    // The pieces keep their own widths and line up from the left.
    if (piece.root && !overflow) row->addStretch(1);
    group->setSizePolicy(piece.root ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Preferred);
    col->addLayout(row, 1);
    if (!piece.root) {
        auto *label = new QLabel(piece.children.empty() ? QString() : piece.label);
        label->setFixedHeight(15);
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPointSize(10);
        label->setFont(f);
        // White at alpha 160 reads on the dark theme's panel only; the light
        // theme's panel needs its text colour at the same alpha.
        QColor labelColour = th.dark ? QColor(Qt::white) : th.textPrimary;
        labelColour.setAlpha(160);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(labelColour.name(QColor::HexArgb)));
        col->addWidget(label);
    }
    return group;
}

}  // namespace

RibbonItems::RibbonItems(double width, const std::vector<code_editor::MenuDataPtr> &entries, bool enabled,
                         QWidget *parent)
    : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_render(layoutRibbon(width, entries, enabled)), 1);
}

// --- bar ------------------------------------------------------------------------

RibbonBar::RibbonBar(QWidget *child, TabManager &manager, Ribbon &ribbon, QWidget *parent)
    : QWidget(parent), _child(child), _manager(manager), _ribbon(ribbon) {
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("ribbonPanel"));
    _child->setParent(this);
    _child->installEventFilter(this);
    _anim.setDuration(300);
    _anim.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { _layout(); });
    _ribbonHook = _ribbon.addListener([this] { _scheduleRebuild(); });
    _managerHook = _manager.addListener([this] { _scheduleRebuild(); });
    rebuild();
}

// The tab manager notifies at every step of a load and every cursor move,
// and a rebuild makes the whole panel anew: the notifications of one turn
// of the event loop make one rebuild, in the next turn, away from the work
// that notified.
void RibbonBar::_scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        rebuild();
    });
}

RibbonBar::~RibbonBar() {
    _ribbon.removeListener(_ribbonHook);
    _manager.removeListener(_managerHook);
}

void RibbonBar::rebuild() {
    const auto current = _ribbon.currentMenu();
    if (current) {
        _lastShown = *current;
        if (_ribbon.mode() != RibbonMode::show && _anim.currentValue().toDouble() < 1.0) {
            _anim.setDirection(QAbstractAnimation::Forward);
            if (_anim.state() != QAbstractAnimation::Running) _anim.start();
        }
    } else if (_ribbon.mode() != RibbonMode::show && _anim.currentValue().toDouble() > 0.0) {
        _anim.setDirection(QAbstractAnimation::Backward);
        if (_anim.state() != QAbstractAnimation::Running) _anim.start();
    }
    _fillPanel();
    _layout();
}

void RibbonBar::_fillPanel() {
    const auto &th = veltraui::theme();
    const bool hover = _ribbon.mode() == RibbonMode::hover;
    QColor border = th.shades.darkest;
    border.setAlpha(150);
    _panel->setAttribute(Qt::WA_StyledBackground);
    // Setting a style sheet polishes the panel again even when it is the
    // same; a rebuild follows every tab change and most keep the colours.
    const QString sheet = QStringLiteral("#ribbonPanel { background: %1; border: 2px solid %2; border-radius: 10px; }")
                              .arg(th.backgroundSecondary.name(QColor::HexArgb),
                                   hover ? border.name(QColor::HexArgb) : QStringLiteral("transparent"));
    if (_panel->styleSheet() != sheet) _panel->setStyleSheet(sheet);
    const auto current = _ribbon.currentMenu();
    const double inner = std::max(0, width() - 20 - 4);
    // The entries are immutable records that the shell makes afresh when
    // what they show changes: the same entries at the same width and
    // brightness are the panel already shown. A start-up made the panel of
    // its first frame twice more (the home tab's notice, the ribbon's own),
    // 1.5 to 2.5 ms each, and every notice of the tab manager that left the
    // menus as they were made it again.
    PanelContent content{current.value_or(_lastShown), _ribbon.currentEnabled(), inner, th.dark};
    if (_items && content == _shownContent) return;
    if (_items && _panel->layout()) _panel->layout()->removeWidget(_items);
    retireWidget(_items.data());
    _items = new RibbonItems(inner, content.entries, content.enabled, _panel);
    _shownContent = std::move(content);
    auto *l = _panel->layout() ? _panel->layout() : new QHBoxLayout(_panel);
    l->setContentsMargins(2, 5, 2, 2);
    l->addWidget(_items);
}

void RibbonBar::_layout() {
    const RibbonMode mode = _ribbon.mode();
    const double v = mode == RibbonMode::show ? 1.0 : _anim.currentValue().toDouble();
    const int panelTop = mode == RibbonMode::hover ? int(v * kPanel - kPanel) : 0;
    _panel->setGeometry(10, panelTop + 10, width() - 20, kPanel - 20);
    _panel->setVisible(mode != RibbonMode::menu && (mode == RibbonMode::show || v > 0));
    int inset = 0;
    if (mode == RibbonMode::show) inset = kPanel;
    else if (mode == RibbonMode::slide || mode == RibbonMode::menu) inset = int(v * kPanel);
    _child->setGeometry(0, inset, width(), height() - inset);
    if (mode == RibbonMode::hover) _panel->raise();
    else _child->raise();
}

void RibbonBar::resizeEvent(QResizeEvent *event) {
    // The items fold by the panel's width alone; a change of height (the
    // window's first layout, a taller editor) only moves the panel.
    if (event->size().width() != event->oldSize().width()) _fillPanel();
    _layout();
}

bool RibbonBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _child && event->type() == QEvent::MouseButtonPress && _ribbon.mode() == RibbonMode::hover)
        _ribbon.deactivate();
    return QWidget::eventFilter(watched, event);
}

void RibbonBar::wheelEvent(QWheelEvent *event) {
    if (!_panel->geometry().contains(event->position().toPoint())) return QWidget::wheelEvent(event);
    if (event->angleDelta().y() > 0) _ribbon.next();
    else _ribbon.previous();
}

// --- fast access ------------------------------------------------------------------

FastAccess::FastAccess(const std::vector<std::shared_ptr<const code_editor::ActionMenuData>> &entries,
                       QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(2);
    // Always drawn in the dark theme: the row sits in the title bar.
    const veltraui::Theme dark = veltraui::Theme::make(true);
    for (const auto &entry : entries) {
        auto *b = new QToolButton;
        b->setAutoRaise(true);
        b->setIcon(_entryIcon(*entry, 12, dark.textPrimary));
        b->setIconSize(QSize(12, 12));
        b->setToolTip(entry->label());
        b->setEnabled(entry->enabled());
        QObject::connect(b, &QToolButton::clicked, b, [entry] { entry->trigger(); });
        row->addWidget(b);
    }
}

}  // namespace veltra_edit
