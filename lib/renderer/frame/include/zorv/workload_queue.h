#pragma once

// The hand-off of workloads between the game-side graphics thread, which fills the one at the
// write cursor, and the workload thread, which draws the published ones. This is the ring and its
// cursors; the workload thread and what it draws with join it with the frame's close.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "zorv/workload.h"

namespace Zorv {

class WorkloadQueue {
public:
    static constexpr uint32_t workloadCount = 24;

    WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // The workload before the write cursor: the one filled last. No lock: only the graphics
    // thread moves the write cursor.
    uint32_t previousCursor() const { return writeCursor == 0 ? workloadCount - 1 : writeCursor - 1; }
    // Everything before the write cursor may be drawn.
    void publishWorkloads();

    std::array<Workload, workloadCount> workloads;
    // Ring indices. The thread takes from readCursor up to barrierCursor; the graphics thread
    // fills writeCursor and may not move onto retainCursor.
    int32_t readCursor = 0;
    int32_t writeCursor = 0;
    int32_t barrierCursor = 0;
    int32_t retainCursor = workloadCount - 1;
    // Guards the cursors; woken whenever one moves.
    std::mutex mutex;
    std::condition_variable condition;
};

}  // namespace Zorv
