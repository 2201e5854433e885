#pragma once

// The output queue of a machine ("File d'envoi"): the programs the server
// processes and sends to the machine, one card per element and, for a split
// element, one row per sub-program. Each button or entry shows when the
// state allows it and is active when the user holds its right (transfers
// also need the machine connected); it calls one MachineQueue operation.
// refresh() reads the rights and the queue again and rebuilds the rows
// whose element or context changed.

#include "shared_dnc/src/queues/queue_rows.h"

#include <QWidget>

#include <utility>

namespace shared_dnc {

class MachineQueue;

class OutputQueue : public QWidget {
    Q_OBJECT
public:
    explicit OutputQueue(MachineQueue *queue, QWidget *parent = nullptr);
    void refresh();
    KeyedRows *rows() const { return _rows; }

    // The rights the list reads, by short key.
    static const std::map<QString, QString> &permissionKeys();

private:
    MachineQueue *_queue;
    QWidget *_header = nullptr;
    std::pair<std::size_t, bool> _headerKey;
    QWidget *_empty;
    KeyedRows *_rows;
};

}  // namespace shared_dnc
