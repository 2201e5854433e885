#pragma once

// A machine queue whose host does nothing with a download or a save: the
// queue's own work is what the queue tests and benchmarks look at.

#include "shared_dnc/queues/machine_queue.h"

#include <QCoroTask>

namespace shared_dnc::fake {

class QuietQueue : public MachineQueue {
public:
    using MachineQueue::MachineQueue;
    QCoro::Task<void> requestSaveInput(::veltradnc::connect::InputElement) override { co_return; }
    QCoro::Task<void> downloadProcessInput(::veltradnc::connect::InputElement, bool) override { co_return; }
    QCoro::Task<void> downloadProcessOutput(::veltradnc::connect::OutputElement, bool) override { co_return; }
    QCoro::Task<void> downloadMachineInput(::veltradnc::connect::InputChild, bool) override { co_return; }
    QCoro::Task<void> downloadMachineOutput(::veltradnc::connect::OutputChild, bool) override { co_return; }
};

} // namespace shared_dnc::fake
