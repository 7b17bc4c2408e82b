#include "zorv/state.h"

#include <atomic>
#include <unordered_set>

#include "brell/render_interface.h"
#include "zorv/display_list_processor.h"
#include "zorv/present_queue.h"
#include "zorv/raster_shader.h"
#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/shader_library.h"
#include "zorv/user_configuration.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// Workloads a full sync may hold back before it publishes them, when frames are paced.
constexpr uint32_t maxPendingWorkloads = 10;

// The colour image of the last pair that drew anything; 0 when none did.
uint32_t lastDrawnImage(const Workload& workload) {
    for (uint32_t i = workload.framebufferPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.framebufferPairs[i - 1];
        if (!pair.drawColorArea.isEmpty()) return pair.colorAddress;
    }
    return 0;
}

}  // namespace

State::State(uint8_t* rdram, uint32_t* miIntr, CheckInterrupts checkInterrupts, uint64_t rdramSize)
    : rdram(rdram, rdramSize),
      miIntr(miIntr),
      checkInterrupts(checkInterrupts),
      rsp(std::make_unique<RSP>(this)),
      rdp(std::make_unique<RDP>(this)) {
    rsp->reset();
    rdp->reset();
    drawCall = {};
    // The first draw call takes everything from the RSP and RDP.
    drawAttributes.setAll();
}

State::~State() = default;

void State::setup(const StateShared& stateShared) {
    shared = stateShared;
    renderTargetPairCache = std::make_unique<RenderTargetPairCache>(shared.device);
    applyMultisampling();
}

void State::updateMultisampling() {
    if (renderTargetPairCache != nullptr) renderTargetPairCache->clear();
    renderTargetManager.destroyAll();
    // Remade on demand with the new sample count.
    fallbackRenderTarget.reset();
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
    // The runtime's threads read and clear the register too.
    std::atomic_ref(*miIntr).fetch_or(miInterruptDP);
    checkInterrupts();
}

void State::raiseSPInterrupt() {
    std::atomic_ref(*miIntr).fetch_or(miInterruptSP);
    checkInterrupts();
}

Workload& State::currentWorkload() { return shared.workloadQueue->currentWorkload(); }

void State::flushPendingWorkload() {
    if (pendingWorkloadCount == 0) return;
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& newest = queue.workload(queue.previousCursor());
    newest.batchEnd = 1;
    newest.presentId = presentCounter;
    screenWorkloadId = lastWorkloadId;
    pendingWorkloadCount = 0;
    pendingFramebufferAddress = 0;
    queue.publishWorkloads();
}

void State::fullSync() {
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& workload = queue.currentWorkload();

    workload.refreshRate = viHistory.refreshRate();
    const VI& currentVI = viHistory.currentVI().vi;
    workload.viOutputSize = {};
    if (currentVI.visible()) {
        const VI::Size size = currentVI.outputSize();
        workload.viOutputSize = {size.width, size.height};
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
    workload.screenUpdate = 0;
    queue.advanceToNextWorkload();
    pendingWorkloadCount++;
    lastWorkloadId = workload.workloadId;
    if (image != 0) pendingFramebufferAddress = image;
    if (pendingWorkloadCount < maxPendingWorkloads &&
        shared.userConfig->refreshRate != UserConfiguration::RefreshRate::Original) {
        workload.batchEnd = 0;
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
        workload.framebufferPairCount == 0) {
        return;
    }
    static thread_local std::unordered_set<uint32_t> seen;
    seen.clear();
    for (uint32_t i = workload.framebufferPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.framebufferPairs[i - 1];
        // An image drawn by several pairs counts at its last one.
        if (!seen.insert(pair.colorAddress).second) continue;
        for (uint32_t h = 0; h < 3; h++) {
            const VI& vi = viHistory.entry(h).vi;
            if (vi.fbAddress() == pair.colorAddress && vi.outputSize().width == pair.colorWidth &&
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

bool State::pushDisplayList(DisplayListCommand*& cursor) {
    if (displayListDepth == displayListStackDepth) {
        displayListNestingExceeded = true;
        cursor = nullptr;
        return false;
    }
    displayListStack[displayListDepth++] = cursor;
    return true;
}

DisplayListCommand* State::popDisplayList() {
    return displayListDepth > 0 ? displayListStack[--displayListDepth] : nullptr;
}

void State::jumpTo(DisplayListCommand*& cursor, uint32_t address) const {
    // One command before the target, in addresses: the loop steps onto it and checks it.
    cursor = reinterpret_cast<DisplayListCommand*>(reinterpret_cast<uintptr_t>(rdram.base()) + address -
                                                   sizeof(DisplayListCommand));
}

void State::setExtendedOpcode(uint8_t opcode) { shared.displayListProcessor->extendedOpcode = opcode; }

void State::clearExtendedOpcode() { shared.displayListProcessor->extendedOpcode = 0; }

void State::setInterpolationWrap(uint16_t s, uint16_t t) {
    interpolationWrap = {static_cast<int16_t>(s) / 4.0f, static_cast<int16_t>(t) / 4.0f, {}};
}

void State::beginS2DCommand(uint64_t key) {
    if (key == s2dCommand.key) return;
    submitDrawCall();
    s2dCommand.drawCallCount = 0;
    s2dCommand.key = key;
}

void State::endS2DCommand() {
    if (s2dCommand.key == 0) return;
    submitDrawCall();
    if (s2dCommand.drawCallCount > 0) currentWorkload().s2dCommands.push_back(s2dCommand);
    s2dCommand.key = 0;
}

}  // namespace Zorv
