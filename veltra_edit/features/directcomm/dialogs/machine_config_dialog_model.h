#pragma once

// The model of the serial configuration dialog: the configuration being
// edited (changed in place; the settings page hands in a copy), the name as
// typed, the ports the server reported and whether the advanced rows show.
// Each update sets one field and notifies; a missing value (an emptied
// number box) sets the field's default.

#include "dncsdk/generated/com.pb.h"
#include "veltra_edit/features/directcomm/dialogs/view_model.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"
#include "veltra_edit/service/settings/directcomm.h"

#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::directcomm {

class MachineConfigDialogModel : public DialogViewModel {
public:
    using Confirm = std::function<void(std::optional<MachineConfig>)>;
    using Cancel = std::function<void()>;

    explicit MachineConfigDialogModel(std::optional<MachineConfig> config,
                                      DirectCommService &service = DirectCommService::instance());

    const MachineConfig &config() const { return _config; }
    const QString &nameField() const { return _name; }
    void setNameField(QString name) { _name = std::move(name); }
    const std::vector<::veltradnc::connect::ComPort> &ports() const { return _ports; }
    const std::optional<QString> &defaultPort() const { return _defaultPort; }
    bool advanced() const { return _advanced; }
    void setAdvanced(bool on);
    // Save needs a port list: without one the port cannot have been chosen.
    bool canSave() const { return _defaultPort.has_value(); }

    void updatePort(std::optional<QString> port);
    void updateBaudRate(std::optional<BaudRate> rate);
    void updateDataBits(std::optional<DataBit> bits);
    void updateParity(std::optional<Parity> parity);
    void updateStopBits(std::optional<StopBit> bits);
    void updateReadBufferSize(std::optional<int> size);
    void updateWriteBufferSize(std::optional<int> size);
    void updateFccHardware(std::optional<bool> on);
    void updateFccSoftwareRecv(std::optional<bool> on);
    void updateFccSoftwareSend(std::optional<bool> on);
    void updateFccSoftwareDirectSend(std::optional<bool> on);
    void updateXOffTimeoutDouble(std::optional<double> seconds);

    // An empty name keeps the dialog open without a word; a name of spaces
    // is a name.
    void save(const Confirm &confirm);
    void cancel(const Cancel &cancel) { cancel(); }

    // The label of a port entry without its address: "COM3 - USB Serial Device".
    static QString portLabel(const ::veltradnc::connect::ComPort &port);

protected:
    QCoro::Task<void> onStart() override;

private:
    DirectCommService &_service;
    MachineConfig _config;
    QString _name;
    std::vector<::veltradnc::connect::ComPort> _ports;
    std::optional<QString> _defaultPort;
    bool _advanced = false;
};

}  // namespace veltra_edit::directcomm
