#pragma once

// The DNC server's configuration screen as the configuration dialog shows
// it: a navigation frame whose pane list holds the machines pane (and the
// host's own panes). The machines pane lists the server's machine
// configurations, switches machines on and off, creates a machine and
// imports machines from legacy ".mch" files, and opens one machine.

#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/machine_services.h"
#include "shared_dnc/dialogs/management_dialogs.h"
#include "shared_dnc/forms/grpc_form.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

struct MachinesPaneHooks {
    dncsdk::SdkMachineConfigService *config = nullptr;
    dncsdk::BaseSdk *sdk = nullptr;  // whose error notices the legacy import holds back
    dncsdk::InternalDncEventBus *bus = nullptr;  // null: the list follows only its own actions
    std::function<bool(const QString &key)> requirePerm;
    std::function<QCoro::Task<veltraui::DialogResponse<QString>>()> createMachineDialog;
    std::function<QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>>()> importDialog;
    // Reads a legacy file picked by the user; fails with a readable reason.
    std::function<std::string(const QString &path)> readFile;
    std::function<void(QString title, QString description)> errorToast;
    std::function<void(QString title)> successToast;
    static MachinesPaneHooks standard();
};

// The machine configurations of the server, kept in the server's order and
// refreshed after every action and every machine event of the bus.
class MachinesList {
public:
    explicit MachinesList(MachinesPaneHooks hooks);
    ~MachinesList();

    const std::vector<pb::MachineConfig> &machines() const { return _machines; }
    // Reports its own failure and never raises.
    QCoro::Task<void> load();
    QCoro::Task<void> toggleMachineActivation(pb::MachineId id);
    // Asks for a name, creates the machine and opens it.
    QCoro::Task<void> newMachine(std::function<void(pb::MachineId)> onOpen);
    // Asks for files and imports each; a file that cannot be read or that
    // the server refuses is named with the reason, and creates nothing.
    QCoro::Task<void> importLegacyMachine();
    int addListener(std::function<void()> listener);
    void dispose();

private:
    void _notify();

    MachinesPaneHooks _hooks;
    std::vector<pb::MachineConfig> _machines;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _next = 1;
    dncsdk::MachineListener _busListener;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class MachinesPane final : public GrpcBasePage {
public:
    explicit MachinesPane(std::function<void(pb::MachineId)> onOpen, MachinesPaneHooks hooks = MachinesPaneHooks::standard())
        : onOpen(std::move(onOpen)), hooks(std::move(hooks)) {}
    QString title() const override { return QStringLiteral("Machines"); }
    char16_t icon() const override { return 0xE762; }
    QWidget *build() override;

    std::function<void(pb::MachineId)> onOpen;
    MachinesPaneHooks hooks;
};

class ConfigView final : public QWidget {
public:
    ConfigView(QWidget *title, std::function<void()> onBack, std::vector<GrpcBasePagePtr> items,
               std::vector<GrpcBasePagePtr> footerItems, QWidget *parent = nullptr);
};

}  // namespace shared_dnc
