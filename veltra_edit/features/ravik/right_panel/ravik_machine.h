#pragma once

// RavikMachine: one machine in the Ravik panel: a badge while it is not
// connected, the header (back, name, tools, remote files, send) and the
// shared queue view over its machine queue.
//
// Threading: UI thread.

#include "veltra_edit/features/ravik/right_panel/ravik_machine_vm.h"

#include "shared_dnc/queues/queue_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;


namespace veltra_edit::ravik_panel {

class RavikMachine : public QWidget {
    Q_OBJECT
public:
    RavikMachine(dncsdk::pb::MachineId id, dncsdk::DncSdkService &sdk, std::function<void()> close,
                 QWidget *parent = nullptr);
    ~RavikMachine() override;

    const dncsdk::pb::MachineId &id() const { return _model->id(); }
    RavikMachineViewModel &model() { return *_model; }
    shared_dnc::QueueView *queueView() const { return _queueView; }
    void rebuild();

private:
    void _run(QCoro::Task<void> task, const char *what);

    std::unique_ptr<RavikMachineViewModel> _model;
    std::function<void()> _close;
    code_editor::ListenerHandle _modelListener = 0, _tabsListener = 0;
    QVBoxLayout *_layout;
    QWidget *_top;
    QVBoxLayout *_topLayout;
    QPointer<shared_dnc::QueueView> _queueView;
    bool _connected = false;
    bool _rebuildQueued = false;
};

}  // namespace veltra_edit::ravik_panel
