/*
 * Builds the strip of toggle buttons on the right edge and, left of it, a 300 px pane for the
 * selected feature. The constructor does all the building from the panes and selection it is
 * given; a click only calls back to the caller, and nothing here changes which pane is open.
 * Buttons are collected with their glyphs first, and one theming pass then sets icons and style
 * sheets, again on each theme change. The pane's content widget is borrowed: it is parented into
 * the layout while shown and released in the destructor.
 */
#include "veltra_edit/ui/workbench/right_panel/right_panel.h"

#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltra_edit {

// Returns the entry from `panes`, not the selection itself, so the title, actions and content
// drawn come from the list passed in now.
std::optional<Pane> RightPanel::shownPane(const std::vector<Pane> &panes, const std::optional<Pane> &selected) {
    if (!selected) return std::nullopt;
    for (const Pane &p : panes)
        if (p == *selected) return p;
    return std::nullopt;
}

RightPanel::RightPanel(std::vector<Pane> panes, std::optional<Pane> selected, std::function<void(const Pane &)> onSelect,
                       QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (auto shown = shownPane(panes, selected)) {
        auto *pane = new QWidget;
        pane->setObjectName(QStringLiteral("rightPane"));
        pane->setFixedWidth(300);
        pane->setAttribute(Qt::WA_StyledBackground);
        _pane = pane;
        auto *col = new QVBoxLayout(pane);
        col->setContentsMargins(0, 0, 0, 0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(8, 8, 8, 8);
        auto *title = new QLabel(shown->title);
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        header->addWidget(title);
        if (!shown->actions.empty()) {
            header->addStretch(1);
            for (const PaneAction &a : shown->actions) {
                auto *b = new QToolButton;
                b->setAutoRaise(true);
                // No icon is set here: _applyTheme() draws it from this list, at the end of the
                // constructor and after each theme change.
                _glyphs.push_back({b, a.icon, 14});
                b->setEnabled(bool(a.onPressed));
                // Copied because `shown` is gone once the constructor returns, while the click
                // handler lives as long as the button.
                auto run = a.onPressed;
                connect(b, &QToolButton::clicked, b, [run] {
                    if (run) run();
                });
                header->addWidget(b);
                header->addSpacing(5);
            }
        }
        col->addLayout(header);
        if (shown->content) {
            // Adding the content to the layout reparents it into the pane. The explicit show() is
            // needed because the destructor of an earlier panel hid it, and a widget hidden that
            // way stays hidden under a new parent.
            _borrowed = shown->content;
            col->addWidget(shown->content, 1);
            shown->content->show();
        } else {
            col->addStretch(1);
        }
        row->addWidget(pane);
    }

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("rightButtons"));
    column->setFixedWidth(45);
    column->setAttribute(Qt::WA_StyledBackground);
    _column = column;
    auto *buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(5, 0, 5, 0);
    buttons->setSpacing(5);
    buttons->addSpacing(5);
    for (const Pane &p : panes) {
        auto *b = new QToolButton;
        b->setCheckable(true);
        b->setChecked(selected && p == *selected);
        b->setFixedSize(35, 35);
        _glyphs.push_back({b, p.icon, 18});
        b->setToolTip(p.title);
        Pane copy = p;
        connect(b, &QToolButton::clicked, b, [onSelect, copy] {
            if (onSelect) onSelect(copy);
        });
        buttons->addWidget(b);
        _buttons.push_back(b);
    }
    buttons->addStretch(1);
    row->addWidget(column);
    // Must come after the column is created and the glyph list is filled: it uses _column without
    // a check, while _pane may be null.
    _applyTheme();
    // The panel is rebuilt only when the panes or the selection change; a
    // theme switch in between, or the stored theme applied after it was
    // built at start, reaches it here.
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, &RightPanel::_applyTheme);
}

void RightPanel::_applyTheme() {
    const auto &th = veltraui::theme();
    // name() without a format drops the alpha, so 0xFF3B3A39 becomes "#3b3a39". The theme's
    // backgrounds below use HexArgb to keep theirs.
    const QString border = (th.dark ? QColor::fromRgba(0xFF3B3A39) : QColor::fromRgba(0xFFD2D0CE)).name();
    if (_pane) {
        _pane->setStyleSheet(QStringLiteral("#rightPane { background: %1; border-top: 1px solid %2; border-left: 1px "
                                            "solid %2; border-top-left-radius: 10px; }")
                                 .arg(th.layerOnMica.name(QColor::HexArgb), border));
    }
    _column->setStyleSheet(QStringLiteral("#rightButtons { background: %1; border-left: 1px solid %2; }")
                               .arg(th.backgroundSecondary.name(QColor::HexArgb), border));
    for (const _Glyph &g : _glyphs) g.button->setIcon(veltraui::glyphIcon(g.glyph, th.textPrimary, g.size));
}

// Runs before the QWidget base destructor deletes the children, which is the last moment to save
// the content from being deleted with the pane. The QPointer is null if the content was destroyed
// earlier.
RightPanel::~RightPanel() {
    // The content belongs to its feature: hand it back, unless the panel
    // that replaces this one has taken it already.
    if (_borrowed && isAncestorOf(_borrowed)) {
        _borrowed->hide();
        _borrowed->setParent(nullptr);
    }
}

}  // namespace veltra_edit
