/*
 * Joins an explorer to the file tree of one machine: the file controller made for the machine's
 * uuid supplies the listing, and the explorer controller hands opened entries to a callback that
 * queues their paths on the server. The listing starts last, once the view is in place.
 */
#include "veltra_edit/features/ravik/src/right_panel/ravik/remote_view.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "explorer/src/explorer_controller.h"
#include "explorer/src/explorer_view.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "veltraui/src/dialogs/dialogs.h"
#include "veltraui/src/toast/toast.h"

#include <QVBoxLayout>

namespace veltra_edit::ravik_panel {

RemoteView::RemoteView(dncsdk::pb::MachineId machine, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ravikRemote"));
    auto files = shared_dnc::DncFileController::machineRmt(QString::fromStdString(machine.uuid()));
    // Holds its own copy of the machine id, as the controller calls it long after the
    // constructor's parameter has gone.
    auto fetch = [machine](const std::vector<explorer::EntityPtr> &opened) {
        std::vector<std::string> paths;
        for (const auto &entity : opened) paths.push_back(entity->path().toStdString());
        // Nothing was opened, so no empty request goes to the server.
        if (paths.empty()) return;
        // A failure has been reported by the DNC client.
        dncsdk::detachTask(dncsdk::DncSdkService::instance().receivingQueue()->append(machine, std::move(paths)),
                           "fetch from the machine");
    };
    _controller = new explorer::ExplorerController(files->rootPath(), nullptr, fetch, files,
                                                   [](const QString &title, const QString &text) {
                                                       veltraui::showErrorToast(title, text);
                                                   });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new explorer::Explorer(_controller, {shared_dnc::attributRemoteIcon(), shared_dnc::attributName(),
                                                           shared_dnc::attributModTime(), shared_dnc::attributSize()}),
                      1);
    veltraui::runDetached(_controller->initLoad(), "remote files");
}

RemoteView::~RemoteView() {
    // Disposed, not deleted: a load or watch still under way resumes into it
    // after the view has gone; it holds no more than its last listing.
    _controller->dispose();
}

}  // namespace veltra_edit::ravik_panel
