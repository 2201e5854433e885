#pragma once

// The receiving queue of a machine: the files the user asked the server to
// fetch from the machine, while the server works on them. No header; it
// takes the height of its rows, between 60 and 160 pixels, and scrolls
// beyond.

#include "shared_dnc/src/queues/queue_rows.h"

#include <QWidget>

namespace shared_dnc {

class MachineQueue;

class ReceivingQueue : public QWidget {
    Q_OBJECT
public:
    explicit ReceivingQueue(MachineQueue *queue, QWidget *parent = nullptr);
    void refresh();
    KeyedRows *rows() const { return _rows; }

    static const std::map<QString, QString> &permissionKeys();
    static constexpr int minimumHeight = 60;
    static constexpr int maximumHeight = 160;

private:
    MachineQueue *_queue;
    KeyedRows *_rows;
};

}  // namespace shared_dnc
