#include "zorv/state.h"

#include <unordered_set>

#include "zorv/present_queue.h"
#include "zorv/raster_shader.h"
#include "zorv/shader_library.h"
#include "zorv/workload_queue.h"

namespace Zorv {

namespace {

constexpr uint32_t spInterrupt = 0x01;
constexpr uint32_t dpInterrupt = 0x20;
// Workloads a full sync may hold back before it publishes them, when frames are paced.
constexpr uint32_t maxPendingWorkloads = 10;

// The colour image of the last pair that drew anything; 0 when none did.
uint32_t lastDrawnImage(const Workload& workload) {
    for (uint32_t i = workload.fbPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.fbPairs[i - 1];
        if (!pair.drawColorRect.isEmpty()) return pair.colorImageAddress;
    }
    return 0;
}

}  // namespace

State::State(uint8_t* rdram, uint32_t* miIntr, void (*checkInterrupts)())
    : rdram(rdram), miIntr(miIntr), checkInterrupts(checkInterrupts) {
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    rsp->reset();
    rdp->reset();
}

State::~State() = default;

void State::setup(const StateShared& stateShared) {
    shared = stateShared;
    applyMultisampling();
}

void State::updateMultisampling() {
    renderTargetManager.destroyAll();
    applyMultisampling();
}

void State::applyMultisampling() {
    const bool sampleLocations = shared.device->getCapabilities().sampleLocations;
    renderTargetManager.setMultisampling(
        RasterShader::makeMultisampling(shared.userConfig->msaaSampleCount(), sampleLocations));
    renderTargetManager.setHighPrecisionColor(shared.shaderLibrary->usesHDR);
    switch (renderTargetManager.multisampling().sampleCount) {
        case 1:
            sampleCountIndex = 0;
            break;
        case 2:
            sampleCountIndex = 1;
            break;
        case 4:
            sampleCountIndex = 2;
            break;
        case 8:
            sampleCountIndex = 3;
            break;
        default:
            break;
    }
}

void State::raiseDPInterrupt() {
    *miIntr |= dpInterrupt;
    checkInterrupts();
}

void State::raiseSPInterrupt() {
    *miIntr |= spInterrupt;
    checkInterrupts();
}

void State::flushPendingWorkload() {
    if (pendingWorkloadCount == 0) return;
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& last = queue.workload(queue.previousCursor());
    last.batchEnd = true;
    last.presentId = presentCounter;
    screenWorkloadId = lastWorkloadId;
    pendingWorkloadCount = 0;
    pendingFramebufferAddress = 0;
    queue.publishWorkloads();
}

void State::drawRect(const FixedRect& rect) {
    Workload& workload = shared.workloadQueue->currentWorkload();
    const RDP::ColorImage& image = rdp->colorImage;
    FramebufferPair* pair = workload.fbPairCount > 0 ? &workload.fbPairs[workload.fbPairCount - 1] : nullptr;
    if (pair == nullptr || pair->colorImageAddress != image.address || pair->colorSiz != image.siz ||
        pair->colorWidth != image.width) {
        pair = &workload.addFramebufferPair(image.address, image.fmt, image.siz, image.width);
    }
    pair->drawColorRect.merge(rect);
}

void State::fullSync() {
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& workload = queue.currentWorkload();

    workload.refreshRate = viHistory.refreshRate();
    const VI& currentVI = viHistory.currentVI().vi;
    if (currentVI.visible()) {
        const VI::Size size = currentVI.outputSize();
        workload.viOutputWidth = size.width;
        workload.viOutputHeight = size.height;
    }
    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.clear();

    // Hand-off: a frame that ends on another image than the pending batch publishes the batch
    // first.
    const uint32_t image = lastDrawnImage(workload);
    if (pendingWorkloadCount != 0 && image != 0 && pendingFramebufferAddress != 0 &&
        image != pendingFramebufferAddress) {
        flushPendingWorkload();
    }
    workload.workloadId = ++workloadCounter;
    workload.presentId = presentCounter;
    workload.screenUpdate = false;
    queue.advanceToNextWorkload();
    pendingWorkloadCount++;
    lastWorkloadId = workload.workloadId;
    if (image != 0) pendingFramebufferAddress = image;
    if (pendingWorkloadCount < maxPendingWorkloads &&
        shared.userConfig->refreshRate != UserConfiguration::RefreshRate::Original) {
        workload.batchEnd = false;
    } else {
        flushPendingWorkload();
    }
    displayListTimer.clear();
    displayListTimer.start();

    presentEarly();

    queue.currentWorkload().begin(submissionFrame++);
}

void State::presentEarly() {
    const bool bypass = shared.presentQueue->ramViewEnabled.load();
    const Workload& workload = shared.workloadQueue->workload(shared.workloadQueue->previousCursor());
    if (bypass ||
        shared.enhancementConfig->presentationMode != EnhancementConfiguration::PresentationMode::PresentEarly ||
        workload.fbPairCount == 0) {
        return;
    }
    static thread_local std::unordered_set<uint32_t> seen;
    seen.clear();
    for (uint32_t i = workload.fbPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.fbPairs[i - 1];
        // An image drawn by several pairs counts at its last one.
        if (!seen.insert(pair.colorImageAddress).second) continue;
        for (uint32_t h = 0; h < 3; h++) {
            const VI& vi = viHistory.entry(h).vi;
            if (vi.fbAddress() == pair.colorImageAddress && vi.outputSize().width == pair.colorWidth &&
                vi.fbSiz() == pair.colorSiz) {
                updateScreen(vi, true);
                return;
            }
        }
    }
}

void State::updateScreen(const VI& vi, bool forced) {
    if (!forced && pendingWorkloadCount != 0 &&
        (pendingFramebufferAddress == 0 || pendingFramebufferAddress == vi.fbAddress())) {
        flushPendingWorkload();
    }

    PresentQueue& presentQueue = *shared.presentQueue;
    const bool presentsEarly =
        !presentQueue.ramViewEnabled.load() &&
        shared.enhancementConfig->presentationMode == EnhancementConfiguration::PresentationMode::PresentEarly;
    bool changed = false;
    if (!forced) {
        changed = vi.differs(lastVI);
        lastVI = vi;
        if (vi.visible()) {
            if (changed) {
                viChangeTimer.logAndRestart();
                viHistory.pushVI(vi, vi.outputSize().width);
                viHistory.pushFieldPeriod(fieldsSinceVIChange + 1);
                fieldsSinceVIChange = 0;
            } else {
                fieldsSinceVIChange++;
            }
        }
        // The frame was presented at its full sync.
        if (presentsEarly) return;
    }

    screenUpdateTimer.start();
    if (forced || changed) {
        PresentQueue::Present& present = presentQueue.currentPresent();
        present.presentId = ++presentCounter;
        present.workloadId = screenWorkloadId;
        present.repeat = false;
        presentQueue.advanceToNextPresent();
    }
    screenUpdateTimer.end();
}

}  // namespace Zorv
