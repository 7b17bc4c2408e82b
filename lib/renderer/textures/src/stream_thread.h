#pragma once

// One "Zorv Stream" worker: takes the newest request from the texture cache's stream queue, reads
// the file through its pack's file system, makes the texture on its own copy queue and hands it
// to the upload thread. A file that does not make a texture is handed over empty, so that the
// textures waiting for it stop waiting.

#include <atomic>
#include <memory>
#include <thread>

#include "brell/render_interface.h"
#include "zorv/render_worker.h"

namespace Zorv {

class TextureCache;

class StreamThread {
public:
    explicit StreamThread(TextureCache* cache);
    ~StreamThread();
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

private:
    void loop();

    TextureCache* cache;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<brell::RenderBuffer> stagingBuffer;
    std::atomic<bool> running{true};
    std::thread thread;
};

}  // namespace Zorv
