#include "zorv/workload_queue.h"

namespace Zorv {

WorkloadQueue::WorkloadQueue() {
    for (Workload& workload : workloads) workload.reset();
}

void WorkloadQueue::publishWorkloads() {
    {
        std::lock_guard lock(mutex);
        barrierCursor = writeCursor;
    }
    condition.notify_all();
}

}  // namespace Zorv
