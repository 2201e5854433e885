/*
 * Builds the tool tab of one machine and keeps its cards in step with the tool service. The
 * constructor lays out the header, subscribes to the service, draws what the service already holds
 * and then starts the first load. Button clicks start tasks of the model, and a service
 * notification leads to rebuild(), which throws all cards away and makes new ones. Tasks can
 * outlast the widget, so callbacks hold a QPointer to the view and running tasks hold a share of
 * the model.
 */
#include "veltra_edit/ui/tool_management/tool/tool.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit {

using i18n::t;

namespace {

QColor _ink() { return veltraui::theme().dark ? Qt::white : Qt::black; }

QLabel *_badge(const QString &text) {
    const QColor accent = veltraui::theme().accent;
    // Text colour by the accent's luminance, as the kit's badges do.
    const double luminance = 0.2126 * accent.redF() + 0.7152 * accent.greenF() + 0.0722 * accent.blueF();
    auto *label = new QLabel(text);
    // Offset names come from outside the program; plain text keeps Qt from reading markup in them.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("toolBadge"));
    // Green weighs most: a pure green accent gives 0.7152 and black text, a pure blue one 0.0722
    // and white text.
    label->setStyleSheet(QStringLiteral("QLabel#toolBadge{background:%1;color:%2;border-radius:5px;padding:1px 6px;}")
                             .arg(accent.name(), luminance > 0.5 ? QStringLiteral("black") : QStringLiteral("white")));
    return label;
}

QPushButton *_iconButton(char16_t glyph, const QString &name) {
    auto *b = new QPushButton();
    b->setObjectName(name);
    b->setIcon(veltraui::glyphIcon(glyph, _ink(), 16));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

Tool::Tool(dncsdk::pb::Machine machine, QWidget *parent, ToolModel::Hooks hooks)
    : QWidget(parent), _model(std::make_shared<ToolModel>(std::move(machine), MachineToolService::instance(), std::move(hooks))) {
    setObjectName(QStringLiteral("toolManagement"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *header = new QHBoxLayout();
    auto *title = new QLabel(t().features.ravik.tooltips.offsetsHeader(QString::fromStdString(_model->machine().name())));
    title->setObjectName(QStringLiteral("toolHeader"));
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    header->addWidget(title, 1);
    auto *refresh = _iconButton(0xE72C, QStringLiteral("refreshTools"));
    header->addWidget(refresh);
    auto *menu = _iconButton(veltraui::glyph::more, QStringLiteral("toolMenu"));
    // Kept because openMenu() places the menu relative to this button.
    _menuButton = menu;
    header->addWidget(menu);
    outer->addLayout(header);
    auto *content = new QWidget();
    _cards = new QVBoxLayout(content);
    _cards->setContentsMargins(0, 8, 0, 0);
    _cards->setSpacing(10);
    auto *scroll = new QScrollArea();
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);

    // Becomes null when the widget is destroyed, which the callbacks below test before they touch
    // the view.
    QPointer<Tool> self(this);
    connect(refresh, &QPushButton::clicked, this, [self] {
        if (self) self->_runQuietly(self->_model->refresh(), "tool list refresh");
    });
    connect(menu, &QPushButton::clicked, this, [self] {
        if (self) self->openMenu();
    });
    // The service does not belong to this view, so the handle is kept and the destructor removes
    // the listener with it.
    _listener = _model->service().addListener([self] {
        if (self) self->rebuild();
    });
    // Draws at once from what the service already has, without waiting for the load below.
    rebuild();
    // The model outlives a tab closed while its list loads: the load goes on
    // writing into it.
    auto first = [](QPointer<Tool> view, std::shared_ptr<ToolModel> model) -> QCoro::Task<void> {
        auto init = model->init();
        co_await std::move(init);
        // A failed load leaves its message in the model, and this rebuild shows it even if the
        // service sent no notification.
        if (view) view->rebuild();
    };
    veltraui::runDetached(first(self, _model), "tool list load");
}

Tool::~Tool() { _model->service().removeListener(_listener); }

void Tool::_runQuietly(QCoro::Task<void> task, const char *what) {
    // Every task is one of the model's: it keeps the model until it ends.
    auto quiet = [](QCoro::Task<void> t, std::string name, std::shared_ptr<ToolModel>) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            // A failed task ends here, so its exception does not travel on to runDetached.
            spdlog::debug("{} ended: {}", name, e.what());
        }
    };
    veltraui::runDetached(quiet(std::move(task), what, _model), what);
}

void Tool::openMenu() {
    // Shown without waiting: the menu runs inside the window's own loop.
    auto *menu = new QMenu(this);
    // popup() returns at once and nobody keeps the pointer, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Tool> self(this);
    auto *all = menu->addAction(veltraui::glyphIcon(0xE72C, _ink(), 16), t().menu.refreshAllTools);
    connect(all, &QAction::triggered, this, [self] {
        if (self) self->_runQuietly(self->_model->refreshAllTool(), "refresh all tools");
    });
    // The button's lower right corner. Subtracting the menu's width lines up the right edges: with
    // the corner at x = 800 and a menu 180 wide, the menu starts at 620.
    const QPoint below = _menuButton->mapToGlobal(QPoint(_menuButton->width(), _menuButton->height()));
    menu->popup(below - QPoint(menu->sizeHint().width(), 0));
}

void Tool::rebuild() {
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget. The widget goes through deleteLater() so that a rebuild reached from a card button's
    // own signal does not destroy the sender. The stretch at the end has no widget, only an item.
    while (QLayoutItem *item = _cards->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    // This tab's machine only: another machine's tab loads its own list.
    const std::vector<dncsdk::pb::MachineTool> tools = _model->service().tools(_model->machine().id());
    // An error is shown only when there is nothing else to show: if the service holds tools for
    // this machine, their cards appear even while the model still has an error.
    if (tools.empty()) {
        // A list the server refused is no empty list: say so, with the
        // server's own words.
        const std::optional<std::string> &error = _model->error();
        auto *bar = error ? new veltraui::InfoBar(veltraui::ToastSeverity::error, t().features.ravik.errors.toolListUnreadable,
                                                  QString::fromStdString(*error), false)
                          : new veltraui::InfoBar(veltraui::ToastSeverity::info, t().features.ravik.tooltips.noneConfigured,
                                                  std::nullopt, false);
        bar->setObjectName(error ? QStringLiteral("toolListError") : QStringLiteral("noTools"));
        // The cards' width, not the text's first guess of one, which cut it.
        bar->setMaximumWidth(1000);
        _cards->addWidget(bar);
        _cards->addStretch(1);
        return;
    }
    QPointer<Tool> self(this);
    for (const auto &tool : tools) {
        auto *card = new QFrame();
        card->setObjectName(QStringLiteral("toolCard"));
        card->setMaximumWidth(1000);
        const auto &th = veltraui::theme();
        card->setStyleSheet(QStringLiteral("QFrame#toolCard{background:%1;border:1px solid %2;border-radius:6px;}")
                                .arg(th.cardBackground.name(QColor::HexArgb), th.cardBorder.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        auto *left = new QVBoxLayout();
        auto *name = new QLabel(QStringLiteral("T") + QString::number(tool.toolid()) + QStringLiteral("  ") +
                                QString::fromStdString(tool.description()));
        name->setTextFormat(Qt::PlainText);
        left->addWidget(name);
        auto *badges = new QHBoxLayout();
        badges->setSpacing(6);
        for (const auto &offset : tool.offsets()) badges->addWidget(_badge(offsetBadgeText(offset)));
        badges->addStretch(1);
        left->addLayout(badges);
        row->addLayout(left, 1);
        // While the machine's answer is pending the card shows a ring and both buttons are
        // disabled, so no second request starts from it. A later rebuild with another state
        // enables them again.
        const bool updating = tool.state() == dncsdk::pb::MachineTool::updating;
        if (updating) {
            auto *ring = new veltraui::ProgressRing(2.5);
            ring->setFixedSize(20, 20);
            row->addWidget(ring);
        }
        row->addWidget(_badge(dncsdk::MachineToolOffsetStateExt::stateName(tool.state())));
        auto *refresh = _iconButton(0xE72C, QStringLiteral("refreshTool"));
        auto *edit = _iconButton(veltraui::glyph::edit, QStringLiteral("editTool"));
        refresh->setEnabled(!updating);
        edit->setEnabled(!updating);
        row->addWidget(refresh);
        row->addWidget(edit);
        // The tool is captured by value, since the list it comes from ends with this function. The
        // click therefore acts on the tool as it was when the card was built.
        connect(refresh, &QPushButton::clicked, this, [self, tool] {
            if (self) self->_runQuietly(self->_model->refreshTool(tool), "tool refresh");
        });
        connect(edit, &QPushButton::clicked, this, [self, tool] {
            if (self) self->_runQuietly(self->_model->editTool(tool), "tool offsets");
        });
        _cards->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    _cards->addStretch(1);
}

}  // namespace veltra_edit
