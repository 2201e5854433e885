#include "shared_dnc/src/config/config_view.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/shared/exceptions.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <set>

namespace shared_dnc {

MachinesPaneHooks MachinesPaneHooks::standard()
{
    auto &sdk = dncsdk::DncSdkService::instance();
    MachinesPaneHooks h;
    h.config = sdk.machineConfig();
    h.sdk = &sdk;
    h.bus = &sdk.eventBus();
    h.requirePerm = [](const QString &key) { return shared_dnc::requirePerm(key); };
    h.createMachineDialog = [] { return showCreateMachineDialog(); };
    h.importDialog = [] { return showImportLegacyMachineDialog(); };
    h.readFile = [](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return file.readAll().toStdString();
    };
    h.errorToast = [](QString title, QString description) { veltraui::showErrorToast(title, description); };
    h.successToast = [](QString title) { veltraui::showSuccessToast(title); };
    return h;
}

// ---- the list ----------------------------------------------------------------

MachinesList::MachinesList(MachinesPaneHooks hooks) : _hooks(std::move(hooks))
{
    if (!_hooks.bus)
        return;
    std::weak_ptr<bool> alive = _alive;
    _busListener = dncsdk::makeMachineListener([this, alive](const std::string &, dncsdk::BusEventType, const pb::MachineId &) {
        if (alive.lock())
            veltraui::runDetached(load(), "machine list");
    });
    // Without a connected bus the list still follows its own actions.
    auto subscribe = [](dncsdk::InternalDncEventBus *bus, dncsdk::MachineListener l) -> QCoro::Task<void> {
        try {
            co_await bus->subscribeMachine(l);
        } catch (const std::exception &e) {
            spdlog::debug("machine list without bus events: {}", e.what());
        }
    };
    veltraui::runDetached(subscribe(_hooks.bus, _busListener), "machine events");
}

MachinesList::~MachinesList()
{
    dispose();
}

void MachinesList::dispose()
{
    *_alive = false;
    _listeners.clear();
    if (_hooks.bus && _busListener) {
        auto unsubscribe = [](dncsdk::InternalDncEventBus *bus, dncsdk::MachineListener l) -> QCoro::Task<void> {
            try {
                co_await bus->unsubscribeMachine(l);
            } catch (const std::exception &) {
            }
        };
        veltraui::runDetached(unsubscribe(_hooks.bus, _busListener), "machine events");
        _busListener.reset();
    }
}

int MachinesList::addListener(std::function<void()> listener)
{
    _listeners.emplace_back(_next, std::move(listener));
    return _next++;
}

void MachinesList::_notify()
{
    const auto listeners = _listeners;
    for (const auto &[h, l] : listeners)
        l();
}

QCoro::Task<void> MachinesList::load()
{
    std::weak_ptr<bool> alive = _alive;
    std::vector<pb::MachineConfig> found;
    bool ok = true;
    try {
        found = co_await _hooks.config->find();
    } catch (const std::exception &e) {
        spdlog::warn("machine list not loaded: {}", e.what());
        ok = false;
    }
    if (!alive.lock())
        co_return;
    // A failed load shows no list rather than one that may no longer hold.
    _machines = ok ? std::move(found) : std::vector<pb::MachineConfig>{};
    _notify();
}

QCoro::Task<void> MachinesList::toggleMachineActivation(pb::MachineId id)
{
    std::weak_ptr<bool> alive = _alive;
    bool enabled = false;
    for (const auto &m : _machines)
        if (m.id().uuid() == id.uuid())
            enabled = m.enabled();
    try {
        if (enabled)
            co_await _hooks.config->disable(id);
        else
            co_await _hooks.config->enable(id);
    } catch (const std::exception &e) {
        spdlog::warn("machine not toggled: {}", e.what());
    }
    if (alive.lock())
        co_await load();
}

QCoro::Task<void> MachinesList::newMachine(std::function<void(pb::MachineId)> onOpen)
{
    std::weak_ptr<bool> alive = _alive;
    const auto answer = co_await _hooks.createMachineDialog();
    if (!answer.confirmed || !alive.lock())
        co_return;
    std::optional<pb::MachineId> created;
    try {
        created = co_await _hooks.config->create(answer.data.value_or(QString()).toStdString());
    } catch (const std::exception &e) {
        spdlog::warn("machine not created: {}", e.what());
    }
    if (!created || !alive.lock())
        co_return;
    co_await load();
    if (alive.lock() && onOpen)
        onOpen(*created);
}

QCoro::Task<void> MachinesList::importLegacyMachine()
{
    std::weak_ptr<bool> alive = _alive;
    const auto answer = co_await _hooks.importDialog();
    if (!answer.confirmed || !answer.data || !alive.lock())
        co_return;
    int imported = 0;
    for (const QString &path : answer.data->files) {
        const QString name = QFileInfo(path).fileName();
        std::optional<QString> failure;
        std::string bytes;
        try {
            bytes = _hooks.readFile(path);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure) {
            // The refusal is reported here once, with the file it concerns,
            // instead of the client's bare notice.
            dncsdk::BaseSdk *sdk = _hooks.sdk;
            const bool wasDisabled = sdk && sdk->errorsDisabled;
            if (sdk)
                sdk->disableOnError();
            try {
                co_await _hooks.config->legacyImport(bytes, answer.data->allowInvalidProtocol);
                ++imported;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (sdk && !wasDisabled)
                sdk->enableOnError();
        }
        if (failure && _hooks.errorToast)
            _hooks.errorToast(QStringLiteral("Import impossible: ") + name, *failure);
        if (!alive.lock())
            co_return;
        // The first failure ends the import; the files after it are not tried.
        if (failure)
            break;
    }
    if (imported > 0 && _hooks.successToast)
        _hooks.successToast(imported == 1 ? QStringLiteral("1 machine importée") : QStringLiteral("%1 machines importées").arg(imported));
    co_await load();
}

// ---- the pane --------------------------------------------------------------------

namespace {

// One machine: name and description, the switch (or a ring while its
// request runs); a click anywhere else opens it.
class MachineRow final : public QWidget {
public:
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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), 6, 6);
    }

private:
    std::function<void()> _onOpen;
};

class MachinesView final : public QWidget {
public:
    MachinesView(std::function<void(pb::MachineId)> onOpen, MachinesPaneHooks hooks)
        : _onOpen(std::move(onOpen)), _list(std::make_shared<MachinesList>(hooks)), _hooks(hooks)
    {
        setObjectName(QStringLiteral("machinesPane"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _host = new RebuildHost([this] { return _build(); });
        layout->addWidget(_host);
        _list->addListener([this] { _host->scheduleRebuild(); });
        veltraui::runDetached(_load(), "machine list");
    }
    ~MachinesView() override { _list->dispose(); }

private:
    QCoro::Task<void> _load()
    {
        QPointer<MachinesView> self(this);
        auto list = _list;
        _loading = true;
        co_await list->load();
        if (!self)
            co_return;
        _loading = false;
        _host->scheduleRebuild();
    }
    QCoro::Task<void> _toggle(pb::MachineId id)
    {
        QPointer<MachinesView> self(this);
        auto list = _list;
        _busy.insert(id.uuid());
        _host->scheduleRebuild();
        co_await list->toggleMachineActivation(id);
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
        const bool canEdit = _hooks.requirePerm ? _hooks.requirePerm(QStringLiteral("root.config.edit.machines")) : true;
        QPointer<MachinesView> self(this);
        auto list = _list;
        auto onOpen = _onOpen;
        auto add = [list, onOpen] { veltraui::runDetached(list->newMachine(onOpen), "new machine"); };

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

        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (const auto &m : _list->machines()) {
            const pb::MachineId id = m.id();
            rowsLayout->addWidget(new MachineRow(
                m, _busy.count(id.uuid()) > 0, canEdit,
                [self, id] {
                    if (self)
                        veltraui::runDetached(self->_toggle(id), "toggle machine");
                },
                [onOpen, id] {
                    if (onOpen)
                        onOpen(id);
                }));
        }
        rowsLayout->addStretch(1);
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("machines"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(rows);
        GrpcPage::Params p;
        p.title = QStringLiteral("Machines");
        p.content = area;
        p.actions = actions;
        if (canEdit)
            p.onAdd = add;
        return new GrpcPage(p);
    }

    std::function<void(pb::MachineId)> _onOpen;
    std::shared_ptr<MachinesList> _list;
    MachinesPaneHooks _hooks;
    RebuildHost *_host;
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
    layout->addWidget(buildWithMemory(memory, [&p] { return new GrpcUiBuilder(p); }));
}

}  // namespace shared_dnc
