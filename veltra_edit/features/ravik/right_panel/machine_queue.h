#pragma once

// MachineQueueRavik: the program's machine queue. The shared queue holds
// the lists and the server actions; this part follows the bus's queue
// events of the machine and turns the queues' files into read-only editor
// tabs and saved files.
//
// Threading: UI thread.

#include "shared_dnc/queues/machine_queue.h"

#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/machine_services.h"

#include <QByteArray>
#include <QObject>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::ravik_panel {

// The name proposed when saving a received program: a leading ":" becomes
// "O"; a name without extension takes the extension of the machine's first
// filter mask.
QString proposedSaveName(const std::string &name, const std::optional<dncsdk::pb::Machine> &machine);

// A downloaded file as the editor may open it: one over the document limit
// is refused. Raises the error the user is shown (in the text table's
// words), else returns the bytes. Whether the file came whole is the
// download's own word (the server's OK and every chunk read): the sizes of
// an element's programs are the server's count of their text, which need
// not be the file's bytes, and a save writes any size.
QByteArray openableDownload(QByteArray bytes);

// The local file behind a server path of the configuration folder
// ("veltrafs://config/" and the path); none for any other path.
std::optional<QString> localPathOfSource(const std::string &virtualPath);

// The user's error for a failed download or open; none when the DNC
// client's error callback has already reported it.
std::exception_ptr downloadErrorToShow(std::exception_ptr failure);

class MachineQueueRavik final : public shared_dnc::MachineQueue {
public:
    // Empty members take the file manager and the kit's dialogs.
    struct Hooks {
        // Opens bytes as a read-only tab (id, title, hex).
        std::function<QCoro::Task<void>(QString id, QString title, QByteArray bytes, bool hex)> openContent;
        // The save picker with a proposed name; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString name)> savePicker;
        std::function<void(QString title, QString description)> successToast;
        std::function<QCoro::Task<void>(std::exception_ptr)> errorDialog;
        // A stream's own status failure (the server gone mid-download): the
        // DNC client's error callback tells it, so that a loss the other
        // calls see too is one report. Unset: the error dialog tells it.
        std::function<void(std::exception_ptr)> reportToClient;
        // Shows the progress dialog of a download and gives its close,
        // which keeps it at least 1 s on screen.
        std::function<std::function<QCoro::Task<void>()>(QString title)> progress;
        // Opens the comparison of two files (left, right).
        std::function<QCoro::Task<void>(QString left, QString right)> compareFiles;
        // The file to compare with ("Comparer avec..."); none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> pickFile;
        // The open tabs. The private folder of a received program compared
        // goes when the tabs that its comparison opened have all gone.
        std::function<std::vector<QObject *>()> openTabs;
    };

    // Private folders of received programs that are still shown; the rest
    // are gone. Those that remain go when the program ends.
    static std::size_t receivedCopiesKept();

    // The program's comparison, set by the application once the compare
    // feature is part of it; the default of Hooks::compareFiles.
    static std::function<QCoro::Task<void>(QString left, QString right)> &compareFilesHook();

    // A null bus: no events (tests hand them to _onData).
    MachineQueueRavik(std::shared_ptr<shared_dnc::MachineService> machine, shared_dnc::QueueCalls calls,
                      dncsdk::InternalDncEventBus *bus, Hooks hooks = {}, shared_dnc::QueueHooks queueHooks = {});
    ~MachineQueueRavik() override;

    // The bus's queue listener: the update runs detached, and its failure
    // leaves the lists as they were.
    void _onData(dncsdk::BusDataType type, dncsdk::BusEventType event, const std::optional<dncsdk::pb::QueueElementId> &element,
                 const dncsdk::pb::MachineId &machine);

    QCoro::Task<void> requestSaveInput(dncsdk::pb::InputElement element) override;
    // The received program beside its source file (or a file the user
    // picks): the processed file goes to a private temporary file first.
    QCoro::Task<void> compareInput(dncsdk::pb::InputElement element, bool withSourceFile) override;
    // A source in the configuration folder, that is a file of this computer.
    bool comparesWithSource(const dncsdk::pb::InputElement &element) const override;
    QCoro::Task<void> downloadProcessInput(dncsdk::pb::InputElement element, bool hex) override;
    QCoro::Task<void> downloadProcessOutput(dncsdk::pb::OutputElement element, bool hex) override;
    QCoro::Task<void> downloadMachineInput(dncsdk::pb::InputChild child, bool hex) override;
    QCoro::Task<void> downloadMachineOutput(dncsdk::pb::OutputChild child, bool hex) override;

    void dispose() override;

private:
    QCoro::Task<void> _tell(std::exception_ptr failure);
    QCoro::Task<void> _loader(QString id, QString title, std::function<QCoro::Task<QByteArray>()> download, bool hex);

    Hooks _hooks;
    dncsdk::InternalDncEventBus *_bus;
    dncsdk::QueueListener _listener;
    bool _subscribed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltra_edit::ravik_panel
