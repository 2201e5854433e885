/*
 * Builds the list side of the configuration: ConfigView frames pages with a title and a back
 * action, and MachinesPane supplies the page that lists the machines. Each build of the pane makes
 * a MachinesView, which loads a list service, rebuilds its page on the service's notifications and
 * disposes it at the end. Rows are made by position as they come into view, and report the switch
 * and the click through callbacks. The view's own state is the loading flag and the set of busy
 * machines; a change to either shows only after scheduleRebuild().
 */
#include "shared_dnc/src/config/config_view.h"

#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/widgets/lazy_rows.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace shared_dnc {

MachinesPaneHooks MachinesPaneHooks::standard()
{
    MachinesPaneHooks h;
    // The name is qualified because a plain requirePerm would find the hook member of this struct
    // before the function.
    h.requirePerm = [](const QString &key) { return shared_dnc::requirePerm(key); };
    // A new service at each call: MachinesView disposes the one it gets, so a shared one would be
    // disposed under its other users.
    h.makeList = [] { return std::make_shared<MachineConfigListService>(); };
    return h;
}

// ---- the pane --------------------------------------------------------------------

namespace {

// One machine: name and description, the switch (or a ring while its
// request runs); a click anywhere else opens it.
class MachineRow final : public QWidget {
public:
    // Copies what it shows out of `m` and keeps no reference to it. While busy, the ring takes the
    // place of the switch and `onToggle` is never connected, so a machine cannot be toggled again
    // during its request.
    MachineRow(const pb::MachineConfig &m, bool busy, bool canEdit, std::function<void()> onToggle, std::function<void()> onOpen)
        : _onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("machine:") + QString::fromStdString(m.name()));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 14, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(QString::fromStdString(m.name()));
        title->setFont(veltraui::ThemeManager::uiFont(10.5, QFont::DemiBold));
        texts->addWidget(title);
        auto *sub = new QLabel(QString::fromStdString(m.description()));
        QPalette p = sub->palette();
        p.setColor(QPalette::WindowText, veltraui::theme().textSecondary);
        sub->setPalette(p);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        if (busy) {
            auto *ring = new veltraui::ProgressRing(2.5);
            ring->setObjectName(QStringLiteral("busy"));
            ring->setFixedSize(30, 30);
            row->addWidget(ring);
        } else {
            auto *toggle = new veltraui::ToggleSwitch;
            toggle->setObjectName(QStringLiteral("enabled"));
            // Set before the signal is connected, so that showing the present state does not count
            // as a toggle by the user.
            toggle->setChecked(m.enabled());
            toggle->setEnabled(canEdit);
            QObject::connect(toggle, &veltraui::ToggleSwitch::toggled, toggle, [f = std::move(onToggle)](bool) { f(); });
            row->addWidget(toggle);
        }
    }

protected:
    // Taken here, so that the press does not reach a dialog's backdrop,
    // which would close it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is tested: letting go 5 pixels left of the row gives x = -5 and opens nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen)
            _onOpen();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = veltraui::theme();
        p.setPen(t.cardBorder);
        p.setBrush(underMouse() ? t.controlFillHover : t.cardBackground);
        // The half pixels centre the thin outline on whole pixels. The rows themselves touch, so
        // 2.5 above and below leaves a gap of 5 between two cards: a row 60 high would hold a card
        // of 55.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), 6, 6);
    }

private:
    std::function<void()> _onOpen;
};

class MachinesView final : public QWidget {
public:
    MachinesView(std::function<void(pb::MachineId)> onOpen, MachinesPaneHooks hooks) : _onOpen(std::move(onOpen)), _hooks(std::move(hooks))
    {
        setObjectName(QStringLiteral("machinesPane"));
        _list = _hooks.makeList ? _hooks.makeList() : std::make_shared<MachineConfigListService>();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _host = new RebuildHost([this] { return _build(); });
        layout->addWidget(_host);
        _listener = _list->addListener([this] { _host->scheduleRebuild(); });
        // Comes last, because the task starts running within this call and uses _list and _host
        // before its first wait.
        veltraui::runDetached(_load(), "machine list");
    }
    // The listener holds a bare pointer to this view, so it is removed first; a notification sent
    // during dispose() then cannot reach a view that is being destroyed.
    ~MachinesView() override
    {
        _list->removeListener(_listener);
        _list->dispose();
    }

private:
    QCoro::Task<void> _load()
    {
        QPointer<MachinesView> self(this);
        // This copy keeps the service alive for the task: the view, and its _list with it, may be
        // destroyed during the wait.
        auto list = _list;
        _loading = true;
        _host->scheduleRebuild();
        co_await list->load();
        if (!self)
            co_return;
        _loading = false;
        _host->scheduleRebuild();
    }
    // Marks the machine busy for the length of its request and rebuilds before and after. Machines
    // are kept by uuid, so several requests may overlap: with A and B running, the end of A
    // removes only A and B keeps its ring. A failure ends the same way as a success, so the ring
    // does not stay.
    QCoro::Task<void> _toggle(pb::MachineId id)
    {
        QPointer<MachinesView> self(this);
        auto list = _list;
        _busy.insert(id.uuid());
        _host->scheduleRebuild();
        try {
            co_await list->toggleMachineActivation(id);
        } catch (...) {
            // Already told by the client's error notice; the switch shows the
            // list's state again.
        }
        if (!self)
            co_return;
        _busy.erase(id.uuid());
        _host->scheduleRebuild();
    }
    QWidget *_build()
    {
        if (_loading) {
            auto *holder = new QWidget;
            auto *l = new QVBoxLayout(holder);
            auto *ring = new veltraui::ProgressRing;
            ring->setObjectName(QStringLiteral("loading"));
            ring->setFixedSize(48, 48);
            l->addWidget(ring, 0, Qt::AlignCenter);
            return holder;
        }
        // Without a permission hook, editing is allowed. The answer holds for this build only: a
        // right changed later shows at the next rebuild.
        const bool canEdit = _hooks.requirePerm ? _hooks.requirePerm(QStringLiteral("root.config.edit.machines")) : true;
        QPointer<MachinesView> self(this);
        auto list = _list;
        auto onOpen = _onOpen;
        auto add = [list, onOpen] {
            std::function<void(const pb::MachineId &)> opened = [onOpen](const pb::MachineId &id) {
                if (onOpen)
                    onOpen(id);
            };
            veltraui::runDetached(list->newMachine(std::move(opened)), "new machine");
        };

        auto *actions = new QWidget;
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        auto *import = new QToolButton;
        import->setObjectName(QStringLiteral("import"));
        import->setToolTip(QStringLiteral("Importer une machine (legacy)"));
        import->setAutoRaise(true);
        import->setIcon(veltraui::glyphIcon(0xE896, veltraui::theme().textPrimary, 18));
        import->setEnabled(canEdit);
        connect(import, &QToolButton::clicked, import, [list] { veltraui::runDetached(list->importLegacyMachine(), "legacy import"); });
        auto *addButton = new QToolButton;
        addButton->setObjectName(QStringLiteral("add"));
        addButton->setToolTip(QStringLiteral("Nouvelle machine"));
        addButton->setAutoRaise(true);
        addButton->setIcon(veltraui::glyphIcon(0xE710, veltraui::theme().textPrimary, 18));
        addButton->setEnabled(canEdit);
        connect(addButton, &QToolButton::clicked, addButton, add);
        actionRow->addWidget(import);
        actionRow->addWidget(addButton);

        QWidget *content = nullptr;
        QLabel *refused = nullptr;
        if (!_list->refusal().isEmpty()) {
            refused = new QLabel(_list->refusal());
            refused->setObjectName(QStringLiteral("machinesRefused"));
            refused->setTextFormat(Qt::PlainText);
            refused->setWordWrap(true);
            refused->setAlignment(Qt::AlignCenter);
            content = refused;
        }
        // A refusal with an empty list shows the message alone; a refusal with 3 machines shows
        // the message above their rows; without a refusal the rows stand alone, even when there
        // are none.
        if (!refused || _list->size() > 0) {
            // Rows are built as they come into view, each reading its
            // configuration by position from the list as it is then.
            auto *rows = new LazyRows(machineRowHeight);
            rows->setObjectName(QStringLiteral("machines"));
            // Rows may be built much later, as the user scrolls, so they get a copy of the busy
            // set. It does not go stale, since _toggle() schedules a rebuild after each change and
            // that hands out a new copy.
            std::set<std::string> busy = _busy;
            rows->setRows(static_cast<int>(_list->size()), [self, list, onOpen, busy, canEdit](int index, QWidget *parent) -> QWidget * {
                const pb::MachineConfig *m = list->at(static_cast<std::size_t>(index));
                // The list may have become shorter since setRows() took its count; such a position
                // gets no row.
                if (!m)
                    return nullptr;
                // Copied, because `m` belongs to the list, which may have changed by the time the
                // callbacks run.
                const pb::MachineId id = m->id();
                auto *row = new MachineRow(
                    *m, busy.count(id.uuid()) > 0, canEdit,
                    [self, id] {
                        if (self)
                            veltraui::runDetached(self->_toggle(id), "toggle machine");
                    },
                    [onOpen, id] {
                        if (onOpen)
                            onOpen(id);
                    });
                row->setParent(parent);
                return row;
            });
            content = rows;
            if (refused) {
                // The note above the machines that are shown.
                auto *both = new QWidget();
                auto *column = new QVBoxLayout(both);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(refused);
                column->addWidget(rows, 1);
                content = both;
            }
        }
        GrpcPage::Params p;
        p.title = QStringLiteral("Machines");
        p.content = content;
        p.actions = actions;
        // The page gets the same action as the add button, and without the right to edit it gets
        // none.
        if (canEdit)
            p.onAdd = add;
        return new GrpcPage(p);
    }

    std::function<void(pb::MachineId)> _onOpen;
    MachinesPaneHooks _hooks;
    std::shared_ptr<MachineConfigListService> _list;
    code_editor::ListenerHandle _listener = 0;
    RebuildHost *_host;
    // True from the start, so that a build made before the load has begun shows the ring and not
    // an empty list.
    bool _loading = true;
    std::set<std::string> _busy;
};

}  // namespace

QWidget *MachinesPane::build()
{
    return new MachinesView(onOpen, hooks);
}

ConfigView::ConfigView(QWidget *title, std::function<void()> onBack, std::vector<GrpcBasePagePtr> items,
                       std::vector<GrpcBasePagePtr> footerItems, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("configView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GrpcUiBuilder::Params p;
    p.items = std::move(items);
    p.footerItems = std::move(footerItems);
    p.title = title;
    p.onBack = std::move(onBack);
    auto memory = std::make_shared<FormMemory>();
    // `p` is a local taken by reference, which holds because the builder runs within this call and
    // its result goes straight into the layout.
    layout->addWidget(buildWithMemory(memory, [&p] { return new GrpcUiBuilder(p); }));
}

}  // namespace shared_dnc
