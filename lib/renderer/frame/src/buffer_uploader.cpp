#include "zorv/buffer_uploader.h"

#include "platform/thread.h"
#include "zorv/draw_data.h"
#include "zorv/thread_sync.h"

namespace Zorv {

BufferUploader::BufferUploader(brell::RenderDevice* device) : device(device) {
    thread = std::thread([this] { threadLoop(); });
}

BufferUploader::~BufferUploader() {
    running.exchange(false);
    wakeAll(entryMutex, workCondition);
    thread.join();
}

bool BufferUploader::submit(RenderWorker*, const std::vector<BufferUploadEntry>& entries) {
    {
        std::lock_guard lock(entryMutex);
        if (&entries != &batch) batch.assign(entries.begin(), entries.end());
        std::lock_guard busyLock(busyMutex);
        busy = true;
    }
    workCondition.notify_all();
    return true;
}

void BufferUploader::wait() {
    std::unique_lock lock(busyMutex);
    doneCondition.wait(lock, [this] { return !busy; });
}

void BufferUploader::threadLoop() {
    platform::set_current_thread_name("Zorv Buffer");
    std::unique_lock lock(entryMutex);
    while (running.load()) {
        workCondition.wait(lock, [this] { return !running.load() || busy; });
        {
            std::lock_guard busyLock(busyMutex);
            busy = false;
        }
        doneCondition.notify_all();
    }
}

}  // namespace Zorv
