#include "veltra_edit/features/directcomm/dialogs/receive_dialog.h"

#include "veltra_edit/features/directcomm/dialogs/dialog_parts.h"
#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_view.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialog_route.h"

namespace veltra_edit::directcomm {

QWidget *ReceiveDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto model = _model;
    auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
    cancelButton->setObjectName(QStringLiteral("directCommCancel"));
    auto *start = veltraui::makeButton(t.features.directcomm.dialogs.startReceive, QStringLiteral("filled"));
    start->setObjectName(QStringLiteral("directCommStart"));
    TransferDialogView::Parts parts;
    std::weak_ptr<ReceiveDialogModel> weak = model;
    parts.transferText = [weak] {
        auto m = weak.lock();
        if (!m || !m->receivedBytes()) return i18n::t().features.directcomm.dialogs.waitingReceive;
        return i18n::t().features.directcomm.dialogs.bytes(QString::number(*m->receivedBytes()));
    };
    parts.cancelEnabled = [weak] {
        auto m = weak.lock();
        return m && !m->busy();
    };
    parts.startEnabled = [weak] {
        auto m = weak.lock();
        return m && !m->error() && !m->busy() && !m->receiving() && m->selected().has_value();
    };
    auto *view = new TransferDialogView(model, parts, cancelButton, start);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [model, cancel] {
        runKeepingModel<ReceiveDialogModel>(model, [cancel](ReceiveDialogModel &m) { return m.cancel(cancel); },
                                            "serial reception cancel");
    });
    QObject::connect(start, &QPushButton::clicked, start, [model, confirm] {
        runKeepingModel<ReceiveDialogModel>(
            model, [confirm](ReceiveDialogModel &m) { return m.listen([confirm](QByteArray bytes) { confirm(bytes); }); },
            "serial reception");
    });
    runKeepingModel<ReceiveDialogModel>(model, [](ReceiveDialogModel &m) { return m.start(); },
                                        "serial reception start");
    return veltraui::makeContentDialog(t.features.directcomm.dialogs.titleReceive, view, {cancelButton, start}, 500);
}

QCoro::Task<veltraui::DialogResponse<QByteArray>> showReceiveDialog() {
    auto model = std::make_shared<ReceiveDialogModel>(settings::SettingsService::instance().preferences().directComm);
    auto dialog = std::make_shared<ReceiveDialog>(model);
    auto showing = veltraui::showDialog<QByteArray>(dialog);
    co_return co_await std::move(showing);
}

}  // namespace veltra_edit::directcomm
