#pragma once

// The panes of one machine's configuration screen, in the order the
// configuration dialog shows them: general, filters, protocol, tools,
// management. Each builds its view from the working copies of the screen's
// MachineConfigService and holds no state of its own; the screen rebuilds
// them at every notice of the service.

#include "shared_dnc/src/config/machine_config_service.h"
#include "shared_dnc/forms/grpc_form.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace shared_dnc {

using MachineConfigServicePtr = std::shared_ptr<MachineConfigService>;

class MachGeneralPane final : public GrpcBasePage {
public:
    explicit MachGeneralPane(MachineConfigServicePtr service) : service(std::move(service)) {}
    QString title() const override { return QStringLiteral("Général"); }
    char16_t icon() const override { return 0xE80F; }
    QWidget *build() override;
    MachineConfigServicePtr service;
};

class MachManagementPane final : public GrpcBasePage {
public:
    MachManagementPane(MachineConfigServicePtr service, std::function<void()> onDeleted)
        : service(std::move(service)), onDeleted(std::move(onDeleted)) {}
    QString title() const override { return QStringLiteral("Gestion"); }
    char16_t icon() const override { return 0xE9DE; }
    QWidget *build() override;
    MachineConfigServicePtr service;
    std::function<void()> onDeleted;
};

// A FOCAS offset type: the number stored in an offset's `type` and its label.
struct ToolType {
    int value = 0;
    QString label;
    static const std::vector<ToolType> &all();
    // The type of that number; the first type for none or an unknown number.
    static ToolType parseValue(std::optional<qint64> value);
    bool operator==(const ToolType &o) const { return value == o.value; }
};

class MachToolsPane final : public GrpcBasePage {
public:
    explicit MachToolsPane(MachineConfigServicePtr service) : service(std::move(service)) {}
    QString title() const override { return QStringLiteral("Gestion d'outils"); }
    char16_t icon() const override { return 0xECED; }
    QWidget *build() override;
    MachineConfigServicePtr service;
};

class MachFilterPane final : public GrpcBasePage {
public:
    explicit MachFilterPane(MachineConfigServicePtr service) : service(std::move(service)) {}
    QString title() const override { return QStringLiteral("Filtres"); }
    char16_t icon() const override { return 0xE71C; }
    QWidget *build() override;
    MachineConfigServicePtr service;
};

class MachProtocolPane final : public GrpcBasePage {
public:
    explicit MachProtocolPane(MachineConfigServicePtr service) : service(std::move(service)) {}
    QString title() const override { return QStringLiteral("Protocole"); }
    char16_t icon() const override { return 0xE95A; }
    QWidget *build() override;
    MachineConfigServicePtr service;
};

// The protocol forms: the tabs after "Protocole" for the working protocol.
struct ProtocolWidget {
    enum class Form { Undefined, Eip700, TcBrother, Lsv2, Smb, Serial, FtpSrv, Focas };
    static Form protocol(int type);
    // Empty while the service holds no protocol message.
    static std::vector<GrpcTab> build(const MachineConfigServicePtr &service);
};

// "veltrafs://config/NC/out" shows as "NC/out"; nothing as "-".
QString toDisplayPath(const QString &path);
// French titles of the name conversions; "Inconnu" for a value without one.
QString nameConversionText(pb::ProtocolFtpSrv_NameConversion value);
QString nameConversionText(pb::ProtocolSmb_NameConversion value);

// The COM-port selector of the serial and EIP700 forms, over the field
// `serialPort` of the given message. The port list is asked once per place
// in the screen and kept across rebuilds.
class SerialComPort final : public QWidget {
    Q_OBJECT
public:
    SerialComPort(MachineConfigServicePtr service, google::protobuf::Message &message, QWidget *parent = nullptr);

private:
    void _show();
    QCoro::Task<void> _loadPorts();

    MachineConfigServicePtr _service;
    google::protobuf::Message *_message;
    std::shared_ptr<FormMemory> _memory;
    bool _pinging = false;
    QPointer<QWidget> _content;
};

// The panes of a machine in the dialog's order; `onBack` leaves the machine
// screen after a deletion.
std::vector<GrpcBasePagePtr> machinePanes(const MachineConfigServicePtr &service, std::function<void()> onBack);

}  // namespace shared_dnc
