#pragma once

// The body both transfer dialogs draw from their model, first case that
// applies: the error, a ring while the start runs, the ring and the
// transfer's line while it runs, the machine choice, or the hint that no
// machine is configured.

#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_model.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace veltra_edit::directcomm {

class TransferDialogView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::function<QString()> transferText;  // the running transfer's line
        std::function<bool()> cancelEnabled;
        std::function<bool()> startEnabled;
    };
    TransferDialogView(std::shared_ptr<TransferDialogModel> model, Parts parts, QPushButton *cancel,
                       QPushButton *start);
    ~TransferDialogView() override;
    void refresh();

private:
    std::shared_ptr<TransferDialogModel> _model;
    Parts _parts;
    QPointer<QPushButton> _cancel, _start;
    QVBoxLayout *_column;
    code_editor::ListenerHandle _listener;
};

}  // namespace veltra_edit::directcomm
