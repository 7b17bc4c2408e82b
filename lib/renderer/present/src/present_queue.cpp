#include "zorv/present_queue.h"

#include <algorithm>

#include "platform/thread.h"
#include "zorv/application_window.h"
#include "zorv/inspector.h"
#include "zorv/render_hooks.h"
#include "zorv/render_worker.h"
#include "zorv/shared_resources.h"
#include "zorv/thread_sync.h"
#include "zorv/timing.h"
#include "zorv/workload_queue.h"

namespace Zorv {

namespace {

// A present wait that takes longer drops the frame.
constexpr uint64_t presentWaitTimeout = 50'000'000;

int32_t nextIndex(int32_t index) { return (index + 1) & (PresentQueue::ringSize - 1); }

}  // namespace

PresentQueue::PresentQueue() = default;

PresentQueue::~PresentQueue() {
    requestStop();
    join();
    inspector.reset();
}

void PresentQueue::setup(const Externals& externals) {
    ext = externals;
    running.store(true);
    thread = std::thread([this] { threadLoop(); });
}

void PresentQueue::requestStop() {
    running.exchange(false);
    wakeAll(cursorMutex, cursorCondition);
    wakeAll(presentIdMutex, presentIdCondition);
}

void PresentQueue::join() {
    if (thread.joinable()) thread.join();
}

void PresentQueue::advanceToNextPresent() {
    const int32_t next = nextIndex(writeCursor);
    // The ring is full only while the thread presents: poll instead of sleeping.
    spinUntil(cursorMutex, [&] { return completedCursor != next; });
    {
        std::lock_guard lock(cursorMutex);
        writeCursor = next;
    }
    cursorCondition.notify_all();
}

void PresentQueue::markLatestPresent() {
    {
        std::lock_guard lock(cursorMutex);
        presentCursor = previousCursor();
    }
    cursorCondition.notify_all();
}

void PresentQueue::waitForThreadLock() { std::lock_guard lock(threadMutex); }

void PresentQueue::waitForPresentId(uint64_t id) {
    std::unique_lock lock(presentIdMutex);
    presentIdCondition.wait(lock, [&] { return presentedId >= id || !running.load(); });
}

uint64_t PresentQueue::lastPresentedId() {
    std::lock_guard lock(presentIdMutex);
    return presentedId;
}

void PresentQueue::publishPresentedId(uint64_t id) {
    {
        std::lock_guard lock(presentIdMutex);
        presentedId = id;
    }
    presentIdCondition.notify_all();
}

void PresentQueue::storeRefreshRate(uint32_t rate) {
    SharedResources& shared = *ext.sharedResources;
    std::lock_guard lock(shared.configurationMutex);
    shared.displayRefreshRate.store(rate);
}

void PresentQueue::threadLoop() {
    platform::set_current_thread_name("Zorv Present");
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    acquireSemaphore = ext.device->createCommandSemaphore();
    while (releaseSemaphores.size() < swapChain.getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    const bool displayTiming = ext.device->getCapabilities().displayTiming;
    bool swapChainValid = !swapChain.needsResize();
    uint32_t lastDisplayTimingRate = 0xFFFFFFFFu;

    while (running.load()) {
        int32_t index = 0;
        bool morePending = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [this] { return writeCursor != presentCursor || !running.load(); });
            if (!running.load()) break;
            index = presentCursor;
            presentCursor = nextIndex(index);
            morePending = writeCursor != presentCursor;
        }

        std::lock_guard threadLock(threadMutex);
        bool rateMayHaveChanged = false;
        if (swapChain.needsResize() || !swapChainValid) {
            swapChainValid = resizeSwapChain();
            rateMayHaveChanged = true;
        } else {
            rateMayHaveChanged = ext.appWindow->detectWindowMoved();
        }
        if (rateMayHaveChanged) {
            ext.appWindow->detectRefreshRate();
            storeRefreshRate(std::min(ext.appWindow->getRefreshRate(), lastDisplayTimingRate));
        }
        if (displayTiming) {
            uint32_t rate = swapChain.getRefreshRate();
            if (rate == 0) rate = 0xFFFFFFFFu;
            if (rate != lastDisplayTimingRate) {
                storeRefreshRate(std::min(rate, ext.appWindow->getRefreshRate()));
                lastDisplayTimingRate = rate;
            }
        }

        // An entry with a newer one behind it is dropped: presentation catches up with the newest.
        const Present entry = presents[index];
        const bool skip = morePending || swapChain.isEmpty();
        ext.workloadQueue->waitForWorkloadId(entry.workloadId);
        if (!running.load()) break;
        if (skip) {
            publishPresentedId(entry.presentId);
        } else {
            swapChainValid = presentEntry(entry, swapChainValid);
        }
        if (!entry.repeat) {
            std::lock_guard lock(cursorMutex);
            completedCursor = nextIndex(completedCursor);
        }
    }

    // Wait, through one more acquisition, for the last presents to let go of their semaphores
    // before they are destroyed.
    uint32_t textureIndex = 0;
    if (!swapChain.isEmpty() && swapChain.acquireTexture(acquireSemaphore.get(), &textureIndex)) {
        RenderWorker& worker = *ext.presentWorker;
        worker.commandList->begin();
        const brell::RenderTextureBarrier toColor{swapChain.getTexture(textureIndex),
                                                  brell::RenderTextureLayout::COLOR_WRITE};
        worker.commandList->barriers(brell::RenderBarrierStage::NONE, nullptr, 0, &toColor, 1);
        worker.commandList->end();
        const brell::RenderCommandList* lists[] = {worker.commandList.get()};
        brell::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
        worker.commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker.commandFence.get());
        worker.wait();
    }
}

bool PresentQueue::resizeSwapChain() {
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    // An empty batch: the worker's queue drains before the textures go.
    { RenderWorkerExecution drain(ext.presentWorker); }
    const bool resized = swapChain.resize();
    swapChainFramebuffers.clear();
    if (!resized) return false;
    SharedResources& shared = *ext.sharedResources;
    {
        std::lock_guard lock(shared.configurationMutex);
        if (shared.swapChainWidth.load() != swapChain.getWidth() ||
            shared.swapChainHeight.load() != swapChain.getHeight()) {
            shared.swapChainWidth.store(swapChain.getWidth());
            shared.swapChainHeight.store(swapChain.getHeight());
            shared.swapChainSizeChanged = true;
        }
    }
    while (releaseSemaphores.size() < swapChain.getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    return true;
}

bool PresentQueue::presentEntry(const Present& entry, bool swapChainValid) {
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    SharedResources& shared = *ext.sharedResources;
    uint32_t targetRate = 0;
    uint32_t gameRate = 0;
    {
        std::lock_guard lock(shared.configurationMutex);
        targetRate = shared.targetRate;
        gameRate = shared.gameRate;
    }

    if (swapChainFramebuffers.empty()) {
        for (uint32_t i = 0; i < swapChain.getTextureCount(); i++) {
            const brell::RenderTexture* attachments[] = {swapChain.getTexture(i)};
            brell::RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        }
    }

    bool acquired = false;
    uint32_t textureIndex = 0;
    if (swapChainValid && ext.device->getCapabilities().presentWait) {
        lastPresentWaitTimedOut = !swapChain.waitForPresentId(lastPresentWaitTimedOut ? 0 : presentWaitTimeout);
    }
    if (swapChainValid && !lastPresentWaitTimedOut) {
        swapChainValid = swapChain.acquireTexture(acquireSemaphore.get(), &textureIndex);
        acquired = swapChainValid;
    }
    if (acquired) {
        RenderWorker& worker = *ext.presentWorker;
        brell::RenderCommandList& list = *worker.commandList;
        brell::RenderTexture* texture = swapChain.getTexture(textureIndex);
        brell::RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
        list.begin();
        const brell::RenderTextureBarrier toColor{texture, brell::RenderTextureLayout::COLOR_WRITE};
        list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.setFramebuffer(framebuffer);
        list.clearColor(0, brell::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        if (const RenderDrawHook draw = getRenderDrawHook()) draw(&list, framebuffer);
        const brell::RenderTextureBarrier toPresent{texture, brell::RenderTextureLayout::PRESENT};
        list.barriers(brell::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list.end();
        const brell::RenderCommandList* lists[] = {&list};
        brell::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
        brell::RenderCommandSemaphore* signals[] = {releaseSemaphores[textureIndex].get()};
        worker.commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker.commandFence.get());
        worker.wait();
    }

    // One frame per game frame: the slot is done with this present.
    {
        std::lock_guard lock(shared.slotMutex);
        FrameSlot& slot = shared.frameSlots[shared.currentSlot];
        slot.presented = slot.planned;
    }
    shared.slotCondition.notify_all();
    publishPresentedId(entry.presentId);

    if (acquired && swapChainValid) {
        if (lastPresentTime != 0 && targetRate != 0 && targetRate > gameRate) {
            Timer::preciseSleepUntil(lastPresentTime + 1'000'000'000ull / targetRate);
        }
        if (ext.device->getCapabilities().presentWait) swapChain.waitForPresent();
        lastPresentTime = Timer::now();
        brell::RenderCommandSemaphore* waits[] = {releaseSemaphores[textureIndex].get()};
        swapChainValid = swapChain.present(textureIndex, waits, 1);
        presentTimer.logAndRestart();
    }
    return swapChainValid;
}

}  // namespace Zorv
