#include "zorv/shader_cache.h"

#include "platform/thread.h"
#include "zorv/thread_sync.h"

namespace Zorv {

RasterShaderUber::RasterShaderUber(brell::RenderDevice*, brell::RenderShaderFormat shaderFormat, uint32_t threadCount,
                                   const ShaderLibrary&, const brell::RenderMultisampling& multisampling)
    : shaderFormat(shaderFormat), threadCount(threadCount), multisampling(multisampling) {}

RasterShaderUber::~RasterShaderUber() { waitForPipelineCreation(); }

void RasterShaderUber::waitForPipelineCreation() {
    if (pipelinesCreated) return;
    for (std::thread& thread : pipelineThreads) thread.join();
    pipelineThreads.clear();
    pipelinesCreated = true;
}

ShaderCache::ShaderCache(uint32_t threadCount, int32_t uberThreadCount) : uberThreadCount(uberThreadCount) {
    for (uint32_t i = 0; i < threadCount; i++) {
        auto worker = std::make_unique<Worker>();
        Worker& started = *worker;
        workers.push_back(std::move(worker));
        started.thread = std::thread([this, &started] { workerLoop(started); });
    }
}

ShaderCache::~ShaderCache() {
    for (const std::unique_ptr<Worker>& worker : workers) stopWorker(*worker);
    workers.clear();
    uberShader.reset();
}

void ShaderCache::setupUberShader(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat,
                                  const ShaderLibrary& shaderLibrary, const brell::RenderMultisampling& multisampling) {
    auto replacement = std::make_unique<RasterShaderUber>(device, shaderFormat, static_cast<uint32_t>(uberThreadCount),
                                                          shaderLibrary, multisampling);
    uberShader = std::move(replacement);
}

void ShaderCache::clearQueueAndWait() {
    // Workers finish the compile they are in; none starts another once the queue is empty.
    spinUntil(queueMutex, [this] { return activeWorkers <= 0; });
}

void ShaderCache::clearCompiledShaders() {}

void ShaderCache::workerLoop(Worker& worker) {
    platform::set_current_thread_name("Zorv Shader");
    std::unique_lock lock(queueMutex);
    activeWorkers++;
    while (worker.running) {
        activeWorkers--;
        requestCondition.wait(lock);
        activeWorkers++;
    }
    activeWorkers--;
}

void ShaderCache::stopWorker(Worker& worker) {
    {
        std::lock_guard lock(queueMutex);
        worker.running = false;
    }
    requestCondition.notify_all();
    worker.thread.join();
}

}  // namespace Zorv
