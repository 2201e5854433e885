/*
 * Draws the changing body of a transfer dialog and keeps the dialog's buttons in step with it.
 * Each notification of the model leads to refresh, which clears the layout, builds the widgets for
 * the present state and asks the Parts callbacks for the button states. Destroying the view
 * disposes the model, which also cancels its stream.
 */
#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_view.h"

#include "veltra_edit/features/directcomm/dialogs/dialog_parts.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltra_edit::directcomm {

TransferDialogView::TransferDialogView(std::shared_ptr<TransferDialogModel> model, Parts parts, QPushButton *cancel,
                                       QPushButton *start)
    : _model(std::move(model)), _parts(std::move(parts)), _cancel(cancel), _start(start) {
    setObjectName(QStringLiteral("directCommTransfer"));
    setMinimumWidth(400);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    QPointer<TransferDialogView> self(this);
    _listener = _model->addListener([self] {
        if (self) self->refresh();
    });
    refresh();
}

TransferDialogView::~TransferDialogView() {
    // Unsubscribe before dispose, so that the model no longer calls into a view being destroyed.
    _model->removeListener(_listener);
    _model->dispose();
}

void TransferDialogView::refresh() {
    const auto &t = i18n::t();
    clearLayout(_column);
    // Checked first, because a failed transfer is still marked as running when its error is set.
    if (_model->error()) {
        _column->addWidget(errorBar(*_model->error()));
    } else if (_model->busy()) {
        _column->addWidget(progressBlock(std::nullopt));
    } else if (_model->transferring()) {
        _column->addWidget(progressBlock(_parts.transferText()));
    } else if (!_model->machines().empty()) {
        QStringList names;
        std::optional<int> selected;
        const auto &machines = _model->machines();
        for (size_t i = 0; i < machines.size(); ++i) {
            names << machines[i].name;
            // The first machine with the chosen id wins; without a match selected stays empty.
            if (_model->selected() && machines[i].id == _model->selected()->id && !selected) selected = int(i);
        }
        std::weak_ptr<TransferDialogModel> weak = _model;
        _column->addWidget(comboRow(t.base.labels.machine, names, selected, [weak](int i) {
            auto m = weak.lock();
            // Guards against a negative index and against a list that has become shorter since the
            // names were taken.
            if (m && i >= 0 && size_t(i) < m->machines().size()) m->select(m->machines()[size_t(i)]);
        }, QStringLiteral("directCommMachine")));
    } else {
        auto *none = new QLabel(t.features.directcomm.dialogs.noMachine);
        none->setObjectName(QStringLiteral("directCommNoMachine"));
        none->setWordWrap(true);
        _column->addWidget(none);
    }
    veltraui::refitDialog(this);
    // The buttons are handed in from outside; the QPointer is null once one has been deleted.
    if (_cancel) _cancel->setEnabled(_parts.cancelEnabled());
    if (_start) _start->setEnabled(_parts.startEnabled());
}

}  // namespace veltra_edit::directcomm
