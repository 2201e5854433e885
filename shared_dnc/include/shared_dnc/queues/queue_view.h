#pragma once

// The panel of one machine's three queues: the output queue above, the
// input and receiving queues below a divider. It loads the queues when
// shown (the busy ring stays at least 300 ms), rebuilds on every
// notification of the MachineQueue and takes drops of explorer entries:
// machine source files go to the output queue, machine remote files are
// requested into the receiving queue. Changing between busy, error and
// queues cross-fades over 200 ms.
//
// The view does not own the MachineQueue: the host does, and must keep it
// until the view is gone or given another queue.

#include "explorer/explorer_model.h"
#include "shared_dnc/files/dnc_path.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QStackedWidget;

namespace shared_dnc {

class MachineQueue;
class OutputQueue;
class InputQueue;
class ReceivingQueue;

// A drop area over a child: with its right, it accepts a drag of explorer
// entries that are all transferable files of its kind of path, and shows an
// accent frame (accepted) or a red one (refused) while a drag hovers.
class QueueTarget : public QWidget {
    Q_OBJECT
public:
    enum class Hover { none, accepted, rejected };

    QueueTarget(QString permissionKey, const DncPathScheme &kind, std::function<void(std::vector<std::string>)> onDrop,
                QWidget *child, QWidget *parent = nullptr);

    // Whether every entry is a transferable file whose path is of the kind.
    static bool accepts(const std::vector<explorer::EntityPtr> &entries, const DncPathScheme &kind);
    // The right, read again at each call.
    bool enabledNow() const;
    Hover hover() const { return _hover; }
    QWidget *child() const { return _child; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setHover(Hover hover);

    QString _permission;
    const DncPathScheme *_kind;
    std::function<void(std::vector<std::string>)> _onDrop;
    QWidget *_child;
    QWidget *_overlay;
    Hover _hover = Hover::none;
};

class QueueView : public QWidget {
    Q_OBJECT
public:
    explicit QueueView(MachineQueue *queue, QWidget *parent = nullptr);
    ~QueueView() override;

    // Another machine: follows the new queue and loads it, showing the busy
    // ring again.
    void setQueue(MachineQueue *queue);
    MachineQueue *queue() const { return _queue; }

    bool loading() const { return _loading; }
    // The text of a failed load; a refusal after a reload is the queue's
    // (MachineQueue::refusal()) and shows in the same bar.
    const std::optional<QString> &errorText() const { return _error; }
    // The text of the error bar while it is shown; empty otherwise.
    QString shownError() const;
    OutputQueue *outputQueue() const { return _output; }
    InputQueue *inputQueue() const { return _input; }
    ReceivingQueue *receivingQueue() const { return _receiving; }
    QueueTarget *outputTarget() const { return _outputTarget; }
    QueueTarget *inputTarget() const { return _inputTarget; }

    static constexpr int panelWidth = 300;
    static constexpr int minimumBusyMs = 300;

    // Redraws the shown display from the queue.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _show(QWidget *page);
    void _showError(const QString &text);
    void _buildQueues();

    MachineQueue *_queue = nullptr;
    std::weak_ptr<int> _queueAlive;
    std::uint64_t _listener = 0;
    bool _loading = true;
    std::optional<QString> _error;
    // Counts loads, so that a load of a queue no longer shown is dropped.
    std::uint64_t _generation = 0;

    QStackedWidget *_stack;
    QWidget *_busyPage, *_errorPage, *_queuesPage = nullptr;
    QWidget *_errorBar = nullptr;
    QString _shownError;
    OutputQueue *_output = nullptr;
    InputQueue *_input = nullptr;
    ReceivingQueue *_receiving = nullptr;
    QueueTarget *_outputTarget = nullptr, *_inputTarget = nullptr;
};

}  // namespace shared_dnc
