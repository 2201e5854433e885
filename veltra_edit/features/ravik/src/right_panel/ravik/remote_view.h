#pragma once

// RemoteView: the files of one machine, as its control holds them, in the
// explorer. Opening files asks the server to fetch them: they go to the
// machine's receiving queue and arrive in its input queue.
//
// Threading: UI thread.

#include "dncsdk/dnc/services/machine_services.h"

#include <QWidget>

namespace explorer {
class ExplorerController;
}

namespace veltra_edit::ravik_panel {

class RemoteView : public QWidget {
    Q_OBJECT
public:
    explicit RemoteView(dncsdk::pb::MachineId machine, QWidget *parent = nullptr);
    ~RemoteView() override;

private:
    explorer::ExplorerController *_controller;
};

}  // namespace veltra_edit::ravik_panel
