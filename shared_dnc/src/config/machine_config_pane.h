#pragma once

// The screen on which one machine configuration is edited: it owns the
// machine's MachineConfigService, shows the panes its host builds over it in
// a navigation frame, saves on request (button or Ctrl+S) and, on leaving
// with unsaved changes, asks through the three-way unsaved-changes dialog.
// A failed save keeps every edit and shows why beside the save button.

#include "shared_dnc/src/config/machine_config_service.h"
#include "shared_dnc/forms/grpc_form.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace shared_dnc {

class MachineConfigPane final : public QWidget {
    Q_OBJECT
public:
    using PanesBuilder = std::function<std::vector<GrpcBasePagePtr>(const std::shared_ptr<MachineConfigService> &)>;
    struct Hooks {
        std::function<std::shared_ptr<MachineConfigService>(const pb::MachineId &)> makeService;
        std::function<QCoro::Task<CancelResponse>()> cancelChangesDialog;
        std::function<void(QString)> successToast;
        std::function<void(QString)> infoToast;
        static Hooks standard();
    };

    MachineConfigPane(pb::MachineId machineId, PanesBuilder panes, std::function<void()> onClose, Hooks hooks = Hooks::standard(),
                      QWidget *parent = nullptr);
    ~MachineConfigPane() override;

    // True when saved, or when there was nothing to save; false on failure.
    QCoro::Task<bool> save();
    // The back action: leaves at once without edits, otherwise asks.
    QCoro::Task<void> leave();

    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    const std::optional<QString> &error() const { return _error; }
    const std::shared_ptr<MachineConfigService> &service() const { return _service; }

private:
    QCoro::Task<void> _load();
    QWidget *_build();
    void _redraw();

    pb::MachineId _machineId;
    PanesBuilder _panes;
    std::function<void()> _onClose;
    Hooks _hooks;
    std::shared_ptr<MachineConfigService> _service;
    int _listener = 0;
    bool _loading = true;
    bool _saving = false;
    bool _closed = false;
    std::optional<QString> _error;
    RebuildHost *_host = nullptr;
};

}  // namespace shared_dnc
