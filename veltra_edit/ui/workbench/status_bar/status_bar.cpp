#include "veltra_edit/ui/workbench/status_bar/status_bar.h"

#include "veltraui/frame/frame_host.h"
#include "veltraui/icons/icons.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace veltra_edit {

namespace {

// A cell: content left-aligned with 5 px each side, a separator on its right.
QWidget *_cell(QWidget *content, int minWidth) {
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("statusCell"));
    auto *l = new QHBoxLayout(cell);
    l->setContentsMargins(5, 0, 5, 0);
    l->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (minWidth > 0) cell->setMinimumWidth(minWidth);
    return cell;
}

}  // namespace

StatusBar::StatusBar(TabManager &manager, QWidget *parent) : QWidget(parent) {
    setFixedHeight(28);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 50, 0);
    row->setSpacing(0);
    _status = new QLabel(this);
    row->addWidget(_status);
    row->addStretch(1);
    _fields = new QWidget(this);
    auto *fields = new QHBoxLayout(_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    _position = new QLabel;
    _position->setObjectName(QStringLiteral("statusPosition"));
    fields->addWidget(_cell(_position, 120));
    _encoding = _dropDown(_fields);
    fields->addWidget(_cell(_encoding, 80));
    _eol = _dropDown(_fields);
    fields->addWidget(_cell(_eol, 60));
    _fileType = _dropDown(_fields);
    _fileType->setMinimumWidth(80);
    fields->addWidget(_cell(_fileType, 0));
    row->addWidget(_fields);
    _model = std::make_unique<StatusBarModel>(manager, [this] { rebuild(); });

    // The lists open through the frame's menu host (the kit's flyout), which
    // never runs an event loop of its own; the current value is disabled.
    connect(_encoding, &QPushButton::clicked, this, [this] {
        const auto current = _model->encoding();
        std::vector<veltraui::ContextMenuItemPtr> items;
        for (const auto &e : {code_editor::FileEncoding::utf8, code_editor::FileEncoding::latin1,
                              code_editor::FileEncoding::system}) {
            const bool isCurrent = current && *current == e;
            items.push_back(_entry(encodingLabel(e), isCurrent, [e](StatusBarModel &m) { m.changeEncoding(e); }));
        }
        _openList(_encoding, std::move(items));
    });
    connect(_eol, &QPushButton::clicked, this, [this] {
        const auto current = _model->eol();
        std::vector<veltraui::ContextMenuItemPtr> items;
        for (const auto &e : {code_editor::EOL::crlf, code_editor::EOL::lf, code_editor::EOL::cr}) {
            const bool isCurrent = current && *current == e;
            items.push_back(_entry(eolEntryLabel(e), isCurrent, [e](StatusBarModel &m) { m.changeEOL(e); }));
        }
        _openList(_eol, std::move(items));
    });
    connect(_fileType, &QPushButton::clicked, this, [this] {
        const auto current = _model->fileType();
        std::vector<veltraui::ContextMenuItemPtr> items;
        for (const FileType &type : FileType::values()) {
            const bool isCurrent = current && *current == type;
            items.push_back(_entry(type.label(), isCurrent, [type](StatusBarModel &m) { m.changeFileType(type); }));
        }
        _openList(_fileType, std::move(items));
    });
    rebuild();
}

StatusBar::~StatusBar() = default;

veltraui::ContextMenuItemPtr StatusBar::_entry(const QString &label, bool current,
                                              std::function<void(StatusBarModel &)> apply) {
    if (current) return std::make_shared<veltraui::ContextMenuItem>(label);  // no action: shown disabled
    QPointer<StatusBar> self(this);
    return std::make_shared<veltraui::ContextMenuItem>(label, [self, apply = std::move(apply)] {
        if (self) apply(*self->_model);
    });
}

void StatusBar::_openList(QPushButton *button, std::vector<veltraui::ContextMenuItemPtr> items) {
    veltraui::ContextMenuData data;
    data.width = kListWidth;
    data.items = std::move(items);
    // Below the button, centred on it; the bar sits at the bottom of the
    // window, so when the list would not fit below it opens above instead of
    // being pushed over the button.
    const int listHeight = veltraui::estimatedMenuHeight(int(data.items.size()));
    const int x = button->width() / 2 - kListWidth / 2;
    const QWidget *window = button->window();
    const int bottomInWindow = button->mapTo(window, QPoint(0, button->height())).y();
    const bool above = bottomInWindow + listHeight > window->height();
    const int y = above ? -listHeight : button->height();
    veltraui::showContextMenu(std::move(data), button->mapToGlobal(QPoint(x, y)));
    // The estimate reckons 35 px per entry, but tiles are taller with their
    // outer space: once built, a list above ends right on the button's top
    // edge instead of covering the bar.
    if (!above) return;
    veltraui::FrameHost *host = veltraui::resolveHost();
    QWidget *menu = host ? host->contextMenu()->menuWidget() : nullptr;
    if (!menu) return;
    const int buttonTop = host->mapFromGlobal(button->mapToGlobal(QPoint(0, 0))).y();
    menu->move(menu->x(), std::max(0, buttonTop - menu->height()));
}

QPushButton *StatusBar::_dropDown(QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    b->setIcon(veltraui::glyphIcon(veltraui::glyph::chevronDown, veltraui::theme().textPrimary, 8));
    // Repainted in the new text colour when the theme changes.
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, b, [b] {
        b->setIcon(veltraui::glyphIcon(veltraui::glyph::chevronDown, veltraui::theme().textPrimary, 8));
    });
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 10px; border: none; border-radius: 0; }"));
    return b;
}

void StatusBar::rebuild() {
    _status->setText(_model->status().value_or(QString()));
    const auto position = _model->positionData();
    _fields->setVisible(position.has_value());
    if (!position) return;
    _position->setText(*position);
    // A compare or synchronised tab has a caret but no file settings of its
    // own to change: its position stands alone.
    const bool editor = _model->activeEditorTab() != nullptr;
    for (QPushButton *field : {_encoding, _eol, _fileType}) field->parentWidget()->setVisible(editor);
    if (editor) {
        _encoding->setText(encodingLabel(*_model->encoding()));
        _eol->setText(eolShortLabel(*_model->eol()));
        _fileType->setText(_model->fileType()->label());
    }
    update();
}

QStringList StatusBar::shownTexts() const {
    QStringList out;
    if (!_status->text().isEmpty()) out << _status->text();
    if (_fields->isHidden()) return out;
    out << _position->text();
    for (QPushButton *field : {_encoding, _eol, _fileType})
        if (!field->parentWidget()->isHidden()) out << field->text();
    return out;
}

void StatusBar::paintEvent(QPaintEvent *) {
    if (!_fields->isVisible()) return;
    // Separators: 0xFF323130 at 20 % opacity, right of each cell and left of
    // the first one.
    QPainter p(this);
    p.setPen(QColor::fromRgba(0x33323130));
    auto cells = _fields->findChildren<QWidget *>(QStringLiteral("statusCell"), Qt::FindDirectChildrenOnly);
    cells.removeIf([](const QWidget *cell) { return cell->isHidden(); });
    for (int i = 0; i < cells.size(); ++i) {
        const QRect r(cells[i]->mapTo(this, QPoint(0, 0)), cells[i]->size());
        if (i == 0) p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

}  // namespace veltra_edit
