#pragma once

// The compile service for the specialised raster shaders of draw calls: each distinct shader
// description is built once on a pool of idle-priority "Zorv Shader" threads, and the uber shader
// draws every call whose specialised shader is not there yet. Nothing ever waits for a
// specialised shader.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/draw_call.h"
#include "zorv/raster_shader.h"
#include "zorv/spirv_shader.h"

namespace Zorv {

class DxcCompiler;
class ShaderLibrary;

// One vertex and pixel shader pair that decodes every description at run time, in eight pipeline
// variants of fixed-function state, made on background threads. Variants 1 to 7 are made from
// variant 0, whose compiled shaders they share where the device allows.
class RasterShaderUber {
public:
    static constexpr uint32_t variantCount = 8;
    static constexpr uint32_t maxThreads = 8;

    RasterShaderUber(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat,
                     const brell::RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                     uint32_t threadCount);
    // Waits for the pipeline threads.
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    // Joins the pipeline threads once; later calls return at once.
    void waitForPipelineCreation();
    // Callers wait for pipeline creation first.
    brell::RenderPipeline* getPipeline(bool depthTest, bool depthWrite, bool alphaAccumulate) const {
        return pipelines[variantIndex(depthTest, depthWrite, alphaAccumulate)].get();
    }
    static uint32_t variantIndex(bool depthTest, bool depthWrite, bool alphaAccumulate) {
        return uint32_t(depthTest) + 2 * uint32_t(depthWrite) + 4 * uint32_t(alphaAccumulate);
    }
    // The variants each of `threadCount` pipeline threads makes, in order: dealt out in turn.
    static std::vector<std::vector<uint32_t>> variantLists(uint32_t threadCount);

    const brell::RenderPipelineLayout* layout() const { return pipelineLayout.get(); }

    std::array<std::unique_ptr<brell::RenderPipeline>, variantCount> pipelines;
    // First pass, second pass, negative pass.
    std::array<std::unique_ptr<brell::RenderPipeline>, 3> postBlendNoisePipelines;
    std::unique_ptr<brell::RenderPipelineLayout> pipelineLayout;

private:
    void makePipelines(uint32_t list);

    std::mutex firstPipelineMutex;
    std::condition_variable firstPipelineCondition;
    // Set once variant 0 was attempted, made or not: the other threads must not wait for ever.
    bool firstPipelineAttempted = false;
    std::vector<std::vector<RasterShader::PipelineCreation>> workLists;
    std::vector<std::vector<uint32_t>> workVariants;  // the variant of each entry of workLists
    std::vector<std::thread> threads;
    std::atomic<uint32_t> runningThreads = 0;
    std::unique_ptr<brell::RenderShader> vertexShader;
    std::unique_ptr<brell::RenderShader> pixelShader;
    bool pipelinesCreated = false;
};

class ShaderCache {
public:
    // Starts `threadCount` workers; they compile once the uber shader is set up.
    ShaderCache(uint32_t threadCount, int32_t uberThreadCount);
    // Stops and joins the workers one after the other (with their compilers), then releases the
    // rest, the uber shader last.
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    // Builds a new uber shader and only then releases the old one; for SPIR-V parses the
    // specialisable modules again.
    void setupUberShader(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat,
                         const ShaderLibrary& shaderLibrary, const brell::RenderMultisampling& multisampling);
    // Queues a description's compile unless it was submitted since the last clear.
    void submit(const ShaderDescription& description);
    // The specialised shader, or null while there is none; valid until the compiled shaders are cleared.
    RasterShader* getCompiledShader(const ShaderDescription& description);
    RasterShaderUber* getUberShader() const { return uberShader.get(); }
    // Compiles every queued description on the calling thread, beside the workers: a cache made
    // without workers (as a test draws) gets its specialised shaders this way. The number of
    // descriptions that got no shader.
    uint32_t compileQueued();
    uint32_t compiledShaderCount();
    // Drops the queued requests and returns once no worker is compiling.
    void clearQueueAndWait();
    // Deletes every compiled shader and forgets every submitted description.
    void clearCompiledShaders();

    uint32_t workerCount() const { return static_cast<uint32_t>(workers.size()); }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> running{true};
        // The compiler's instances are not shared between threads.
        std::unique_ptr<DxcCompiler> compiler;
    };

    void workerLoop(Worker& worker);
    void stopWorker(Worker& worker);
    // False when the description got no shader.
    bool compile(const ShaderDescription& description, DxcCompiler* compiler);

    brell::RenderDevice* device = nullptr;
    brell::RenderShaderFormat shaderFormat = brell::RenderShaderFormat::UNKNOWN;
    brell::RenderMultisampling multisampling;
    std::unique_ptr<RasterShaderUber> uberShader;
    std::unique_ptr<SpirvModuleSlots> spirvModules;

    std::mutex submittedMutex;
    std::unordered_map<uint64_t, bool> submitted;

    std::mutex queueMutex;
    std::deque<ShaderDescription> requests;
    // Workers not waiting for a request; every worker counts until it first waits.
    int32_t activeWorkers = 0;
    std::condition_variable requestCondition;
    std::condition_variable idleCondition;

    std::mutex compiledMutex;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> compiled;

    std::vector<std::unique_ptr<Worker>> workers;
    const uint32_t uberThreadCount;
};

}  // namespace Zorv
