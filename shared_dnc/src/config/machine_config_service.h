#pragma once

// The model behind the configuration screen of one machine: the machine's
// configuration and the settings message of its transfer protocol, each as
// a working copy that the panes edit in place and a copy of what the server
// last answered. hasEdit compares the two; save writes the protocol first,
// then the configuration. The operations that need more than setting one
// field (protocol change, filters, tools, illustration, deletion, COM ports,
// ping) live here too. Every change of the working copies is followed by a
// notice to the listeners, and the panes rebuild from the working copies.
//
// Event-loop only. Held by shared pointer: a request still running when the
// screen goes keeps the service alive and finds it disposed on return.

#include "dncsdk/dnc/services/machine_services.h"
#include "shared_dnc/dialogs/management_dialogs.h"
#include "shared_dnc/forms/grpc_data.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

// What the service asks of the world: the server's services and the dialogs
// and notices it shows. standard() takes the process-wide client and the
// kit's dialogs; tests give their own.
struct MachineConfigHooks {
    dncsdk::SdkMachineConfigService *config = nullptr;
    dncsdk::SdkProtocolService *protocol = nullptr;
    dncsdk::SdkNetworkService *network = nullptr;
    // Answers the preset of a new filter, none when cancelled.
    std::function<QCoro::Task<std::optional<FilterType>>()> createFilterDialog;
    // True when the user confirmed the deletion the text describes.
    std::function<QCoro::Task<bool>(QString text)> deleteConfirm;
    // The illustration dialog: not confirmed leaves the field alone,
    // confirmed without data clears it.
    std::function<QCoro::Task<veltraui::DialogResponse<pb::Illustration>>(std::optional<pb::Illustration> current)>
        illustrationDialog;
    std::function<void(QString title, QString description)> infoToast;

    static MachineConfigHooks standard();
};

// The preset of a new filter of the create-filter dialog.
pb::MachineFilter filterPreset(FilterType type);

// Transfer defaults of a protocol: autoSend and autoRemoveQueue.
struct TransferDefaults {
    bool autoSend = false;
    bool autoRemoveQueue = true;
};
TransferDefaults transferDefaults(pb::ProtocolType type);

class MachineConfigService : public std::enable_shared_from_this<MachineConfigService> {
public:
    MachineConfigService(pb::MachineId machineId, MachineConfigHooks hooks = MachineConfigHooks::standard());
    ~MachineConfigService();
    MachineConfigService(const MachineConfigService &) = delete;
    MachineConfigService &operator=(const MachineConfigService &) = delete;

    const pb::MachineId &machineId() const { return _machineId; }
    // Null before the first load and after dispose.
    pb::MachineConfig *config() const { return _config.get(); }
    const pb::MachineConfig *serverConfig() const { return _serverConfig.get(); }
    // The working protocol message; null while the type is unknown.
    google::protobuf::Message *protocol() const { return _protocol.get(); }
    const google::protobuf::Message *serverProtocol() const { return _serverProtocol.get(); }
    std::optional<pb::ProtocolType> loadedProtocolType() const { return _loadedType; }
    bool disposed() const { return _disposed; }

    QCoro::Task<void> load();
    bool hasEdit() const;
    // True when something was saved, false when nothing was edited. A
    // failure leaves the working copies as they were.
    QCoro::Task<bool> save();
    void notify();
    QCoro::Task<void> protocolChanged();

    QCoro::Task<void> createFilter();
    void deleteFilter(int index);
    void reorderFilterUp(int index);
    void reorderFilterDown(int index);
    void setDefaultInputFilter(int index);

    void createTool();
    void deleteTool(int index);
    void createToolOffset(int toolIndex);
    void deleteToolOffset(int toolIndex, int offsetIndex);

    // `data` reads and writes the working configuration.
    QCoro::Task<void> updateIllustration(GrpcData data);
    QCoro::Task<void> delete_(std::function<void()> onDeleted);
    QCoro::Task<std::vector<pb::ComPort>> findComPorts();
    // Never fails: a failed call is a failed ping.
    QCoro::Task<bool> testPing(QString host);

    // Listeners are called after every notice; the handle removes one.
    int addListener(std::function<void()> listener);
    void removeListener(int handle);
    void dispose();

private:
    QCoro::Task<std::unique_ptr<google::protobuf::Message>> _readProtocol(pb::ProtocolType type);
    void _renumberFilters();

    pb::MachineId _machineId;
    MachineConfigHooks _hooks;
    std::unique_ptr<pb::MachineConfig> _config, _serverConfig;
    std::unique_ptr<google::protobuf::Message> _protocol, _serverProtocol;
    std::optional<pb::ProtocolType> _loadedType;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextListener = 1;
    bool _disposed = false;
};

// Display name of a protocol type ("Serial", "FTP Server", ... "Unknown").
QString protocolName(int type);

}  // namespace shared_dnc
