/*
 * Runs one background loader that shares the cache's stream queue with its sibling threads. Each
 * pass waits for a request, reads the file, records and runs the copy on the thread's own worker,
 * and delivers the result, with a null texture if reading or decoding failed. The load number
 * travels with the result, so that the receiver can drop it if the packs change while the file is
 * being read.
 */
#include "stream_thread.h"

#include "pack_files.h"
#include "zorv/renderer_thread.h"
#include "zorv/texture_cache.h"
#include "zorv/timing.h"

namespace Zorv {

namespace {
constexpr uint32_t StreamThreadPriority = 2;  // below normal: the game's threads come first
}

StreamThread::StreamThread(TextureCache* cache)
    : cache(cache),
      worker(std::make_unique<RenderWorker>(cache->directWorker->device, "Zorv Stream Worker",
                                            brell::RenderCommandListType::COPY)),
      thread([this] { loop(); }) {}

StreamThread::~StreamThread() {
    running = false;
    {
        // Taken so that the worker cannot miss the wake-up between its check and its wait.
        std::lock_guard lock(cache->streamMutex);
    }
    cache->streamCondition.notify_all();
    thread.join();
    // The thread has been joined, so nothing uses the buffer any more; it goes before the worker
    // whose device it was made for.
    stagingBuffer.reset();
    worker.reset();
}

void StreamThread::loop() {
    Thread::setCurrentThreadName("Zorv Stream");
    Thread::setCurrentThreadPriority(StreamThreadPriority);
    PackFileBytes fileBytes;
    while (running) {
        ReplacementStreamRequest request;
        bool taken = false;
        {
            std::unique_lock lock(cache->streamMutex);
            // The cache counts every worker as active before starting it, so the first pass also
            // begins with a decrement. Both changes happen under streamMutex, which makes a count
            // of zero mean that no worker holds a request.
            cache->activeStreamWorkers--;
            cache->streamCondition.wait(lock, [this] { return !running || !cache->streamQueue.empty(); });
            cache->activeStreamWorkers++;
            if (!cache->streamQueue.empty()) {
                // The newest request first: the texture the game asked for last.
                request = std::move(cache->streamQueue.back());
                cache->streamQueue.pop_back();
                taken = true;
            }
        }
        if (!taken || request.relativePath.empty() || request.fileSystem == nullptr) continue;
        // The packs changed since the request was made: no texture waits for its file any more.
        if (request.load != cache->map.replacementMap.load) continue;

        const uint64_t start = Timer::now();
        const bool loaded = readPackFile(*request.fileSystem, request.relativePath, MaxImageFileBytes, fileBytes);
        {
            std::lock_guard lock(cache->streamStatisticsMutex);
            cache->streamLoadTimeTotal += static_cast<uint64_t>(Timer::microsecondsSince(start));
            cache->streamLoadCount++;
        }

        std::unique_ptr<Texture> texture;
        if (loaded) {
            brell::RenderCommandList& list = *worker->commandList;
            list.begin();
            texture = makePackImage(*worker->device, list, *request.fileSystem, request.relativePath, fileBytes.bytes(),
                                    stagingBuffer);
            list.end();
            // Waiting here finishes the copy before the texture is handed over, and frees
            // stagingBuffer for the next file.
            if (texture != nullptr) {
                worker->execute();
                worker->wait();
            }
        }
        fileBytes.trim();
        cache->deliverStreamResult(StreamResult{std::move(texture), request.directoryIndex,
                                                std::move(request.relativePath), request.preload, request.load});
    }
}

}  // namespace Zorv
