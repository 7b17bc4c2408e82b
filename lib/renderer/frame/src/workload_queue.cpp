/*
 * Turns published workloads into display frames on a thread of its own. The producer moves
 * writeCursor and publishes through barrierCursor; threadLoop gathers workloads from readCursor
 * on, and processGroup matches them with the previous group, plans the frames and draws each
 * through processWorkload. Frame slots carry the count of produced frames to the present side and
 * its count of presented ones back. Afterwards retainCursor frees ring entries for the producer. A
 * second thread submits tiny dispatches whenever it can get the worker. setup() starts both
 * threads, and the destructor stops and joins them.
 */
#include "zorv/workload_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "platform/thread.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/library_framebuffer_passes.h"
#include "zorv/texture_cache.h"
#include "zorv/present_queue.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/rsp_processor.h"
#include "zorv/thread_sync.h"
#include "zorv/vertex_processing_pass.h"
#include "zorv/timing.h"

namespace Zorv {
namespace {

// The longest a group is held up by the present side's counters in one wait; after that the work
// goes on and a timeout is counted.
constexpr auto slotDeadline = std::chrono::milliseconds(100);

// A negative difference is raised to 0, as it would turn into a huge unsigned number.
uint64_t elapsedMicroseconds(uint64_t since) { return static_cast<uint64_t>(std::max<int64_t>(Timer::microsecondsSince(since), 0)); }

}  // namespace

// Derives aspect ratios, scales and the target rate from the sizes and the user's settings. A VI
// size of 320x240 in a 1920x1080 window with Expand gives a game aspect of 1.333, a target aspect
// of 1.778 and an aspectRatioScale of 1.333. Without a VI height, 4:3 and 240 rows are assumed.
void makeFrameConfiguration(FrameConfiguration& out, const FrameConfigurationInput& input,
                            const UserConfiguration& config) {
    float gameAspect = 4.0f / 3.0f;
    uint32_t minimumHeight = 240;
    if (input.viHeight != 0) {
        gameAspect = static_cast<float>(input.viWidth) / static_cast<float>(input.viHeight);
        // The floor of 60 limits the integer scale: for 30 VI rows in a window of 1080 the result
        // is 18 and not 36.
        minimumHeight = std::max<uint32_t>(input.viHeight, 60);
    }
    const bool window = input.windowWidth != 0 && input.windowHeight != 0;
    float targetAspect = gameAspect;
    if (config.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        targetAspect = static_cast<float>(config.aspectTarget);
    } else if (config.aspectRatio == UserConfiguration::AspectRatio::Expand && window) {
        // Expanding never makes the picture narrower than the game's own: a square window leaves a
        // 4:3 game at 4:3.
        targetAspect = std::max(gameAspect, static_cast<float>(input.windowWidth) / static_cast<float>(input.windowHeight));
    }
    float extended = 0.0f;
    if (config.extAspectRatio == UserConfiguration::AspectRatio::Expand) {
        extended = 1.0f;
    } else if (config.extAspectRatio == UserConfiguration::AspectRatio::Manual && window) {
        const float d = static_cast<float>(config.extAspectTarget) - gameAspect;
        const float e = targetAspect - gameAspect;
        // The share of the added width that may be used, between 0 and 1. With a game aspect of
        // 1.333, a target of 1.778 and an extended target of 1.556 it is about 0.5. If the target
        // adds no width it is 0, which also avoids the division by zero.
        extended = d > 0.0f && e > 0.0f ? std::min(1.0f, d / e) : 0.0f;
    }
    float scale = 1.0f;
    if (config.resolution == UserConfiguration::Resolution::Manual) {
        scale = static_cast<float>(config.resolutionMultiplier);
    } else if (config.resolution == UserConfiguration::Resolution::WindowIntegerScale && input.windowHeight != 0) {
        // Rounded up, so the image is at least as high as the window: 1080 rows over 240 give 1319
        // / 240 = 5.
        scale = static_cast<float>(std::max<uint32_t>(1, (input.windowHeight + minimumHeight - 1) / minimumHeight));
    }
    out.gameAspectRatio = gameAspect;
    out.targetAspectRatio = targetAspect;
    out.aspectRatioScale = targetAspect / gameAspect;
    out.extendedAspectFactor = extended;
    // The horizontal scale includes the widening, so a scale of 5 with an aspectRatioScale of
    // 1.333 becomes about 6.67 by 5.
    out.resolutionScale = {out.aspectRatioScale * scale, scale, 0.0f, 0.0f};
    out.downsampleMultiplier = static_cast<uint32_t>(std::max(config.downsampleMultiplier, 1));
    switch (config.refreshRate) {
        case UserConfiguration::RefreshRate::Manual: {
            const auto target = static_cast<uint32_t>(std::max(config.refreshRateTarget, 0));
            // A known display rate caps the wish: 144 on a display of 60 gives 60. With a display
            // rate of 0 the wish stands.
            out.targetRefreshRate =
                input.displayRefreshRate != 0 && input.displayRefreshRate < target ? input.displayRefreshRate : target;
            break;
        }
        case UserConfiguration::RefreshRate::Display:
            out.targetRefreshRate = input.displayRefreshRate;
            break;
        default:
            // 0 makes processGroup leave out the matching and plan without interpolation.
            out.targetRefreshRate = 0;
            break;
    }
}

WorkloadQueue::WorkloadQueue() {
    for (Workload& workload : workloads) workload.reset();
}

WorkloadQueue::~WorkloadQueue() {
    requestStop();
    if (workloadThread.joinable()) workloadThread.join();
    if (idleThread.joinable()) idleThread.join();
}

// Without a device, a worker or a shader library the renderer stays null, and processWorkload then
// returns without drawing; the threads run all the same.
void WorkloadQueue::setup(const External& external) {
    ext = external;
    renderTargetPairCache = std::make_unique<RenderTargetPairCache>(ext.device);
    for (InterpolationStage& stage : stages) stage.setup(ext.device);
    if (ext.device != nullptr && ext.workloadGraphicsWorker != nullptr && ext.shaderLibrary != nullptr) {
        rspProcessor = std::make_unique<RSPProcessor>(ext.device);
        vertexPass = std::make_unique<VertexProcessingPass>(ext.device);
        framebufferRenderer = std::make_unique<FramebufferRenderer>(ext.workloadGraphicsWorker, true, ext.shaderLibrary);
        queryPool = ext.device->createQueryPool(2);
        framebufferPasses =
            std::make_unique<LibraryFramebufferPasses>(*ext.shaderLibrary, paletteLookup(ext.textureCache));
    }
    // Both loops test this flag first and would end at once if it were set after the threads
    // start. The members above have to be ready by now as well, since the threads use them without
    // a lock.
    running.store(true);
    workloadThread = std::thread([this] { threadLoop(); });
    idleThread = std::thread([this] { idleThreadLoop(); });
}

void WorkloadQueue::requestStop() {
    // Cleared before the wake-ups, because the predicates of these waits test it; a thread woken
    // earlier would go back to sleep.
    running.exchange(false);
    wakeAll(queueMutex, queueCondition);
    wakeAll(idleMutex, idleCondition);
    wakeAll(idMutex, idCondition);
    if (ext.sharedResources != nullptr) wakeAll(ext.sharedResources->slotMutex, ext.sharedResources->slotCondition);
}

// Moves the producer to the next ring entry and blocks while that entry is the one at
// retainCursor, where the group rendered last begins. The next group is matched against that
// group, so its records must not be overwritten. A stop request also ends the wait.
void WorkloadQueue::advanceToNextWorkload() {
    const uint64_t start = Timer::now();
    int32_t next = writeCursor;
    advance(next);
    {
        // The ring is full while the thread renders a group; it moves the retain cursor when done.
        std::unique_lock lock(queueMutex);
        queueCondition.wait(lock, [&] { return next != retainCursor || !running.load(); });
        writeCursor = next;
    }
    interpolationStatistics().gfxWaiting += elapsedMicroseconds(start);
    queueCondition.notify_all();
}

// Makes the workloads before writeCursor visible to threadLoop. The entry at writeCursor is still
// being filled and stays out.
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
        // Here the producer's side moves the read cursor, which otherwise only threadLoop
        // advances, so that the entry named by previousCursor() is gathered even if it was
        // rendered before.
        readCursor = static_cast<int32_t>(previousCursor());
        barrierCursor = writeCursor;
    }
    queueCondition.notify_all();
}

uint32_t WorkloadQueue::readCursorIndex() {
    std::lock_guard lock(queueMutex);
    return static_cast<uint32_t>(readCursor);
}

// processGroup holds this lock from start to end, so taking it once waits for the group in
// progress. It does not keep a next group from starting.
void WorkloadQueue::waitForThreadLock() { std::lock_guard lock(threadLockMutex); }

// Returns once the first display frame of the group with this id, or of a later one, has been
// rendered; further interpolated frames may still follow. The comparison needs ids that grow. A
// stop request ends the wait too, so returning is no proof of rendering.
void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return lastProcessed >= id || !running.load(); });
}

// The cache goes first, because its entries can refer to the spare depth target. No lock is taken
// here, so the workload thread must not be drawing at the time.
void WorkloadQueue::releaseTargets() {
    if (renderTargetPairCache != nullptr) renderTargetPairCache->clear();
    spareDepthTarget.reset();
    if (framebufferRenderer != nullptr) framebufferRenderer->releaseDummyTextures();
}

uint64_t WorkloadQueue::lastProcessedWorkloadId() {
    std::lock_guard lock(idMutex);
    return lastProcessed;
}

// Prints at most one line per second, and only if the environment variable was set when this was
// first called.
void WorkloadQueue::printInterpolationStats() {
    static const bool enabled = std::getenv("VX_INTERP_LOG") != nullptr;
    static uint64_t lastLine = Timer::now();
    if (!enabled || Timer::microsecondsSince(lastLine) < 1000000) return;
    lastLine = Timer::now();
    const std::string line = interpolationStatistics().takeLine();
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void WorkloadQueue::threadLoop() {
    platform::set_current_thread_name("Zorv Workload");
    while (running.load()) {
        {
            std::unique_lock lock(queueMutex);
            queueCondition.wait(lock, [this] { return barrierCursor != readCursor || !running.load(); });
            if (!running.load()) return;
            gathered.clear();
            // The wait guarantees at least one workload. With entries 3, 4 and 5 published and
            // batchEnd set on 4, this gathers 3 and 4 and leaves 5 for the next turn. A group also
            // ends where the published entries end.
            do {
                gathered.push_back(static_cast<uint32_t>(readCursor));
                advance(readCursor);
            } while (!workloads[gathered.back()].batchEnd && readCursor != barrierCursor);
        }
        // Runs without the queue lock, so the producer can go on recording and publishing
        // meanwhile.
        processGroup();
    }
}

// The lock must be held on slotMutex, since that guards the counters that waiting() reads. After a
// timeout or a stop request the caller simply goes on, so it must not take the condition as met.
template <typename Waiting>
void WorkloadQueue::waitForSlot(std::unique_lock<std::mutex>& lock, Waiting waiting) {
    const uint64_t start = Timer::now();
    SharedResources& shared = *ext.sharedResources;
    const bool done = shared.slotCondition.wait_for(lock, slotDeadline, [&] { return !waiting() || !running.load(); });
    if (!done) interpolationStatistics().timeouts++;
    interpolationStatistics().waitingForCounters += elapsedMicroseconds(start);
}

void WorkloadQueue::processGroup() {
    InterpolationStatistics& statistics = interpolationStatistics();
    SharedResources& shared = *ext.sharedResources;
    std::lock_guard threadLock(threadLockMutex);
    // The last workload speaks for the whole group: its present id, output size, refresh rate and
    // debugger settings apply to each frame drawn below.
    const Workload& last = workloads[gathered.back()];
    const uint64_t presentWait = Timer::now();
    ext.presentQueue->waitForPresentId(last.presentId);
    statistics.waitingForPresent += elapsedMicroseconds(presentWait);
    if (!running.load()) return;

    const uint64_t groupStart = Timer::now();
    groupTimer.start();
    updateFrameConfiguration(last.viOutputSize);

    // A screen update of the group just rendered keeps its records; the debugger re-renders it.
    const std::vector<uint32_t>& current = groups[currentGroup].workloads;
    if (!(last.screenUpdate && (current.empty() || current.front() == gathered.front()))) {
        // The group rendered last becomes the previous one, and build() then overwrites the older
        // of the two.
        std::swap(currentGroup, previousGroup);
    }
    groups[currentGroup].build(*this, gathered.data(), static_cast<uint32_t>(gathered.size()));
    const bool foundDisplayed = findDisplayedFramebuffer();

    const uint32_t rate = last.refreshRate;
    const uint32_t target = configuration.targetRefreshRate;
    bool uploaded = false, stage1 = false, stage2 = false;
    uint32_t count = 1;
    if (target == 0) {
        count = pacer.plan(rate, target, false);
    } else {
        matchingTimer.start();
        const uint64_t matchStart = Timer::now();
        groups[currentGroup].matchPrevious(ext.workloadGraphicsWorker, *this, groups[previousGroup],
                                           *ext.bufferUploaders[2], uploaded, stage1, stage2);
        statistics.matching += elapsedMicroseconds(matchStart);
        matchingTimer.end();
        matchingTimer.log();
        matchingTimer.clear();
        // Without a displayed framebuffer there is no image that an interpolated frame could
        // replace, so the pacer is not allowed to interpolate.
        const bool allowed = !last.screenUpdate && foundDisplayed && !last.originalFrameRateOnly;
        count = pacer.plan(rate, target, allowed);
    }
    const bool interpolating = pacer.interpolating();
    const uint32_t samples = shared.renderTargetManager.multisampling().sampleCount;

    // The frame slot of this game frame.
    bool presentChanged = false;
    uint32_t oldSlot = 0;
    {
        std::lock_guard configurationLock(shared.configurationMutex);
        shared.gameRate = rate;
    }
    {
        std::unique_lock lock(shared.slotMutex);
        oldSlot = shared.currentSlot;
        // A new present id gets the other of the two slots, so the present side can finish showing
        // the old one. The same id starts its slot over, and while interpolating it first waits
        // for frames that are already being presented from it.
        if (last.presentId != lastPresentId) {
            shared.currentSlot ^= 1;
            lastPresentId = last.presentId;
            presentChanged = true;
        } else if (interpolating) {
            const FrameSlot& slot = shared.frameSlots[shared.currentSlot];
            waitForSlot(lock, [&] { return slot.presented != 0 && slot.presented < slot.produced; });
        }
        shared.frameSlots[shared.currentSlot] = FrameSlot{0, 0, count, false};
    }

    // Interpolated frames go into targets of their own, which only grow in number.
    const uint32_t needed = interpolating && samples >= 2 ? count : count - 1;
    {
        std::lock_guard lock(shared.slotMutex);
        // With multisampling each of the planned frames is resolved into a target of its own.
        // Otherwise the first frame stays in the game's colour target, so 3 frames need 2 targets.
        while (shared.interpolatedTargets.size() < needed) {
            brell::RenderMultisampling single;
            shared.interpolatedTargets.push_back(std::make_unique<RenderTarget>(
                static_cast<int32_t>(displayed.address), 1, single, shared.renderTargetManager.highPrecisionColor()));
        }
    }

    // Frames that would finish after the game frame's interval are skipped.
    const uint64_t frameMicroseconds = rate != 0 ? 1000000 / rate : 0;
    const uint64_t start = elapsedMicroseconds(groupStart);
    // Signed on purpose: when the preparation already took longer than the interval this is
    // negative, and the test in the loop skips all frames after the first.
    const int64_t remaining = static_cast<int64_t>(frameMicroseconds) - static_cast<int64_t>(start);
    const int64_t budget = remaining / static_cast<int64_t>(count);
    uint64_t renderMicroseconds = 0;
    uint32_t rendered = 0;
    uint32_t targetIndex = 0;
    bool skipped = false;
    bool stopped = false;
    for (uint32_t i = 0; i < count && !stopped; i++) {
        if (i > 0 && frameMicroseconds != 0) {
            const auto t = static_cast<int64_t>(elapsedMicroseconds(groupStart) - start);
            const int64_t average = rendered != 0 ? static_cast<int64_t>(renderMicroseconds / rendered) : 0;
            // At a rate of 30 the interval is 33333 microseconds. If 3333 went into the
            // preparation, 30000 remain, or 15000 for each of two frames. The second is skipped if
            // it would start later than 15000, or if the average render time added to the present
            // moment exceeds 30000.
            if (t > static_cast<int64_t>(i) * budget || t + average > remaining) {
                pacer.skipFrame();
                skipped = true;
                continue;
            }
        }
        uint64_t consumed = pacer.consumed();
        const FrameWeights weights = interpolating ? pacer.interpolatedWeights(consumed)
                                                   : plainWeights(last.screenUpdate != 0,
                                                                  last.debuggerPick.interpolationWeight);
        RenderTarget* frameTarget = nullptr;
        if (interpolating && (i > 0 || samples >= 2)) {
            // Only rendered frames take a number, so the frames of a slot lie in
            // interpolatedTargets without gaps even when some were skipped.
            const uint32_t k = targetIndex++;
            {
                std::unique_lock lock(shared.slotMutex);
                const FrameSlot& old = shared.frameSlots[oldSlot];
                if (presentChanged && old.produced != 0 && k < old.produced) {
                    waitForSlot(lock, [&] {
                        // The target may still be waiting to be shown from the old slot. With 3
                        // produced and 1 presented, target 0 is free, while target 1 has to wait
                        // until the count reaches 2.
                        const bool behind = old.presented <= k;
                        if (behind) pacer.setSkip();
                        return behind;
                    });
                }
                frameTarget = shared.interpolatedTargets[k].get();
            }
        }
        const uint64_t renderStart = Timer::now();
        // targetIndex was advanced above, so the first interpolation target is passed as 1, and 0
        // keeps the meaning of no target.
        processWorkload(weights, frameTarget, frameTarget != nullptr ? targetIndex : 0, uploaded, stage1, stage2);
        renderMicroseconds += elapsedMicroseconds(renderStart);
        rendered++;
        // The first frame is never skipped, so each group that gets as far as this loop reports
        // its id and releases waitForWorkloadId.
        if (i == 0) {
            {
                std::lock_guard lock(idMutex);
                lastProcessed = last.workloadId;
            }
            idCondition.notify_all();
        }
        if (frameTarget != nullptr) {
            bool stop = false;
            {
                std::lock_guard lock(queueMutex);
                // Newly published workloads end the group early, but not on its last planned
                // frame, when nothing is left to drop.
                stop = i + 1 < count && barrierCursor != readCursor;
            }
            {
                std::lock_guard lock(shared.slotMutex);
                FrameSlot& slot = shared.frameSlots[shared.currentSlot];
                // Tells the present side not to expect the rest of the planned count.
                slot.final = stop;
                slot.produced++;
            }
            shared.slotCondition.notify_all();
            if (stop) {
                // New workloads wait: the frames not rendered count as consumed.
                consumed += uint64_t{count - i - 1} * rate;
                // Stopping after the second of 4 frames at a rate of 30 adds 2 * 30 = 60 to the
                // consumed amount, so the pacer carries on as if they had been shown.
                stopped = true;
            }
        }
        pacer.setConsumed(consumed);
    }

    statistics.groups++;
    statistics.workloads += static_cast<uint32_t>(gathered.size());
    statistics.frames += rendered;
    statistics.planned += count;
    statistics.lastRate = rate;
    statistics.lastTarget = target;
    statistics.busy += elapsedMicroseconds(groupStart);
    printInterpolationStats();

    // Skipped frames leave produced below the planned count, so the slot is closed here unless the
    // early stop already did so.
    if (skipped && !stopped) {
        {
            std::lock_guard lock(shared.slotMutex);
            shared.frameSlots[shared.currentSlot].final = true;
        }
        shared.slotCondition.notify_all();
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        if (shared.userConfigChanged) {
            shared.userConfigApplied = true;
            shared.userConfigChanged = false;
        }
    }
    if (!last.screenUpdate) {
        {
            std::lock_guard lock(queueMutex);
            // Frees the entries before this group for the producer. The group itself stays, as the
            // next one is matched against it. A screen update leaves the cursor where it is.
            retainCursor = static_cast<int32_t>(gathered.front());
        }
        // The graphics thread may be waiting for the slot this frees.
        queueCondition.notify_all();
    }
    groupTimer.end();
    groupTimer.log();
    groupTimer.clear();
}

// Walks the group's pairs from newest to oldest, lists the addresses drawn, and takes the first
// one whose framebuffer is marked as presented as the displayed image. A usage of 0 in displayed
// means that none was found, and processGroup then does not interpolate.
bool WorkloadQueue::findDisplayedFramebuffer() {
    SharedResources& shared = *ext.sharedResources;
    static thread_local std::unordered_set<uint32_t> seen;
    seen.clear();
    displayed = {};
    displayedPairIndex = -1;
    std::lock_guard targetLock(shared.renderTargetMutex);
    std::lock_guard listLock(shared.drawnFramebuffersMutex);
    shared.drawnFramebufferAddresses.clear();
    for (size_t g = gathered.size(); g > 0; g--) {
        const Workload& workload = workloads[gathered[g - 1]];
        for (uint32_t j = workload.framebufferPairCount; j > 0; j--) {
            const FramebufferPair& pair = workload.framebufferPairs[j - 1];
            // The address counts as seen even if the next test rejects the pair, so an older pair
            // at the same address is not taken in its place.
            if (pair.drawColorArea.isEmpty() || !seen.insert(pair.colorAddress).second) continue;
            if (!pair.isRectangleBlendSafe()) continue;
            shared.drawnFramebufferAddresses.push_back(pair.colorAddress);
            if (displayed.usage != 0) continue;
            const Framebuffer* framebuffer = shared.framebufferManager.find(pair.colorAddress);
            if (framebuffer != nullptr && framebuffer->presented) {
                displayed = {pair.colorAddress, pair.colorWidth, pair.colorSiz, 1};
                displayedPairIndex = static_cast<int32_t>(j - 1);
                displayedWorkloadIndex = gathered[g - 1];
            }
        }
    }
    return displayed.usage != 0;
}

// Runs at the start of each group, before anything is drawn, because it may destroy the render
// targets. The configuration lock is held to the end, so settings and sizes cannot change halfway.
void WorkloadQueue::updateFrameConfiguration(const VIOutputSize& viSize) {
    SharedResources& shared = *ext.sharedResources;
    std::lock_guard configurationLock(shared.configurationMutex);
    const bool sizeChanged = shared.swapChainSizeChanged;
    shared.swapChainSizeChanged = false;

    const FrameConfigurationInput input{viSize.width, viSize.height, shared.swapChainWidth.load(),
                                        shared.swapChainHeight.load(), shared.displayRefreshRate.load()};
    makeFrameConfiguration(configuration, input, shared.userConfig);
    shared.resolutionScale = configuration.resolutionScale;
    shared.targetRate = configuration.targetRefreshRate;
    configuration.postBlendNoise = shared.emulatorConfig.postBlendNoise;
    configuration.postBlendNoiseNegative = shared.emulatorConfig.postBlendNoiseNegative;

    if (shared.discardFramebuffers || sizeChanged) {
        {
            // The present thread lets go of the interpolated frames it still shows first. Bounded
            // like every wait on the present side: it takes the configuration lock held here.
            std::unique_lock slotLock(shared.slotMutex);
            const FrameSlot& slot = shared.frameSlots[shared.currentSlot];
            waitForSlot(slotLock, [&] { return slot.presented < slot.produced; });
        }
        std::lock_guard targetLock(shared.renderTargetMutex);
        // The cached pairs refer to the targets, so they go before the targets do.
        renderTargetPairCache->clear();
        shared.renderTargetManager.destroyAll();
        // The copies' textures were made at the old size or sample count.
        shared.framebufferManager.destroyTileCopies();
        shared.discardFramebuffers = false;
        // Taken inside the render target lock; code that needs both has to keep this order to
        // avoid a deadlock.
        std::lock_guard slotLock(shared.slotMutex);
        shared.interpolatedTargets.clear();
    }

    if (shared.userConfigChanged) {
        {
            std::lock_guard idleLock(idleMutex);
            // Passed on under the idle thread's own mutex, since its wait tests this copy and not
            // the shared configuration.
            idle = shared.userConfig.idleWorkActive;
        }
        idleCondition.notify_all();
    }
}

// While idle work is switched on, this submits a single dispatch about once per millisecond and
// waits for it. The lock is only tried, so the thread never queues for the worker; drawWorkload in
// turn may have to wait for one such dispatch.
void WorkloadQueue::idleThreadLoop() {
    platform::set_current_thread_name("Zorv Idle");
    while (running.load()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [this] { return idle || !running.load(); });
            if (!running.load()) return;
        }
        // The workload thread has the worker while it renders: the GPU is busy then anyway.
        std::unique_lock worker(workerMutex, std::try_to_lock);
        if (worker.owns_lock() && ext.shaderLibrary != nullptr && ext.workloadGraphicsWorker != nullptr) {
            RenderWorker& renderWorker = *ext.workloadGraphicsWorker;
            brell::RenderCommandList& list = *renderWorker.commandList;
            list.begin();
            list.setPipeline(ext.shaderLibrary->idle.pipeline.get());
            list.setComputePipelineLayout(ext.shaderLibrary->idle.layout.get());
            list.dispatch(1, 1, 1);
            list.end();
            renderWorker.execute();
            renderWorker.wait();
        }
        // Released before the sleep, or the workload thread would be kept from the worker for that
        // time as well.
        if (worker.owns_lock()) worker.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace Zorv
