#pragma once

// The input queue of a machine ("File de réception"): the programs the
// server received from the machine, each with its sub-programs. A row
// offers open, save as, write back over the source file and removal, as
// the state, the rights and the received file allow.

#include "shared_dnc/src/queues/queue_rows.h"

#include <QWidget>

#include <utility>

namespace shared_dnc {

class MachineQueue;

class InputQueue : public QWidget {
    Q_OBJECT
public:
    explicit InputQueue(MachineQueue *queue, QWidget *parent = nullptr);
    void refresh();
    KeyedRows *rows() const { return _rows; }

    static const std::map<QString, QString> &permissionKeys();

private:
    MachineQueue *_queue;
    QWidget *_header = nullptr;
    std::pair<std::size_t, bool> _headerKey;
    QWidget *_empty;
    KeyedRows *_rows;
};

}  // namespace shared_dnc
