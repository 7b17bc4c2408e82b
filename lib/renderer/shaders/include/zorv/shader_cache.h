#pragma once

// The compile service for the specialised raster shaders of draw calls: a pool of "Zorv Shader"
// threads and the uber shader that draws while a specialised one is missing. The compile requests,
// the compiled shaders and the uber shader's pipelines come with the shader generator and
// compiler; until then the workers wait for work that never comes, and the uber shader holds only
// its multisampling description.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brell/render_interface.h"

namespace Zorv {

class ShaderLibrary;

class RasterShaderUber {
public:
    RasterShaderUber(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat, uint32_t threadCount,
                     const ShaderLibrary& shaderLibrary, const brell::RenderMultisampling& multisampling);
    // Joins the pipeline threads that are still running.
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    // Returns once every pipeline of the uber shader exists; joins the threads that make them.
    void waitForPipelineCreation();

    const brell::RenderShaderFormat shaderFormat;
    const uint32_t threadCount;
    const brell::RenderMultisampling multisampling;

private:
    std::vector<std::thread> pipelineThreads;
    bool pipelinesCreated = false;
};

class ShaderCache {
public:
    // Starts `threadCount` workers.
    ShaderCache(uint32_t threadCount, int32_t uberThreadCount);
    // Stops and joins the workers one after the other, then releases the uber shader.
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    // Builds a new uber shader and only then releases the old one.
    void setupUberShader(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat,
                         const ShaderLibrary& shaderLibrary, const brell::RenderMultisampling& multisampling);
    // Drops the queued requests and returns once no worker is compiling.
    void clearQueueAndWait();
    // Forgets every compiled shader.
    void clearCompiledShaders();

    RasterShaderUber* getUberShader() const { return uberShader.get(); }
    uint32_t workerCount() const { return static_cast<uint32_t>(workers.size()); }

private:
    struct Worker {
        std::thread thread;
        bool running = true;  // guarded by queueMutex
    };

    void workerLoop(Worker& worker);
    void stopWorker(Worker& worker);

    std::unique_ptr<RasterShaderUber> uberShader;
    // Guards the workers' running flags and activeWorkers.
    std::mutex queueMutex;
    std::condition_variable requestCondition;
    // Workers that are not waiting for a request.
    int32_t activeWorkers = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    const int32_t uberThreadCount;
};

}  // namespace Zorv
