#pragma once

// The Ravik panel: the content of the Local DNC pane. On each redraw, the
// first that holds: busy (a ring), the load's error, not started (the start
// button), the machine list, the open machine, "No machine configured". The
// open machine's view is kept across redraws while it stays open, so that
// its queues are not read again at every notification.
//
// Threading: UI thread.

#include "veltra_edit/features/ravik/right_panel/ravik_vm.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace veltra_edit::ravik_panel {

class RavikMachine;

class Ravik : public QWidget {
    Q_OBJECT
public:
    Ravik(RavikService &service, code_editor::ListenerList<> &panelNotifier,
          std::function<QCoro::Task<void>()> startAction, QWidget *parent = nullptr);
    ~Ravik() override;

    RavikViewModel &model() { return *_model; }
    void rebuild();
    // What the panel shows: "busy", "error", "notStarted", "refused" (a
    // list too long to show), "machines", "machine", "none".
    QString shownState() const { return _state; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_machineList();

    std::unique_ptr<RavikViewModel> _model;
    std::function<QCoro::Task<void>()> _startAction;
    code_editor::ListenerHandle _listener = 0;
    QVBoxLayout *_layout;
    QPointer<QWidget> _shown;
    QPointer<RavikMachine> _machine;
    QString _state;
    bool _loaded = false;
    bool _rebuildQueued = false;
};

}  // namespace veltra_edit::ravik_panel
