#pragma once

// Moves CPU arrays into GPU buffers: the copy into a mapped staging buffer runs on the uploader's
// own "Zorv Buffer" thread while the caller goes on preparing its frame. The batches of upload
// entries come with the draw data; until then the thread waits for a batch that nothing submits,
// and `wait` returns at once. A submitted batch is kept, not yet copied.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"

namespace Zorv {

class RenderWorker;
struct BufferUploadEntry;

class BufferUploader {
public:
    // Starts the thread.
    explicit BufferUploader(brell::RenderDevice* device);
    // Stops and joins the thread.
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Takes a copy of the batch for the thread; true once it is handed over.
    bool submit(RenderWorker* worker, const std::vector<BufferUploadEntry>& entries);
    // Returns once the thread has copied the last submitted batch.
    void wait();

    brell::RenderDevice* const device;

private:
    void threadLoop();

    std::atomic<bool> running{true};
    // Guards the batch; the thread waits on workCondition.
    std::mutex entryMutex;
    std::condition_variable workCondition;
    // Guards busy for waiters, who wait on doneCondition.
    std::mutex busyMutex;
    std::condition_variable doneCondition;
    bool busy = false;
    std::vector<BufferUploadEntry> batch;  // guarded by entryMutex
    std::thread thread;
};

}  // namespace Zorv
