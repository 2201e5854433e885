#pragma once

// The DNC server's configuration screen as the configuration dialog shows
// it: a navigation frame whose pane list holds the machines pane (and the
// host's own panes). The machines pane lists the server's machine
// configurations, switches machines on and off, creates a machine and
// imports machines from legacy ".mch" files, and opens one machine.

#include "dncsdk/dnc/services/machine_services.h"
#include "shared_dnc/forms/grpc_form.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

class MachineConfigListService;

struct MachinesPaneHooks {
    std::function<bool(const QString &key)> requirePerm;
    // The list service of one pane, created with it and disposed with it.
    std::function<std::shared_ptr<MachineConfigListService>()> makeList;
    static MachinesPaneHooks standard();
};

// How high one machine row is: the list builds only the rows in view.
inline constexpr int machineRowHeight = 58;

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
