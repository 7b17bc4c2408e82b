#include "zorv/workload_queue.h"

#include "platform/thread.h"
#include "zorv/present_queue.h"
#include "zorv/shared_resources.h"
#include "zorv/thread_sync.h"

namespace Zorv {

WorkloadQueue::WorkloadQueue() {
    for (Workload& workload : workloads) workload.reset();
}

WorkloadQueue::~WorkloadQueue() {
    requestStop();
    if (workloadThread.joinable()) workloadThread.join();
    if (idleThread.joinable()) idleThread.join();
}

void WorkloadQueue::setup(const External& external) {
    ext = external;
    renderTargetPairCache = std::make_unique<RenderTargetPairCache>(ext.device);
    running.store(true);
    workloadThread = std::thread([this] { threadLoop(); });
    idleThread = std::thread([this] { idleThreadLoop(); });
}

void WorkloadQueue::requestStop() {
    running.exchange(false);
    wakeAll(queueMutex, queueCondition);
    wakeAll(idleMutex, idleCondition);
    wakeAll(idMutex, idCondition);
}

void WorkloadQueue::advanceToNextWorkload() {
    int32_t next = writeCursor;
    advance(next);
    // The ring is full only while the thread renders a group: poll instead of sleeping.
    spinUntil(queueMutex, [&] { return next != retainCursor; });
    {
        std::lock_guard lock(queueMutex);
        writeCursor = next;
    }
    queueCondition.notify_all();
}

void WorkloadQueue::publishWorkloads() {
    {
        std::lock_guard lock(queueMutex);
        barrierCursor = writeCursor;
    }
    queueCondition.notify_all();
}

uint32_t WorkloadQueue::publishedCursor() {
    std::lock_guard lock(queueMutex);
    return static_cast<uint32_t>(barrierCursor);
}

void WorkloadQueue::publishWorkloadsForScreen() {
    {
        std::lock_guard lock(queueMutex);
        readCursor = static_cast<int32_t>(previousCursor());
        barrierCursor = writeCursor;
    }
    queueCondition.notify_all();
}

void WorkloadQueue::waitForThreadLock() { std::lock_guard lock(threadLockMutex); }

void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return lastProcessed >= id || !running.load(); });
}

void WorkloadQueue::releaseTargets() {
    if (renderTargetPairCache != nullptr) renderTargetPairCache->clear();
}

uint64_t WorkloadQueue::lastProcessedWorkloadId() {
    std::lock_guard lock(idMutex);
    return lastProcessed;
}

void WorkloadQueue::threadLoop() {
    platform::set_current_thread_name("Zorv Workload");
    while (running.load()) {
        {
            std::unique_lock lock(queueMutex);
            queueCondition.wait(lock, [this] { return barrierCursor != readCursor || !running.load(); });
            if (!running.load()) return;
            gathered.clear();
            do {
                gathered.push_back(static_cast<uint32_t>(readCursor));
                advance(readCursor);
            } while (!workloads[gathered.back()].batchEnd && readCursor != barrierCursor);
        }

        std::lock_guard threadLock(threadLockMutex);
        const Workload& last = workloads[gathered.back()];
        ext.presentQueue->waitForPresentId(last.presentId);
        if (!running.load()) return;

        updateFrameConfiguration();

        // One frame per game frame until frame interpolation plans more.
        SharedResources& shared = *ext.sharedResources;
        {
            std::lock_guard lock(shared.configurationMutex);
            shared.gameRate = last.refreshRate;
        }
        {
            std::lock_guard lock(shared.slotMutex);
            if (last.presentId != lastPresentId) {
                shared.currentSlot ^= 1;
                lastPresentId = last.presentId;
            }
            shared.frameSlots[shared.currentSlot] = FrameSlot{0, 0, 1, false};
        }

        {
            std::lock_guard lock(idMutex);
            lastProcessed = last.workloadId;
        }
        idCondition.notify_all();

        {
            std::lock_guard lock(shared.configurationMutex);
            if (shared.userConfigChanged) {
                shared.userConfigApplied = true;
                shared.userConfigChanged = false;
            }
        }
        if (!last.screenUpdate) {
            std::lock_guard lock(queueMutex);
            retainCursor = static_cast<int32_t>(gathered.front());
        }
    }
}

void WorkloadQueue::updateFrameConfiguration() {
    SharedResources& shared = *ext.sharedResources;
    std::lock_guard configurationLock(shared.configurationMutex);
    const bool sizeChanged = shared.swapChainSizeChanged;
    shared.swapChainSizeChanged = false;

    const UserConfiguration& config = shared.userConfig;
    const uint32_t displayRate = shared.displayRefreshRate.load();
    switch (config.refreshRate) {
        case UserConfiguration::RefreshRate::Manual: {
            const auto target = static_cast<uint32_t>(config.refreshRateTarget);
            shared.targetRate = displayRate != 0 && displayRate < target ? displayRate : target;
            break;
        }
        case UserConfiguration::RefreshRate::Display:
            shared.targetRate = displayRate;
            break;
        default:
            shared.targetRate = 0;
            break;
    }

    if (shared.discardFramebuffers || sizeChanged) {
        std::lock_guard targetLock(shared.renderTargetMutex);
        renderTargetPairCache->clear();
        shared.renderTargetManager.destroyAll();
        shared.framebufferManager.resetTileCopies();
        shared.discardFramebuffers = false;
    }

    if (shared.userConfigChanged) {
        {
            std::lock_guard idleLock(idleMutex);
            idle = config.idleWorkActive;
        }
        idleCondition.notify_all();
    }
}

void WorkloadQueue::idleThreadLoop() {
    platform::set_current_thread_name("Zorv Idle");
    // The idle work is a dispatch of the shader library's idle pipeline, which is not embedded
    // yet: the thread waits to be stopped.
    std::unique_lock lock(idleMutex);
    idleCondition.wait(lock, [this] { return !running.load(); });
}

}  // namespace Zorv
