/*
 * Takes entries from a ring and shows them on the swap chain from a thread of its own. A caller
 * fills the entry at the write cursor and calls advanceToNextPresent; threadLoop waits for the
 * entry's workload, then drops it or passes it to presentEntry, which applies its framebuffer
 * operations, chooses an image and presents one or more frames. The completed cursor frees entries
 * for reuse, while the presented id and the frame slot's counters tell other threads how far
 * presentation has come. setup must come first, and requestStop before join, since the thread ends
 * only once running is false.
 */
#include "zorv/present_queue.h"

#include <algorithm>

#include "zorv/application_window.h"
#include "zorv/inspector.h"
#include "zorv/library_framebuffer_passes.h"
#include "zorv/texture_cache.h"
#include "zorv/render_hooks.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_thread.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/thread_sync.h"
#include "zorv/timing.h"
#include "zorv/workload_queue.h"

namespace Zorv {

namespace {

// A present wait that takes longer drops the frame.
constexpr uint64_t presentWaitTimeout = 50'000'000;
// The waits between tries at a swap chain that cannot be made.
constexpr uint64_t firstResizeRetryDelay = 50'000'000;
constexpr uint64_t longestResizeRetryDelay = 1'000'000'000;
// The largest value, so that std::min with a known rate yields the known one.
constexpr uint32_t unknownRate = 0xFFFFFFFFu;

// The mask wraps correctly only if ringSize is a power of two: with 4 entries, 3 + 1 = 4 and 4 & 3
// = 0.
int32_t nextIndex(int32_t index) { return (index + 1) & (PresentQueue::ringSize - 1); }

// Used when setup is given no neighbours. It holds plain pointers, so the window and the workload
// queue must outlive the present thread.
class ApplicationNeighbours final : public PresentQueue::Neighbours {
public:
    ApplicationNeighbours(ApplicationWindow* window, WorkloadQueue* workloads) : window(window), workloads(workloads) {}

    void waitForWorkloadId(uint64_t id) override { workloads->waitForWorkloadId(id); }
    bool detectWindowMoved() override { return window->detectWindowMoved(); }
    void detectRefreshRate() override { window->detectRefreshRate(); }
    uint32_t windowRefreshRate() override { return window->getRefreshRate(); }
    uint64_t nowNanoseconds() override { return Timer::now(); }
    void sleepUntil(uint64_t deadline) override { Timer::preciseSleepUntil(deadline); }

private:
    ApplicationWindow* window;
    WorkloadQueue* workloads;
};

}  // namespace

// The image one entry shows: a render target (none for a black frame), how many frames it spans,
// and the render-target lock held over the first frame when the target is not an interpolated one.
struct PresentQueue::Image {
    RenderTarget* target = nullptr;
    uint32_t frameCount = 1;
    std::unique_lock<std::mutex> targetLock;
};

PresentQueue::PresentQueue() = default;

// The thread must end before the members go: destroying a joinable std::thread terminates the
// program, and the loop uses the inspector and the drawer until it returns.
PresentQueue::~PresentQueue() {
    requestStop();
    join();
    inspector.reset();
}

void PresentQueue::setup(const Externals& externals) {
    ext = externals;
    neighbours = ext.neighbours;
    if (neighbours == nullptr) {
        ownNeighbours = std::make_unique<ApplicationNeighbours>(ext.appWindow, ext.workloadQueue);
        neighbours = ownNeighbours.get();
    }
    framebufferPasses =
        std::make_unique<LibraryFramebufferPasses>(*ext.shaderLibrary, paletteLookup(ext.textureCache));
    presentDrawer = std::make_unique<PresentDrawer>();
    // These two lines come last because the thread uses the members set above, and its loop ends
    // at once if it finds running false.
    running.store(true);
    thread = std::thread([this] { threadLoop(); });
}

// Wakes the waiters on all three conditions, since their predicates also test running and they
// would otherwise sleep on.
void PresentQueue::requestStop() {
    running.exchange(false);
    wakeAll(cursorMutex, cursorCondition);
    wakeAll(presentIdMutex, presentIdCondition);
    if (ext.sharedResources != nullptr) wakeAll(ext.sharedResources->slotMutex, ext.sharedResources->slotCondition);
}

void PresentQueue::join() {
    if (thread.joinable()) thread.join();
}

// The entry at the write cursor must be filled before this call, because moving the cursor hands
// it to the thread. One place in the ring stays free, so that equal cursors mean empty: with 4
// entries, at most 3 are outstanding. After a stop it no longer waits for room.
void PresentQueue::advanceToNextPresent() {
    const int32_t next = nextIndex(writeCursor);
    // The ring is full only while the thread presents: poll instead of sleeping.
    spinUntil(cursorMutex, [&] { return completedCursor != next || !running.load(); });
    {
        std::lock_guard lock(cursorMutex);
        writeCursor = next;
    }
    cursorCondition.notify_all();
}

// Moves the present cursor without writing a new entry, so that the wait in threadLoop finds it
// different from the write cursor and an entry is presented again.
void PresentQueue::markLatestPresent() {
    {
        std::lock_guard lock(cursorMutex);
        presentCursor = previousCursor();
    }
    cursorCondition.notify_all();
}

int32_t PresentQueue::completed() {
    std::lock_guard lock(cursorMutex);
    return completedCursor;
}

// The loop holds threadMutex while it handles an entry, so getting the lock once means that entry
// is done. Nothing stops the next one from starting right afterwards.
void PresentQueue::waitForThreadLock() { std::lock_guard lock(threadMutex); }

// A stop also ends the wait, so returning does not prove that the id was reached.
void PresentQueue::waitForPresentId(uint64_t id) {
    std::unique_lock lock(presentIdMutex);
    presentIdCondition.wait(lock, [&] { return presentedId >= id || !running.load(); });
}

uint64_t PresentQueue::lastPresentedId() {
    std::lock_guard lock(presentIdMutex);
    return presentedId;
}

// Called for dropped entries as well as shown ones, so that a thread waiting for an id is not left
// behind when presentation skips ahead.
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

// Stores the lower of the window's rate and the display timing's. With a window at 144 and timing
// unknown, the minimum is 144; once timing reports 60, 60 is stored. The caller keeps
// lastDisplayTimingRate between calls, so an unchanged timing rate does not take the configuration
// lock again.
void PresentQueue::updateRefreshRate(bool windowChanged, bool displayTiming, uint32_t& lastDisplayTimingRate) {
    if (windowChanged) {
        neighbours->detectRefreshRate();
        storeRefreshRate(std::min(neighbours->windowRefreshRate(), lastDisplayTimingRate));
    }
    if (displayTiming) {
        uint32_t rate = ext.swapChain->getRefreshRate();
        // Display timing that cannot tell leaves the window's rate standing.
        if (rate == 0) rate = unknownRate;
        if (rate != lastDisplayTimingRate) {
            storeRefreshRate(std::min(rate, neighbours->windowRefreshRate()));
            lastDisplayTimingRate = rate;
        }
    }
}

// The list must not be empty, since front is undefined on an empty vector. The change is released
// before the clear, which destroys the operation that holds its id.
void PresentQueue::releaseOperations(Present& entry) {
    std::lock_guard lock(operationPoolMutex);
    const FramebufferOperation& first = entry.framebufferOperations.front();
    if (first.type == FramebufferOperationType::WriteChanges) operationChangePool.release(first.writeChanges.id);
    entry.framebufferOperations.clear();
}

void PresentQueue::threadLoop() {
    Thread::setCurrentThreadName("Zorv Present");
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    acquireSemaphore = ext.device->createCommandSemaphore();
    // One release semaphore for each swap chain texture, as drawFrame picks them by texture index.
    // One acquire semaphore is enough because a frame waits for its commands before the next
    // texture is acquired.
    while (releaseSemaphores.size() < swapChain.getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    presentWaitSupported = ext.device->getCapabilities().presentWait;
    const bool displayTiming = ext.device->getCapabilities().displayTiming;
    bool swapChainValid = !swapChain.needsResize();
    uint32_t lastDisplayTimingRate = unknownRate;

    while (running.load()) {
        int32_t index = 0;
        bool morePending = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [this] { return writeCursor != presentCursor || !running.load(); });
            if (!running.load()) break;
            // With the write cursor at 3 and the present cursor at 1, entry 1 is taken while
            // another is pending, so it is dropped. Entry 2 then leaves the cursors equal and is
            // shown.
            index = presentCursor;
            presentCursor = nextIndex(index);
            morePending = writeCursor != presentCursor;
        }

        std::lock_guard threadLock(threadMutex);
        bool windowChanged = false;
        // A chain that failed to acquire or present is remade in the same way as one whose size no
        // longer fits.
        if (swapChain.needsResize() || !swapChainValid) {
            // A lost window has no chain to make; the entries are dropped until the program ends.
            const uint64_t now = neighbours->nowNanoseconds();
            if (!swapChain.isWindowLost() && resizeDue(now)) {
                swapChainValid = resizeSwapChain();
                noteResize(swapChainValid, now);
                windowChanged = true;
            }
        } else {
            windowChanged = neighbours->detectWindowMoved();
        }
        checkWindowLost();
        updateRefreshRate(windowChanged, displayTiming, lastDisplayTimingRate);

        // An entry with a newer one behind it is dropped: presentation catches up with the newest.
        Present& entry = presents[index];
        const bool skip = morePending || swapChain.isEmpty();
        // A dropped entry waits too, so its slot is read and its operations are released only once
        // its workload is done.
        neighbours->waitForWorkloadId(entry.workloadId);
        if (!running.load()) break;
        if (skip) {
            SharedResources& shared = *ext.sharedResources;
            {
                std::lock_guard lock(shared.slotMutex);
                FrameSlot& slot = shared.frameSlots[shared.currentSlot];
                // Counts all planned frames as presented, so that a thread waiting on the slot
                // does not wait for frames that will never be shown.
                slot.presented = slot.planned;
            }
            shared.slotCondition.notify_all();
            publishPresentedId(entry.presentId);
        } else {
            swapChainValid = presentEntry(entry, swapChainValid);
            checkWindowLost();
        }
        // A repeat leaves the ring's accounting alone. For other entries the cursor moves last,
        // because from then on advanceToNextPresent may let the entry be filled again, and its
        // operations must be released by that time.
        if (!entry.repeat) {
            if (!entry.framebufferOperations.empty()) releaseOperations(entry);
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
        // The submission consumes the acquire semaphore's signal, and the wait on the worker makes
        // sure that has happened before the semaphore goes.
        worker.commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker.commandFence.get());
        worker.wait();
    }
}

// Returns false when the chain could not be made, which leaves threadLoop to try again once
// resizeDue allows. The framebuffers are dropped either way, since they were made from the old
// textures; presentEntry builds new ones when it finds the list empty.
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
        // The flag is raised only when a side has really changed, so remaking a chain at the same
        // size does not announce a new one.
        if (shared.swapChainWidth.load() != swapChain.getWidth() ||
            shared.swapChainHeight.load() != swapChain.getHeight()) {
            shared.swapChainWidth.store(swapChain.getWidth());
            shared.swapChainHeight.store(swapChain.getHeight());
            shared.swapChainSizeChanged = true;
        }
    }
    // The list only grows: a chain with fewer textures leaves the extra semaphores unused.
    while (releaseSemaphores.size() < swapChain.getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    return true;
}

// Doubles the delay after each failure up to the limit: 50, 100, 200, 400, 800 and then 1000
// milliseconds. Success clears it, and so does a chain with no area, where a failed resize is
// expected and the next try should not be held back.
void PresentQueue::noteResize(bool resized, uint64_t now) {
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    if (resized || swapChain.getWidth() == 0 || swapChain.getHeight() == 0) {
        resizeRetryDelay = 0;
        nextResizeTime = 0;
        return;
    }
    resizeRetryDelay =
        resizeRetryDelay == 0 ? firstResizeRetryDelay : std::min(resizeRetryDelay * 2, longestResizeRetryDelay);
    nextResizeTime = now + resizeRetryDelay;
}

// windowLostTold limits the callback to a single call. It runs on the present thread with
// threadMutex held, so the callback must not call waitForThreadLock, which would lock the same
// mutex again.
void PresentQueue::checkWindowLost() {
    if (windowLostTold || !ext.swapChain->isWindowLost()) return;
    windowLostTold = true;
    if (ext.windowLost != nullptr) ext.windowLost();
}

// The pool lock is taken before the render-target lock, and other code that needs both must keep
// that order. The execution is declared last so that it is destroyed first, which ends the batch
// while both locks are still held.
void PresentQueue::performOperations(const Present& entry, const Vector4& scale) {
    SharedResources& shared = *ext.sharedResources;
    static const RDRAMStorage noSnapshots;
    std::lock_guard poolLock(operationPoolMutex);
    // The framebuffers and targets are the workload side's as well.
    std::lock_guard targetLock(shared.renderTargetMutex);
    RenderTargetSet resized;
    RenderWorkerExecution execution(ext.presentWorker);
    shared.framebufferManager.performAllOperations(ext.presentWorker, operationChangePool, noSnapshots,
                                                   *framebufferPasses, entry.framebufferOperations,
                                                   shared.renderTargetManager, scale, -1, 0, resized);
}

// Shows the picture from the entry's own copy of memory, for when no framebuffer is known at the
// VI's address or the RAM view is on. It uploads the copy into a colour target of the VI's output
// size and returns that target with the render-target lock still held, so the workload side cannot
// change it before it is drawn.
PresentQueue::Image PresentQueue::chooseRAMImage(const Present& entry) {
    SharedResources& shared = *ext.sharedResources;
    const VI::Size output = entry.vi.outputSize();
    ramFramebuffer.addressStart = entry.vi.fbAddress();
    ramFramebuffer.width = output.width;
    ramFramebuffer.height = output.height;
    ramFramebuffer.siz = entry.vi.fbSiz();
    ramFramebuffer.addressEnd = ramFramebuffer.addressStart + ramFramebuffer.imageRowBytes(output.width) * output.height;

    Image image;
    image.targetLock = std::unique_lock(shared.renderTargetMutex);
    RenderTarget& target = shared.renderTargetManager.get(
        {ramFramebuffer.addressStart, output.width, ramFramebuffer.siz, renderTargetUsageColor});
    // The copy has one texel for each pixel, so scaling left on this target by earlier use must
    // not reach drawFrame, which reads both fields.
    target.resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
    target.downsampleMultiplier = 1;
    if (ramFramebuffer.storage != nullptr) ramFramebuffer.storage->rewind();
    const uint32_t rowBytes = ramFramebuffer.imageRowBytes(output.width);
    // Only rows the copy holds whole are uploaded.
    const uint32_t rows = rowBytes == 0 ? 0 : std::min<uint32_t>(output.height, entry.ramImage.size() / rowBytes);
    if (output.width > 0 && output.height > 0) {
        RenderWorkerExecution execution(ext.presentWorker);
        target.resize(ext.presentWorker, output.width, output.height);
        target.clearColorTarget(ext.presentWorker);
        // With rows of 640 bytes and a copy of 100,000 bytes, 156 rows are uploaded, and the rows
        // below them stay as the clear left them.
        if (rows > 0) {
            FramebufferChange& change = ramChangePool.use(ext.presentWorker, false, output.width, rows,
                                                          framebufferPasses->usesHDR());
            if (framebufferPasses->uploadRDRAM(ext.presentWorker, ramFramebuffer, change, entry.ramImage.data(), 0,
                                               rows, 0, true) > 0) {
                framebufferPasses->copyFromChanges(ext.presentWorker, target, change, output.width, rows, 0);
            }
        }
    }
    // The changes are given back only after the execution's scope has closed, since its commands
    // read from them.
    ramChangePool.reset();
    if (!entry.repeat) viHistory.pushVI(entry.vi, output.width);
    image.target = target.isEmpty() ? nullptr : &target;
    return image;
}

// Finds the render target to show and how many frames it spans. An invisible VI gives an image
// without a target, which drawFrame turns into a black frame. The locks are taken in short
// stretches because chooseRAMImage locks renderTargetMutex itself and would block if it were still
// held here.
PresentQueue::Image PresentQueue::chooseImage(const Present& entry, bool presentsNewest, uint32_t slotIndex) {
    if (!entry.vi.visible()) return {};
    SharedResources& shared = *ext.sharedResources;
    FramebufferManager& framebuffers = shared.framebufferManager;
    Framebuffer* atOrigin = nullptr;
    Framebuffer* shown = nullptr;
    {
        std::lock_guard lock(shared.renderTargetMutex);
        atOrigin = ramViewEnabled.load() ? nullptr : framebuffers.find(entry.vi.fbAddress());
        shown = atOrigin;
        if (entry.framebufferAddressValid) {
            // The address chosen by the entry wins only if a framebuffer exists there; otherwise
            // the one at the VI's address stays.
            if (Framebuffer* chosen = framebuffers.find(entry.framebufferAddress)) shown = chosen;
        }
    }
    if (atOrigin == nullptr || shown == nullptr) return chooseRAMImage(entry);

    // Walk the framebuffers drawn for the frame; presenting the newest, the last one that matches
    // a recent VI picture is shown.
    {
        std::lock_guard targetLock(shared.renderTargetMutex);
        std::lock_guard drawnLock(shared.drawnFramebuffersMutex);
        Framebuffer* walkedTo = nullptr;
        for (const uint32_t address : shared.drawnFramebufferAddresses) {
            Framebuffer* framebuffer = framebuffers.find(address);
            if (framebuffer == nullptr) continue;
            // Clears the flag on the framebuffers it passes and sets it below on the one where the
            // walk stopped. The flag then decides whether the shown framebuffer spans the slot's
            // planned frames or just one.
            framebuffer->presented = false;
            walkedTo = framebuffer;
            if (presentsNewest && !entry.framebufferAddressValid) {
                bool matches = false;
                for (uint32_t h = 0; h < 3 && !matches; h++) {
                    const VIHistory::Entry& recent = viHistory.entry(h);
                    // Address, width and pixel size must all agree with one of three history
                    // entries, and that entry must have the same output as this VI, so a buffer
                    // drawn for another purpose is not taken for the picture.
                    matches = framebuffer->addressStart == recent.vi.fbAddress() && framebuffer->width == recent.width &&
                              framebuffer->siz == recent.vi.fbSiz() && recent.vi.sameOutput(entry.vi);
                }
                if (matches) {
                    shown = framebuffer;
                    break;
                }
            }
            if (framebuffer == shown) break;
        }
        if (walkedTo != nullptr) walkedTo->presented = true;
    }

    Image image;
    if (shown->presented) {
        std::lock_guard lock(shared.slotMutex);
        // Every frame publishes the present id at its first frame, so there is at least one.
        image.frameCount = std::max<uint32_t>(shared.frameSlots[slotIndex].planned, 1);
    }
    image.targetLock = std::unique_lock(shared.renderTargetMutex);
    RenderTarget& target =
        shared.renderTargetManager.get({shown->addressStart, shown->width, shown->siz, renderTargetUsageColor});
    image.target = target.isEmpty() ? nullptr : &target;
    // The last write went to depth, so the colour target is out of date in that region. The
    // modified part is copied over from the depth target before the image is shown.
    if (image.target != nullptr && shown->lastWriteType == writeTypeDepth) {
        RenderTarget& depth =
            shared.renderTargetManager.get({shown->addressStart, shown->width, shown->siz, renderTargetUsageDepth});
        if (!depth.isEmpty()) {
            const FixedRect& region = shown->modifiedRegion;
            RenderWorkerExecution execution(ext.presentWorker);
            framebufferPasses->copyFromTarget(ext.presentWorker, target, depth, region.left(true), region.top(true),
                                              region.width(true, false), region.height(true, false));
        }
    }
    if (image.frameCount > 1) image.targetLock.unlock();
    // Only a VI that differs from the current one enters the history, so identical frames do not
    // push out the older pictures that the walk compares with.
    if (!entry.repeat && viHistory.currentVI().vi.differs(entry.vi)) viHistory.pushVI(entry.vi, atOrigin->width);
    return image;
}

// Records and submits one frame, then waits until the GPU has finished it, so the caller may
// release the target and reuse the command list on return. A null target leaves just the clear
// colour, with the draw hook and the inspector still drawn on top. The texture index must come
// from a successful acquisition.
void PresentQueue::drawFrame(const Present& entry, RenderTarget* target, uint32_t textureIndex,
                             const DrawSettings& settings) {
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    RenderWorker& worker = *ext.presentWorker;
    brell::RenderCommandList& list = *worker.commandList;
    brell::RenderTexture* texture = swapChain.getTexture(textureIndex);
    brell::RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
    list.begin();
    const brell::RenderTextureBarrier toColor{texture, brell::RenderTextureLayout::COLOR_WRITE};
    list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);

    PresentDrawer::Source source;
    brell::RenderTexture* sourceTexture = nullptr;
    if (target != nullptr) {
        const FramebufferPipelines pipelines = ext.shaderLibrary->framebufferPipelines();
        source.resolutionScale[0] = target->resolutionScale.x;
        source.resolutionScale[1] = target->resolutionScale.y;
        if (target->downsampleMultiplier >= 2) {
            target->downsample(&worker, pipelines);
            sourceTexture = target->downsampledTexture.get();
            source.downsampleMultiplier = target->downsampleMultiplier;
            // The size handed on is that of the downsampled texture: 1280 at a multiplier of 2
            // gives 640, and a tiny target is kept at 1 or more.
            source.width = std::max(target->width / target->downsampleMultiplier, 1u);
            source.height = std::max(target->height / target->downsampleMultiplier, 1u);
        } else {
            target->resolveTarget(&worker, pipelines);
            sourceTexture = target->getResolvedTexture();
            source.width = target->width;
            source.height = target->height;
        }
    }
    // Bound only now, since the downsample or resolve above records its own work into the same
    // list.
    list.setFramebuffer(framebuffer);
    list.clearColor(0, brell::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (sourceTexture != nullptr) {
        const brell::RenderTextureBarrier toRead{sourceTexture, brell::RenderTextureLayout::SHADER_READ};
        list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        source.texture = sourceTexture;
        presentDrawer->draw(ext.device, &list, source, swapChain.getWidth(), swapChain.getHeight(),
                            *ext.shaderLibrary, settings.filtering, entry.vi, settings.useVIOutputSize);
    }
    if (const RenderDrawHook draw = getRenderDrawHook()) draw(&list, framebuffer);
    // Held until the frame has executed: the inspector, destroyed under this lock, must outlive
    // the commands it recorded.
    std::unique_lock inspectorLock(inspectorMutex);
    if (inspector != nullptr) inspector->draw(&list);
    const brell::RenderTextureBarrier toPresent{texture, brell::RenderTextureLayout::PRESENT};
    list.barriers(brell::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list.end();
    const brell::RenderCommandList* lists[] = {&list};
    brell::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
    brell::RenderCommandSemaphore* signals[] = {releaseSemaphores[textureIndex].get()};
    // The commands wait for the acquired texture and signal the semaphore that belongs to it,
    // which presentEntry then passes to present.
    worker.commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker.commandFence.get());
    worker.wait();
}

// Shows one entry, over several frames when interpolated targets are planned, and returns whether
// the swap chain is still usable; on false, threadLoop remakes it. The counters and the presented
// id move on even if nothing can be drawn, so that other threads are not held up by a broken
// chain.
bool PresentQueue::presentEntry(const Present& entry, bool swapChainValid) {
    brell::RenderSwapChain& swapChain = *ext.swapChain;
    SharedResources& shared = *ext.sharedResources;
    Vector4 scale;
    bool presentsNewest = false;
    uint32_t targetRate = 0;
    uint32_t sourceRate = 0;
    // Read here: the frame is drawn under the render-target lock, which comes after this one.
    DrawSettings settings;
    {
        std::lock_guard lock(shared.configurationMutex);
        settings.filtering = shared.userConfig.filtering;
        settings.useVIOutputSize = shared.emulatorConfig.useVIOutputSize;
        scale = shared.resolutionScale;
        presentsNewest =
            shared.enhancementConfig.presentationMode == EnhancementConfiguration::PresentationMode::SkipBuffering;
        targetRate = shared.targetRate;
        sourceRate = shared.gameRate;
    }
    const uint32_t sampleCount = shared.renderTargetManager.multisampling().sampleCount;
    uint32_t slotIndex = 0;
    {
        // Read once, so that all frames of this entry use the same slot even if the current one
        // changes meanwhile.
        std::lock_guard lock(shared.slotMutex);
        slotIndex = shared.currentSlot;
    }

    if (!entry.framebufferOperations.empty()) performOperations(entry, scale);
    Image image = chooseImage(entry, presentsNewest, slotIndex);

    if (swapChainFramebuffers.empty()) {
        for (uint32_t i = 0; i < swapChain.getTextureCount(); i++) {
            const brell::RenderTexture* attachments[] = {swapChain.getTexture(i)};
            brell::RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        }
    }

    uint32_t frameCount = image.frameCount;
    for (uint32_t p = 0; p < frameCount; p++) {
        RenderTarget* target = image.target;
        uint32_t newPresented = 0;
        FrameSlot& slot = shared.frameSlots[slotIndex];
        // With multisampling, frame p shows interpolated target p. Without it, frame 0 shows the
        // image's own target and frame p shows target p - 1, so frame 1 waits until at least one
        // target has been produced.
        if (frameCount >= 2 && (sampleCount >= 2 || p > 0)) {
            // Without multisampling the first frame is the framebuffer's own target.
            const uint32_t i = sampleCount >= 2 ? p : p - 1;
            std::unique_lock lock(shared.slotMutex);
            shared.slotCondition.wait(lock, [&] { return slot.produced > i || slot.final || !running.load(); });
            if (slot.produced <= i) {
                // The producer finished before this frame: it is not drawn.
                frameCount = std::min(p + 1, i);
                newPresented = slot.planned;
            } else {
                newPresented = slot.presented + 1;
            }
            target = p < frameCount && i < shared.interpolatedTargets.size() ? shared.interpolatedTargets[i].get()
                                                                             : nullptr;
        } else {
            std::lock_guard lock(shared.slotMutex);
            // A single frame stands for the whole slot. Zero means that no interpolated target was
            // used up, so the counter below stays as it is.
            newPresented = frameCount == 1 ? slot.planned : 0;
        }

        bool acquired = false;
        uint32_t textureIndex = 0;
        if (p < frameCount && swapChainValid) {
            bool ready = true;
            if (presentWaitSupported) {
                // After one timeout the next wait only polls, so a stalled display costs 50
                // milliseconds once and not again for each frame. A successful poll brings the
                // full wait back.
                ready = swapChain.waitForPresentId(lastPresentWaitTimedOut ? 0 : presentWaitTimeout);
                lastPresentWaitTimedOut = !ready;
            }
            if (ready) {
                swapChainValid = swapChain.acquireTexture(acquireSemaphore.get(), &textureIndex);
                acquired = swapChainValid;
                if (acquired) drawFrame(entry, target, textureIndex, settings);
            }
        }
        // drawFrame has waited for the GPU by now, so the target is no longer read. The lock goes
        // before the sleep below, which would otherwise hold up the workload side.
        if (image.targetLock.owns_lock()) image.targetLock.unlock();
        if (newPresented != 0) {
            {
                std::lock_guard lock(shared.slotMutex);
                slot.presented = newPresented;
            }
            shared.slotCondition.notify_all();
        }
        // Published at the first frame, whether or not it was drawn, so waiters need not sit
        // through the remaining ones.
        if (p == 0) publishPresentedId(entry.presentId);

        if (acquired && swapChainValid) {
            // Paces frames only when more are to be shown than the source delivers: with a target
            // of 60 and a source of 30, the deadline is 16,666,666 nanoseconds after the last
            // present. A target rate of zero is ruled out before it divides.
            if (lastPresentTime != 0 && targetRate != 0 && targetRate > sourceRate) {
                neighbours->sleepUntil(lastPresentTime + 1'000'000'000ull / targetRate);
            }
            if (presentWaitSupported) swapChain.waitForPresent();
            // Taken after both waits, so the next deadline is counted from when this frame was
            // really handed over.
            lastPresentTime = neighbours->nowNanoseconds();
            brell::RenderCommandSemaphore* waits[] = {releaseSemaphores[textureIndex].get()};
            swapChainValid = swapChain.present(textureIndex, waits, 1);
            presentTimer.logAndRestart();
        }
    }
    return swapChainValid;
}

}  // namespace Zorv
