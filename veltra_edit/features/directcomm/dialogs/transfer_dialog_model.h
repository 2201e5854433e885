#pragma once

// What the send and receive models share: the configuration choice among
// the section's machines, the running server stream, the cancelled mark and
// the rules for a transfer's failure. Held in a shared pointer: a running
// transfer keeps its model alive after the dialog closed.

#include "dncsdk/shared/dnc_stream.h"
#include "veltra_edit/features/directcomm/dialogs/view_model.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"
#include "veltra_edit/service/settings/directcomm.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace veltra_edit::directcomm {

class TransferDialogModel : public DialogViewModel {
public:
    // `section` must outlive the model (the settings' own section).
    TransferDialogModel(const DirectComm &section, DirectCommService &service);

    const std::vector<MachineConfig> &machines() const { return _section.machines; }
    const std::optional<MachineConfig> &selected() const { return _selected; }
    void select(const MachineConfig &config);
    bool cancelled() const { return _cancelled; }
    bool transferring() const { return _transferring; }

    // Marks the model cancelled, ends the running stream and waits for that,
    // then answers the dialog not confirmed.
    QCoro::Task<void> cancel(std::function<void()> answer);
    // A dialog closed by other means leaves no stream running behind it.
    void dispose() override;

protected:
    void beginTransfer();
    void endTransfer();
    // A status CANCELLED after our own cancel is the expected end: no error,
    // no log. Anything else becomes the error and a log record.
    void transferFailed(const std::exception_ptr &error, const char *what);

    DirectCommService &_service;
    std::shared_ptr<dncsdk::DncStreamBase> _stream;

private:
    const DirectComm &_section;
    std::optional<MachineConfig> _selected;
    bool _cancelled = false;
    bool _transferring = false;
};

}  // namespace veltra_edit::directcomm
