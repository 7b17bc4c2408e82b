#pragma once

// Moves CPU arrays into GPU buffers. `submit` (re)makes each entry's buffers and returns at once;
// the copy into the mapped staging buffers runs on the uploader's own "Zorv Buffer" thread while
// the caller goes on preparing its frame. The caller records the GPU copies with their barriers on
// its command list (before-barriers of every uploader, then the copies, then the after-barriers)
// and calls `wait` before that list is executed. Only [start, end) of an entry is copied; a holder
// that must grow is made half again as large, in 256-byte steps, and copied from element 0.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/draw_data.h"

namespace Zorv {

class RenderWorker;

class BufferUploader {
public:
    // Starts the thread.
    explicit BufferUploader(brell::RenderDevice* device);
    // Stops and joins the thread.
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Replaces the batch with `entries`, makes the buffers they need on the worker's device (the
    // uploader's own without a worker) and wakes the thread; true once the batch is handed over.
    // The arrays must stay where they are, at their size, until `wait` returns. Without any device
    // the batch is only kept: nothing is made or copied.
    bool submit(RenderWorker* worker, const std::vector<BufferUploadEntry>& entries);
    // Returns once the thread has copied the last submitted batch; at once without one.
    void wait();

    // The GPU buffers of the batch's non-empty entries to copy-write, copied, then to read.
    void commandListBeforeBarriers(RenderWorker* worker);
    void commandListCopyResources(RenderWorker* worker);
    void commandListAfterBarriers(RenderWorker* worker);

    // What each holder's buffers are made with for `needed` bytes.
    static uint64_t capacityFor(uint64_t needed);

    brell::RenderDevice* const device;

private:
    void threadLoop();
    void recordBarriers(RenderWorker* worker, brell::RenderBarrierStages stages, brell::RenderBufferAccessBits access);
    void checkSourcesUnchanged() const;

    std::atomic<bool> running{true};
    // Guards the batch; held by `submit` while it replaces the batch and by the thread while it
    // copies, so a second submit waits for the copy in progress. The thread waits on workCondition.
    std::mutex entryMutex;
    std::condition_variable workCondition;
    // Guards busy for waiters, who wait on doneCondition. busy is set holding both mutexes.
    std::mutex busyMutex;
    std::condition_variable doneCondition;
    bool busy = false;
    std::vector<BufferUploadEntry> batch;
    // The sizes of the batch's arrays at submit, for the debug check at wait.
    std::vector<UploadSourceView> submittedSources;
    std::thread thread;
};

}  // namespace Zorv
