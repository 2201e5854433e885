#include "veltra_edit/features/directcomm/dialogs/machine_config_dialog_model.h"

#include "veltra_edit/features/directcomm/connection.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::directcomm {

namespace pbc = ::veltradnc::connect;

MachineConfigDialogModel::MachineConfigDialogModel(std::optional<MachineConfig> config, DirectCommService &service)
    : _service(service), _config(config ? std::move(*config) : MachineConfig::empty()), _name(_config.name) {}

QCoro::Task<void> MachineConfigDialogModel::onStart() {
    auto connecting = ensureDirectCommConnection(_service);
    co_await std::move(connecting);
    std::exception_ptr failure;
    try {
        auto finding = _service.sdk().directComm()->findComPorts();
        auto found = co_await std::move(finding);
        for (auto &port : found) _ports.push_back(std::move(port));
        if (!_ports.empty()) _defaultPort = QString::fromStdString(_ports.front().com());
        spdlog::info("serial ports listed: {}", _ports.size());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        spdlog::error("serial ports: {}", errorLogText(failure));
        setError(failure, FailureStage::transfer);
    }
}

void MachineConfigDialogModel::setAdvanced(bool on) {
    _advanced = on;
    notify();
}

void MachineConfigDialogModel::updatePort(std::optional<QString> port) {
    _config.port = port ? *port : _defaultPort.value_or(QStringLiteral("COM1"));
    notify();
}

void MachineConfigDialogModel::updateBaudRate(std::optional<BaudRate> rate) {
    _config.baudRate = rate.value_or(pbc::ProtocolSerial_BaudRate_br9600);
    notify();
}

void MachineConfigDialogModel::updateDataBits(std::optional<DataBit> bits) {
    _config.dataBits = bits.value_or(pbc::ProtocolSerial_DataBit_db7);
    notify();
}

void MachineConfigDialogModel::updateParity(std::optional<Parity> parity) {
    _config.parity = parity.value_or(pbc::ProtocolSerial_Parity_none);
    notify();
}

void MachineConfigDialogModel::updateStopBits(std::optional<StopBit> bits) {
    _config.stopBits = bits.value_or(pbc::ProtocolSerial_StopBit_sb1);
    notify();
}

void MachineConfigDialogModel::updateReadBufferSize(std::optional<int> size) {
    _config.readBufferSize = size.value_or(100);
    notify();
}

void MachineConfigDialogModel::updateWriteBufferSize(std::optional<int> size) {
    _config.writeBufferSize = size.value_or(100);
    notify();
}

void MachineConfigDialogModel::updateFccHardware(std::optional<bool> on) {
    _config.fccHardware = on.value_or(true);
    notify();
}

void MachineConfigDialogModel::updateFccSoftwareRecv(std::optional<bool> on) {
    _config.fccSoftwareRecv = on.value_or(true);
    notify();
}

void MachineConfigDialogModel::updateFccSoftwareSend(std::optional<bool> on) {
    _config.fccSoftwareSend = on.value_or(true);
    notify();
}

void MachineConfigDialogModel::updateFccSoftwareDirectSend(std::optional<bool> on) {
    _config.fccSoftwareDirectSend = on.value_or(false);
    notify();
}

void MachineConfigDialogModel::updateXOffTimeoutDouble(std::optional<double> seconds) {
    _config.xoffTimeout = seconds.value_or(10.0);
    notify();
}

void MachineConfigDialogModel::save(const Confirm &confirm) {
    if (_name.isEmpty()) return;
    _config.name = _name;
    confirm(_config);
}

QString MachineConfigDialogModel::portLabel(const pbc::ComPort &port) {
    return QString::fromStdString(port.com()) + QStringLiteral(" - ") + QString::fromStdString(port.type());
}

}  // namespace veltra_edit::directcomm
