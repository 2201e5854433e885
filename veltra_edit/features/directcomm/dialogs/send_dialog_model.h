#pragma once

// The model of the serial send dialog: the bytes to send, the machine to
// send them to and the server's progress while the transfer runs.

#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_model.h"

namespace veltra_edit::directcomm {

class SendDialogModel : public TransferDialogModel {
public:
    SendDialogModel(QByteArray data, const DirectComm &section,
                    DirectCommService &service = DirectCommService::instance());

    const QByteArray &data() const { return _data; }
    // The fraction sent (1.0 all), none before the server's first report.
    const std::optional<double> &progress() const { return _progress; }
    bool sending() const { return transferring(); }
    // "50.00%", or none before the first report.
    std::optional<QString> progressText() const;

    // Streams the bytes to the server and answers confirmed when the stream
    // ends, unless the transfer was cancelled meanwhile. Never raises.
    QCoro::Task<void> send(std::function<void()> answer);

protected:
    QCoro::Task<void> onStart() override;

private:
    QByteArray _data;
    std::optional<double> _progress;
};

}  // namespace veltra_edit::directcomm
