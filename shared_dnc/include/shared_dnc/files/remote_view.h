#pragma once

// The programs and folders on one machine, in the file explorer, with the
// machine's active reception folder marked by a badge. Opening files (or
// "Télécharger") asks the server to fetch them into the machine's receiving
// queue; "Supprimer" deletes them on the machine; the header menu makes the
// shown folder the active reception folder.
//
// A failed first load (listing, reading the active folder or opening it)
// shows an error with a retry that starts over with a new explorer.
//
// Threading: the user-interface event loop only.

#include "dncsdk/dnc/services/account_services.h"
#include "dncsdk/dnc/services/queue_services.h"
#include "explorer/explorer_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace explorer {
class Explorer;
}

namespace shared_dnc {

class DncFileController;

// The server calls of the view and the source of its explorer; empty
// members take the process-wide client.
struct RemoteViewCalls {
    dncsdk::SdkFileService *file = nullptr;
    dncsdk::SdkQueueReceivingService *receiving = nullptr;
    std::function<std::shared_ptr<explorer::FileTreeController>(const QString &machineUuid)> source;
    // Asks before deleting several entries; true when confirmed.
    std::function<QCoro::Task<bool>(QString text)> confirmDelete;
};

class RemoteView : public QWidget {
    Q_OBJECT
public:
    explicit RemoteView(QString machineUuid, RemoteViewCalls calls = {}, QWidget *parent = nullptr);
    ~RemoteView() override;

    // Loads again from the start (also the retry button).
    QCoro::Task<void> load();

    bool loading() const { return _loading; }
    std::exception_ptr error() const { return _error; }
    explorer::ExplorerController *controller() const { return _controller.get(); }
    explorer::Explorer *explorerView() const;
    const std::optional<QString> &activeFolder() const { return _active; }
    bool isActive() const { return _isActive; }
    bool canSetActive() const { return _canSetActive; }
    // The columns shown for a width: icon and name, the date above 500
    // pixels, the size above 680.
    static int columnCountFor(int width);

    QCoro::Task<void> download(std::vector<explorer::EntityPtr> entries);
    QCoro::Task<void> remove(std::vector<explorer::EntityPtr> entries);
    QCoro::Task<void> setActiveFolder();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _follow();
    void _rebuild();
    void _contextMenu(QPoint position, const std::vector<explorer::EntityPtr> &selection, int kind);
    dncsdk::SdkFileService &_files() const;
    dncsdk::SdkQueueReceivingService &_receiving() const;

    QString _machineUuid;
    RemoteViewCalls _calls;
    bool _loading = true;
    std::exception_ptr _error;
    std::unique_ptr<explorer::ExplorerController> _controller;
    std::optional<QString> _active;
    bool _isActive = false;
    bool _canSetActive = false;
    int _columns = 0;
    std::uint64_t _generation = 0;

    QStackedWidget *_stack;
    QWidget *_busyPage, *_errorPage;
    QLabel *_errorText;
    QPointer<explorer::Explorer> _explorer;
    QPointer<QWidget> _badge;
};

}  // namespace shared_dnc
