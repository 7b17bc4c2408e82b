// One VI: whether the screen changes, and what the present queue then needs to show it.

#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "zorv/port_values.h"
#include "zorv/present_queue.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"
#include "zorv/user_configuration.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// The blend amount of the previous screen update, for the whole process.
float previousBlendAmount = NAN;

// The address is copied even when no framebuffer is picked, so readers must test
// framebufferAddressValid first. A negative viewFramebufferIndex means none is picked.
void markViewedFramebuffer(PresentQueue::Present& present, const Debugger& debugger) {
    present.framebufferAddress = debugger.viewFramebufferAddress;
    present.framebufferAddressValid = debugger.viewFramebufferIndex >= 0;
}

// The paused debugger: the last workload is rendered and presented again with its settings.
void repeatPausedFrame(State& state) {
    const StateShared& shared = state.shared;
    const Debugger& debugger = state.debugger;
    // The counters are references, so the increments below advance the State's own numbering.
    uint64_t& workloadCounter = state.workloadCounter;
    uint64_t& presentCounter = state.presentCounter;
    WorkloadQueue& workloadQueue = *shared.workloadQueue;
    PresentQueue& presentQueue = *shared.presentQueue;
    // Both queues are waited on before the edits below, because those rewrite the entries at the
    // previous cursors in place instead of taking new ones.
    workloadQueue.waitForWorkloadId(workloadCounter);
    presentQueue.waitForPresentId(presentCounter);
    workloadQueue.waitForThreadLock();
    presentQueue.waitForThreadLock();

    Workload& workload = workloadQueue.workload(workloadQueue.previousCursor());
    PresentQueue::Present& present = presentQueue.present(presentQueue.previousCursor());
    workload.workloadId = ++workloadCounter;
    // Taken before presentCounter is raised, so the workload names the present before its own.
    // With counters at 7 and 4, the workload becomes 8 with presentId 4, and the present becomes 5
    // with workloadId 8.
    workload.presentId = presentCounter;
    state.screenWorkloadId = workloadCounter;
    workload.debuggerPick = debugger.pick();
    workload.debuggerCamera = debugger.camera;
    workload.screenUpdate = 1;
    present.presentId = ++presentCounter;
    present.workloadId = state.screenWorkloadId;
    present.repeat = true;
    markViewedFramebuffer(present, debugger);
    workloadQueue.publishWorkloadsForScreen();
    presentQueue.markLatestPresent();
}

// Carries what the CPU drew into the displayed framebuffer's RDRAM since its hash was taken into
// the present's operations; true when the present has them to perform.
bool uploadDisplayedFramebuffer(State& state, Framebuffer& framebuffer, PresentQueue::Present& present) {
    const StateShared& shared = state.shared;
    const RDRAM& rdram = state.rdram;
    FramebufferPasses* framebufferPasses = state.framebufferPasses;
    FramebufferManager& framebufferManager = state.framebufferManager;
    const std::span<const uint8_t> image =
        rdram.bytes(framebuffer.addressStart, framebuffer.addressEnd - framebuffer.addressStart);
    const uint64_t hash = XXH3_64bits(image.data(), image.size());
    // With no passes to record into, the stored hash stays as it is, so the difference is found
    // again at the next VI.
    if (hash == framebuffer.rdramHash || framebufferPasses == nullptr) return false;
    PresentQueue& presentQueue = *shared.presentQueue;
    // Both containers keep their storage between calls on a thread and are emptied after use, so
    // nothing from one upload reaches the next.
    static thread_local std::vector<uint32_t> reloads;
    static thread_local RenderTargetSet resized;
    {
        // The inner scope ends the pool lock first and then the worker execution, before the
        // result is examined.
        RenderWorkerExecution execution(shared.framebufferGraphicsWorker);
        std::lock_guard lock(presentQueue.operationPoolLock());
        Framebuffer* changed = &framebuffer;
        framebufferManager.uploadRDRAM(shared.framebufferGraphicsWorker, &changed, 1, presentQueue.operationPool(),
                                       rdram, false, present.framebufferOperations, reloads,
                                       *framebufferPasses);
        reloads.clear();
        framebufferManager.performAllOperations(shared.framebufferGraphicsWorker, presentQueue.operationPool(),
                                                RDRAMStorage{}, *framebufferPasses, present.framebufferOperations,
                                                state.renderTargetManager, Vector4{1.0f, 1.0f, 0.0f, 0.0f}, -1,
                                                state.submissionFrame, resized);
        resized.clear();
    }
    if (!present.framebufferOperations.empty() &&
        present.framebufferOperations.front().type == FramebufferOperationType::WriteChanges) {
        // The new hash is stored only once the upload has produced a write. On the other path the
        // operations are dropped and the old hash makes the next VI try again.
        framebuffer.rdramHash = hash;
        return true;
    }
    present.framebufferOperations.clear();
    return false;
}

}  // namespace

// A forced update skips the pending flush, the paused debugger, the VI history and the
// early-present return, and is presented even if nothing changed. It leaves lastVI alone, so the
// next unforced VI is still compared with the last unforced one.
void State::updateScreen(const VI& vi, bool forced) {
    // A pending address of 0 matches every VI; otherwise the workload is flushed only when this VI
    // shows its framebuffer.
    if (!forced && pendingWorkloadCount != 0 &&
        (pendingFramebufferAddress == 0 || pendingFramebufferAddress == vi.fbAddress())) {
        flushPendingWorkload();
    }
    if (!forced && debugger.paused) {
        repeatPausedFrame(*this);
        // If the pause has ended by the time the repeat returns, this VI continues through the
        // normal path.
        if (debugger.paused) return;
    }

    PresentQueue& presentQueue = *shared.presentQueue;
    PresentQueue::Present& present = presentQueue.currentPresent();
    // The cursor advances only when something is presented, so this entry may still hold data from
    // a call that found no change.
    present.ramImage.clear();
    present.framebufferOperations.clear();
    const uint32_t address = vi.fbAddress();
    const VI::Size size = vi.outputSize();
    const uint8_t siz = vi.fbSiz();
    const bool visible = vi.visible();

    bool changed = false;
    if (!forced) {
        changed = vi.differs(lastVI);
        lastVI = vi;
        if (visible && changed) {
            viChangeTimer.logAndRestart();
            viHistory.pushVI(vi, size.width);
            // The count covers unchanged visible VIs only, so 1 is added for the current one.
            // Changes at VIs 1 and 3 leave a count of 1 and push a period of 2.
            viHistory.pushFieldPeriod(fieldsSinceVIChange + 1);
            fieldsSinceVIChange = 0;
        } else if (visible) {
            fieldsSinceVIChange++;
        }
        // The frame was presented at its full sync.
        if (presentsEarly()) return;
    }

    screenUpdateTimer.start();
    bool uploaded = false;
    bool ramImageChanged = false;
    if (visible) {
        Framebuffer* framebuffer = framebufferManager.find(address);
        if (framebuffer != nullptr && framebuffer->width == size.width && framebuffer->siz == siz) {
            uploaded = uploadDisplayedFramebuffer(*this, *framebuffer, present);
        }
        if (siz == 2 || siz == 3) {
            // Widened to 64 bits before multiplying. A 320x240 image takes 153600 bytes at siz 2
            // and 307200 at siz 3.
            const uint64_t bytes = uint64_t{size.width} * size.height * (siz == 2 ? 2 : 4);
            present.ramImage.resize(bytes);
            // A VI can name memory the console does not have: only RDRAM's bytes are copied.
            const uint64_t available = address < rdram.size() ? std::min<uint64_t>(bytes, rdram.size() - address) : 0;
            if (available != 0) std::memcpy(present.ramImage.data(), rdram.base() + address, available);
            const uint64_t hash = XXH3_64bits(present.ramImage.data(), present.ramImage.size());
            ramImageChanged = hash != lastVIFramebufferHash;
            lastVIFramebufferHash = hash;
        }
    }

    const float blendAmount = port().get_blend_amount();
    // The negated equality makes the initial NAN count as a change, so the first update to get
    // here is presented.
    const bool blendChanged = !(blendAmount == previousBlendAmount);
    previousBlendAmount = blendAmount;

    if (forced || changed || uploaded || ramImageChanged || blendChanged) {
        present.vi = vi;
        present.presentId = ++presentCounter;
        present.workloadId = screenWorkloadId;
        present.repeat = false;
        markViewedFramebuffer(present, debugger);
        // The entry must be filled completely before the cursor moves on.
        presentQueue.advanceToNextPresent();
        if (ramImageChanged && !forced && !changed && !uploaded) {
            // No 1 is added here, since this VI was already counted as unchanged above. A new
            // blend amount alone does not end a period.
            viHistory.pushFieldPeriod(fieldsSinceVIChange);
            fieldsSinceVIChange = 0;
        }
    }
    screenUpdateTimer.end();
}

}  // namespace Zorv
