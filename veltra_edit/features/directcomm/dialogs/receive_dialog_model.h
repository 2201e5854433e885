#pragma once

// The model of the serial receive dialog: the machine to listen to, the
// count of bytes the server reports while it receives, and the bytes of the
// reception.

#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_model.h"

namespace veltra_edit::directcomm {

class ReceiveDialogModel : public TransferDialogModel {
public:
    explicit ReceiveDialogModel(const DirectComm &section, DirectCommService &service = DirectCommService::instance());

    // The server's running total, none before its first report.
    const std::optional<long long> &receivedBytes() const { return _count; }
    bool receiving() const { return transferring(); }

    // Listens until the server ends the stream and answers with the bytes of
    // its last data message; a stream without data is the error "No data
    // received". Never raises.
    QCoro::Task<void> listen(std::function<void(QByteArray)> answer);

protected:
    QCoro::Task<void> onStart() override;

private:
    std::optional<long long> _count;
};

}  // namespace veltra_edit::directcomm
