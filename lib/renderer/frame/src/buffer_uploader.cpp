/*
 * Uploads arrays from CPU memory to GPU buffers in batches, with the memory copy on a thread of
 * its own. submit sizes the buffers and hands the batch over, the thread copies each entry's range
 * into its staging buffer, and wait returns once that is done. The commandList methods record the
 * GPU's half from the same batch: barriers, staging-to-GPU copies, barriers again. They read the
 * batch without a lock, so they belong between one submit and the next, and their commands must
 * not execute before wait has returned.
 */
#include "zorv/buffer_uploader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/thread.h"
#include "zorv/render_worker.h"
#include "zorv/thread_sync.h"

namespace Zorv {
namespace {

// The thread, the barriers and the copies share this test, so they agree on which entries to skip.
// Without a device no staging buffer is made, and the entry drops out here.
bool hasWork(const BufferUploadEntry& entry) {
    return entry.data != nullptr && entry.start < entry.end && entry.destination->stagingBuffer != nullptr;
}

void prepareBuffers(brell::RenderDevice* device, BufferUploadEntry& entry) {
    GPUBufferHolder& holder = *entry.destination;
    const uint64_t needed = entry.end * entry.stride;
    const bool hasData = entry.data != nullptr && entry.start < entry.end;
    // A missing buffer is created even for an entry without data; an existing one is replaced only
    // when there is data that does not fit.
    if (device == nullptr || (holder.gpuBuffer != nullptr && !(hasData && holder.capacity < needed))) return;
    // The views refer to the buffer about to be replaced, so they go first.
    holder.formattedViews.clear();
    holder.capacity = BufferUploader::capacityFor(needed);
    holder.stagingBuffer = device->createBuffer({holder.capacity, brell::RenderHeapType::UPLOAD});
    holder.gpuBuffer = device->createBuffer({holder.capacity, brell::RenderHeapType::DEFAULT, entry.usage});
    for (uint32_t i = 0; i < entry.formatCount; i++) {
        holder.formattedViews.push_back(holder.gpuBuffer->createBufferFormattedView(entry.formats[i]));
    }
    // Fresh buffers hold nothing yet.
    entry.start = 0;
}

}  // namespace

BufferUploader::BufferUploader(brell::RenderDevice* device) : device(device) {
    // Started in the body, when the members the loop uses have been constructed.
    thread = std::thread([this] { threadLoop(); });
}

BufferUploader::~BufferUploader() {
    running.exchange(false);
    wakeAll(entryMutex, workCondition);
    thread.join();
}

uint64_t BufferUploader::capacityFor(uint64_t needed) {
    // Half as much again leaves room to grow without a new buffer: 1000 bytes needed give 1500,
    // rounded up to 1536; 0 gives 256.
    const uint64_t size = std::max<uint64_t>(256, (3 * needed) / 2);
    return (size + 255) & ~uint64_t{255};
}

bool BufferUploader::submit(RenderWorker* worker, const std::vector<BufferUploadEntry>& entries) {
    brell::RenderDevice* const target = worker != nullptr ? worker->device : device;
    {
        std::lock_guard lock(entryMutex);
        // The caller may pass the uploader's own batch, filled in place.
        if (&entries != &batch) batch = entries;
        submittedSources.resize(batch.size());
        for (size_t i = 0; i < batch.size(); i++) {
            prepareBuffers(target, batch[i]);
            const BufferUploadEntry& entry = batch[i];
            submittedSources[i] = entry.source != nullptr ? entry.source(entry.sourceOwner, entry.sourceTag) : UploadSourceView{};
        }
        // submit and threadLoop change `busy` with both mutexes held, so either one is enough to
        // read it. The order is entryMutex, then busyMutex.
        std::lock_guard busyLock(busyMutex);
        busy = true;
    }
    workCondition.notify_one();
    return true;
}

void BufferUploader::wait() {
    std::unique_lock lock(busyMutex);
    doneCondition.wait(lock, [this] { return !busy; });
#ifndef NDEBUG
    // Released first, because taking entryMutex while holding busyMutex would reverse submit's
    // order and could deadlock.
    lock.unlock();
    std::lock_guard entryLock(entryMutex);
    checkSourcesUnchanged();
#endif
}

void BufferUploader::checkSourcesUnchanged() const {
    for (size_t i = 0; i < batch.size(); i++) {
        const BufferUploadEntry& entry = batch[i];
        if (entry.source == nullptr) continue;
        const UploadSourceView now = entry.source(entry.sourceOwner, entry.sourceTag);
        // Compares address and size, not contents: it catches an array that was reallocated or
        // resized during the copy.
        if (now.data != submittedSources[i].data || now.bytes != submittedSources[i].bytes) {
            std::fprintf(stderr, "[zorv] upload entry %zu changed while it was copied\n", i);
            std::abort();
        }
    }
}

void BufferUploader::recordBarriers(RenderWorker* worker, brell::RenderBarrierStages stages,
                                    brell::RenderBufferAccessBits access) {
    thread_local std::vector<brell::RenderBufferBarrier> barriers;
    barriers.clear();
    for (const BufferUploadEntry& entry : batch) {
        if (hasWork(entry)) barriers.push_back({entry.destination->gpuBuffer.get(), access});
    }
    if (barriers.empty()) return;
    worker->commandList->barriers(stages, barriers.data(), static_cast<uint32_t>(barriers.size()), nullptr, 0);
}

void BufferUploader::commandListBeforeBarriers(RenderWorker* worker) {
    recordBarriers(worker, brell::RenderBarrierStage::COPY, brell::RenderBufferAccess::WRITE);
}

void BufferUploader::commandListCopyResources(RenderWorker* worker) {
    for (const BufferUploadEntry& entry : batch) {
        if (!hasWork(entry)) continue;
        const GPUBufferHolder& holder = *entry.destination;
        // Staging and GPU buffer share one layout: elements 10 to 30 of stride 16 are 320 bytes at
        // offset 160 in both.
        const uint64_t offset = entry.start * entry.stride;
        worker->commandList->copyBufferRegion({holder.gpuBuffer.get(), offset}, {holder.stagingBuffer.get(), offset},
                                              (entry.end - entry.start) * entry.stride);
    }
}

void BufferUploader::commandListAfterBarriers(RenderWorker* worker) {
    using namespace brell::RenderBarrierStage;
    recordBarriers(worker, GRAPHICS | COMPUTE | COPY, brell::RenderBufferAccess::READ);
}

void BufferUploader::threadLoop() {
    platform::set_current_thread_name("Zorv Buffer");
    std::unique_lock lock(entryMutex);
    while (running.load()) {
        // The wait releases entryMutex; during the copy it stays held, so a submit blocks until
        // the batch is finished.
        workCondition.wait(lock, [this] { return !running.load() || busy; });
        if (running.load()) {
            for (const BufferUploadEntry& entry : batch) {
                if (!hasWork(entry)) continue;
                brell::RenderBuffer* staging = entry.destination->stagingBuffer.get();
                auto* mapped = static_cast<uint8_t*>(staging->map());
                const uint64_t begin = entry.start * entry.stride;
                const uint64_t end = entry.end * entry.stride;
                // `data` points at element 0 of the array, not at `start`, so the same offset
                // applies to both sides.
                std::memcpy(mapped + begin, static_cast<const uint8_t*>(entry.data) + begin, end - begin);
                const brell::RenderRange written{begin, end};
                staging->unmap(0, &written);
            }
        }
        {
            // Also reached when a stop ended the wait, so that a caller blocked in wait is
            // released although nothing was copied.
            std::lock_guard busyLock(busyMutex);
            busy = false;
        }
        doneCondition.notify_all();
    }
}

}  // namespace Zorv
