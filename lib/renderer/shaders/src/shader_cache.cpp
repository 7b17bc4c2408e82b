/*
 * Keeps a general uber shader ready for drawing while shaders specialised for single descriptions
 * are compiled in the background. Setting up the uber shader starts threads that build its
 * pipeline variants, and its pipeline layout is then used for every specialised pipeline. A
 * submitted description is recorded by hash, queued, taken by a worker and stored in a map, where
 * the renderer looks it up and finds null until it is done. The queue, the submitted set and the
 * compiled map each have their own mutex. Device, layout and modules are read by compiles without
 * a lock, so set up the uber shader before submitting and drain the queue before replacing it.
 */
#include "zorv/shader_cache.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/thread.h"
#include "platform/virtual_memory.h"
#include "zorv/descriptor_sets.h"
#include "zorv/dxc_compiler.h"
#include "zorv/embedded_shaders.h"
#include "zorv/shader_library.h"

namespace Zorv {

namespace {

// Compiles must never take time from the game or the renderer's own threads.
void lowerCurrentThreadToIdle() { platform::set_current_thread_priority(platform::thread_priority::idle); }

// A compile that something waits for must not starve behind every other thread of a busy machine.
// The system lets a thread leave the idle policy only with the right to raise its priority
// (root, CAP_SYS_NICE or a nice limit of 20); without it the compile ends where it is.
void raiseToNormal(std::thread& thread) {
    sched_param parameters{};
    // SCHED_OTHER accepts no static priority but 0.
    parameters.sched_priority = 0;
    pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &parameters);
}

std::unique_ptr<brell::RenderShader> createLibraryShader(brell::RenderDevice* device, const ShaderLibrary& library,
                                                         ShaderModule module, brell::RenderShaderFormat format,
                                                         const char* entryPoint) {
    const std::span<const uint8_t> code = library.shaderCode(module, format);
    // A library without code for this format gives null instead of an error, so each caller must
    // test the result.
    if (code.empty()) return nullptr;
    return device->createShader(code.data(), code.size(), entryPoint, format);
}

// Names the embedded module for one slot, once for each kind of texture set. The slot is the index
// that the RasterShader constructor uses.
struct SpecialisableModule {
    uint32_t slot;
    ShaderModule boundless;
    ShaderModule fixed;  // for the 32-slot texture sets of devices without descriptor indexing
};

// The vertex modules are the same in both columns, as only the pixel modules differ by texture
// set. Slots 4 to 7 are not filled from this table.
constexpr SpecialisableModule specialisableModules[] = {
    {0, ShaderModule::rasterVS, ShaderModule::rasterVS},
    {1, ShaderModule::rasterFlatVS, ShaderModule::rasterFlatVS},
    {2, ShaderModule::rasterPS, ShaderModule::rasterFixedPS},
    {3, ShaderModule::rasterMSPS, ShaderModule::rasterFixedMSPS},
    {8, ShaderModule::rasterFlatPS, ShaderModule::rasterFlatFixedPS},
    {9, ShaderModule::rasterFlatMSPS, ShaderModule::rasterFlatFixedMSPS},
};

ShaderModule uberPixelModule(bool multisampled, bool boundless) {
    if (boundless) return multisampled ? ShaderModule::uberMSPS : ShaderModule::uberPS;
    return multisampled ? ShaderModule::uberFixedMSPS : ShaderModule::uberFixedPS;
}

}  // namespace

// Deals the variants out in turn. Eight variants on three lists give {0, 3, 6}, {1, 4, 7} and {2,
// 5}. Variant 0 therefore always comes first in list 0, which makePipelines relies on, since the
// other lists wait for it. A threadCount of 0 still gives one list.
std::vector<std::vector<uint32_t>> RasterShaderUber::variantLists(uint32_t threadCount) {
    const uint32_t lists = std::clamp(threadCount, 1u, maxThreads);
    std::vector<std::vector<uint32_t>> result(lists);
    for (uint32_t variant = 0; variant < variantCount; variant++) result[variant % lists].push_back(variant);
    return result;
}

RasterShaderUber::RasterShaderUber(brell::RenderDevice* device, brell::RenderShaderFormat shaderFormat,
                                   const brell::RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                                   uint32_t threadCount) {
    const bool multisampled = multisampling.sampleCount >= 2;
    const brell::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    vertexShader = createLibraryShader(device, shaderLibrary, ShaderModule::uberVS, shaderFormat, "VSMain");
    pixelShader = createLibraryShader(device, shaderLibrary,
                                      uberPixelModule(multisampled, capabilities.descriptorIndexing), shaderFormat,
                                      "PSMain");
    if (!vertexShader || !pixelShader) {
        // No thread has been started, so marking creation as finished makes later waits return at
        // once. The pipelines and the layout stay null.
        pipelinesCreated = true;
        return;
    }

    // These sets are built without resources because only their layout is needed: the builder
    // reads it and the objects end with the constructor.
    const FramebufferRendererDescriptorCommonSet common(shaderLibrary, capabilities.raytracing, nullptr);
    const FramebufferRendererDescriptorTextureSet textures(nullptr, 0, capabilities.descriptorIndexing);
    const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
    brell::PipelineLayoutBuilder builder;
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 32, brell::RenderShaderStageFlag::VERTEX | brell::RenderShaderStageFlag::PIXEL);
    builder.addDescriptorSet(common);
    // The same texture layout is added twice for two separate sets. The order of these calls
    // decides the set numbers that the shaders must agree with.
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(framebuffer);
    builder.end();
    pipelineLayout = device->createPipelineLayout(builder.description());

    RasterShader::PipelineCreation base;
    base.device = device;
    base.pipelineLayout = pipelineLayout.get();
    base.vertexShader = vertexShader.get();
    base.pixelShader = pixelShader.get();
    // State shared by all variants. The description is not known when these pipelines are built,
    // so blending through the second shader output is always on and the shader has to choose the
    // weight.
    base.dualSourceBlend = true;
    base.noDepthClip = true;
    base.highPrecisionColor = shaderLibrary.usesHDR;
    base.multisampling = multisampling;
    // Both lists must be complete before the first thread starts, because the threads read them
    // without a lock and a growing vector would move its elements.
    workVariants = variantLists(threadCount);
    for (const std::vector<uint32_t>& variants : workVariants) {
        std::vector<RasterShader::PipelineCreation>& list = workLists.emplace_back();
        for (uint32_t variant : variants) {
            RasterShader::PipelineCreation creation = base;
            // The variant number is a set of three bits: 5 is binary 101, which tests depth and
            // accumulates alpha but does not write depth.
            creation.depthTest = (variant & 1) != 0;
            creation.depthWrite = (variant & 2) != 0;
            creation.alphaAccumulate = (variant & 4) != 0;
            list.push_back(creation);
        }
    }
    // Set before any thread exists, since each one decrements it on finishing and the thread that
    // takes it from 1 to 0 does the final cleanup.
    runningThreads = static_cast<uint32_t>(workLists.size());
    for (uint32_t list = 0; list < workLists.size(); list++) threads.emplace_back([this, list] { makePipelines(list); });

    // The noise passes add to the colour and leave the alpha as it is.
    static constexpr ShaderModule noiseModules[] = {ShaderModule::postBlendNoisePS, ShaderModule::postBlendNoiseSecondPS,
                                                    ShaderModule::postBlendNoiseNegativePS};
    // Runs while the variant threads are already working. Each noise shader lives only for its own
    // pass, and a missing one leaves that pass's pipeline null.
    for (size_t pass = 0; pass < std::size(noiseModules); pass++) {
        const std::unique_ptr<brell::RenderShader> noise =
            createLibraryShader(device, shaderLibrary, noiseModules[pass], shaderFormat, "PSMain");
        RasterShader::PipelineCreation creation = base;
        creation.pixelShader = noise.get();
        creation.dualSourceBlend = false;
        creation.noDepthClip = false;
        brell::RenderGraphicsPipelineDesc desc = RasterShader::pipelineDesc(creation);
        brell::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = brell::RenderBlend::ONE;
        blend.dstBlend = brell::RenderBlend::ONE;
        // The first pass adds the noise and the other two subtract it from the stored colour: 0.5
        // in the target and 0.1 from the shader give 0.4.
        blend.blendOp = pass == 0 ? brell::RenderBlendOperation::ADD : brell::RenderBlendOperation::REV_SUBTRACT;
        blend.srcBlendAlpha = brell::RenderBlend::ZERO;
        blend.dstBlendAlpha = brell::RenderBlend::ONE;
        if (noise) postBlendNoisePipelines[pass] = device->createGraphicsPipeline(desc);
    }
}

// The threads use this object's members, so they must be joined before those are destroyed.
RasterShaderUber::~RasterShaderUber() { waitForPipelineCreation(); }

// Builds the pipelines of one list. Variant 0 has to be attempted before all the others, as they
// are derived from it where possible, so every list except 0 waits here first.
void RasterShaderUber::makePipelines(uint32_t list) {
    if (list != 0) {
        std::unique_lock lock(firstPipelineMutex);
        firstPipelineCondition.wait(lock, [this] { return firstPipelineAttempted; });
    }
    const std::vector<uint32_t>& variants = workVariants[list];
    for (size_t i = 0; i < variants.size(); i++) {
        brell::RenderDevice& device = *workLists[list][i].device;
        brell::RenderGraphicsPipelineDesc desc = RasterShader::pipelineDesc(workLists[list][i]);
        if (variants[i] == 0) {
            desc.sharedWithVariants = true;
            std::unique_ptr<brell::RenderPipeline> pipeline = device.createGraphicsPipeline(desc);
            {
                // The mutex makes pipelines[0] visible to the waiting threads along with the flag.
                // It is not written again, so they can read it afterwards without the lock. The
                // flag records the attempt and not its success: after a failure the pointer is
                // null and the others build full pipelines instead of waiting forever.
                std::lock_guard lock(firstPipelineMutex);
                pipelines[0] = std::move(pipeline);
                firstPipelineAttempted = true;
            }
            firstPipelineCondition.notify_all();
        } else {
            // The variants differ only in depth and blend state: where the device sets that state
            // when a pipeline is bound, they share variant 0's shaders, which a software driver
            // would otherwise compile and keep eight times over.
            pipelines[variants[i]] = pipelines[0] != nullptr ? device.createGraphicsPipelineVariant(*pipelines[0], desc)
                                                             : device.createGraphicsPipeline(desc);
        }
    }
    // A driver that compiles on the CPU leaves its scratch in these threads' heaps.
    if (runningThreads.fetch_sub(1) == 1) platform::release_free_heap_memory();
}

// Must finish before the pipelines are used. The first call joins and clears the threads without a
// lock, so only one thread may make it; later calls return at once.
void RasterShaderUber::waitForPipelineCreation() {
    if (pipelinesCreated) return;
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    // Only after the join can these go, because the work lists hold raw pointers to the shaders.
    // The layout is kept, since specialised pipelines are still created with it.
    workLists.clear();
    workVariants.clear();
    vertexShader.reset();
    pixelShader.reset();
    pipelinesCreated = true;
}

ShaderCache::ShaderCache(uint32_t threadCount, int32_t uberThreadCount)
    : activeWorkers(static_cast<int32_t>(threadCount)),
      uberThreadCount(static_cast<uint32_t>(std::max(uberThreadCount, 1))) {
    for (uint32_t i = 0; i < threadCount; i++) {
        auto worker = std::make_unique<Worker>();
        // The thread keeps a reference to the Worker, which stays valid as the vector grows
        // because the vector moves only the owning pointers.
        Worker& started = *worker;
        workers.push_back(std::move(worker));
        started.thread = std::thread([this, &started] { workerLoop(started); });
    }
}

ShaderCache::~ShaderCache() {
    // Every worker stops at once and none takes another request while the others are joined.
    {
        std::lock_guard lock(queueMutex);
        requests.clear();
        // Changed under the queue mutex so that no worker can test the old value and then go to
        // sleep after the notification has passed.
        for (const std::unique_ptr<Worker>& worker : workers) worker->running = false;
    }
    requestCondition.notify_all();
    for (const std::unique_ptr<Worker>& worker : workers) {
        // A worker in the middle of a compile finishes it before it stops, and at idle priority
        // the join could take very long.
        raiseToNormal(worker->thread);
        worker->thread.join();
    }
    workers.clear();
    compiled.clear();
    submitted.clear();
    requests.clear();
    spirvModules.reset();
    // Goes after the compiled shaders, whose pipelines were created with its layout. Its
    // destructor joins any variant threads still running.
    uberShader.reset();
}

void ShaderCache::setupUberShader(brell::RenderDevice* renderDevice, brell::RenderShaderFormat format,
                                  const ShaderLibrary& shaderLibrary, const brell::RenderMultisampling& samples) {
    device = renderDevice;
    shaderFormat = format;
    multisampling = samples;
    auto replacement = std::make_unique<RasterShaderUber>(device, format, samples, shaderLibrary, uberThreadCount);
    // The new uber shader is fully constructed before the old one is released, and that release
    // waits for the old one's threads.
    uberShader = std::move(replacement);
    // Only SPIR-V is specialised from parsed modules. They are parsed once here and shared by all
    // later compiles.
    if (format == brell::RenderShaderFormat::SPIRV) {
        auto modules = std::make_unique<SpirvModuleSlots>();
        const bool boundless = device->getCapabilities().descriptorIndexing;
        for (const SpecialisableModule& entry : specialisableModules) {
            const std::span<const uint32_t> words = embeddedShader(boundless ? entry.boundless : entry.fixed).spirv;
            (*modules)[entry.slot].parse(words.data(), words.size_bytes());
        }
        spirvModules = std::move(modules);
    }
}

// Queues each description at most once. The mark is set before queueing and survives a failed
// compile, so a description that failed is not tried again until clearCompiledShaders removes the
// mark.
void ShaderCache::submit(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    {
        std::lock_guard lock(submittedMutex);
        bool& flag = submitted[hash];
        if (flag) return;
        flag = true;
    }
    {
        std::lock_guard lock(queueMutex);
        requests.push_back(description);
    }
    requestCondition.notify_all();
}

// The cache keeps ownership. The pointer is valid only until clearCompiledShaders or a new compile
// of the same hash removes the shader.
RasterShader* ShaderCache::getCompiledShader(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    std::lock_guard lock(compiledMutex);
    const auto found = compiled.find(hash);
    return found == compiled.end() ? nullptr : found->second.get();
}

uint32_t ShaderCache::compiledShaderCount() {
    std::lock_guard lock(compiledMutex);
    return static_cast<uint32_t>(compiled.size());
}

// Works through the queue on the calling thread and returns how many of its own compiles failed.
// Workers may take requests at the same time; those are not counted and may still be running on
// return.
uint32_t ShaderCache::compileQueued() {
    std::unique_ptr<DxcCompiler> compiler;
    if (shaderFormat == brell::RenderShaderFormat::DXIL) compiler = std::make_unique<DxcCompiler>();
    uint32_t failed = 0;
    for (;;) {
        std::unique_lock lock(queueMutex);
        if (requests.empty()) return failed;
        const ShaderDescription description = requests.front();
        requests.pop_front();
        // Released before the compile so that submit and the workers are not held up by it.
        lock.unlock();
        if (!compile(description, compiler.get())) failed++;
    }
}

// Drops everything still queued and waits for compiles already running on the workers. The dropped
// descriptions stay marked as submitted, so they are ignored if submitted again before
// clearCompiledShaders.
void ShaderCache::clearQueueAndWait() {
    std::unique_lock lock(queueMutex);
    std::deque<ShaderDescription>().swap(requests);
    for (const std::unique_ptr<Worker>& worker : workers) raiseToNormal(worker->thread);
    // The wait gives up the mutex while it sleeps, which the workers need in order to report that
    // they are idle.
    idleCondition.wait(lock, [this] { return activeWorkers <= 0; });
}

// Call clearQueueAndWait first, or a compile still running can put its shader into the map after
// it was emptied. Clearing the marks lets the same descriptions be queued again.
void ShaderCache::clearCompiledShaders() {
    {
        std::lock_guard lock(compiledMutex);
        compiled.clear();
    }
    std::lock_guard lock(submittedMutex);
    submitted.clear();
}

bool ShaderCache::compile(const ShaderDescription& description, DxcCompiler* compiler) {
    std::unique_ptr<RasterShader> shader;
    try {
        // Built before the map is locked, so that lookups from the renderer do not wait for a
        // whole compile.
        shader = std::make_unique<RasterShader>(device, description, uberShader ? uberShader->layout() : nullptr,
                                                shaderFormat, multisampling, compiler, spirvModules.get());
    } catch (const std::exception& error) {
        // The description stays submitted and uncompiled: the uber shader keeps drawing it.
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    // A shader without a pipeline is not stored, so lookups go on returning null for it.
    if (!shader->valid()) return false;
    std::lock_guard lock(compiledMutex);
    compiled[description.hash()] = std::move(shader);
    return true;
}

// activeWorkers counts the workers that are not waiting for a request and changes only under the
// queue mutex. With two workers it starts at 2, falls to 0 once both wait, and rises to 1 when one
// takes a request.
void ShaderCache::workerLoop(Worker& worker) {
    platform::set_current_thread_name("Zorv Shader");
    while (worker.running) {
        std::unique_lock lock(queueMutex);
        if (--activeWorkers == 0) idleCondition.notify_all();
        requestCondition.wait(lock, [&] { return !worker.running || !requests.empty(); });
        // Raised before the lock is released, so there is no moment when a request has left the
        // queue but its worker still counts as idle.
        activeWorkers++;
        // With an empty queue only a stop request ends the wait, so this leads to the loop's end
        // and the final decrement.
        if (requests.empty()) continue;
        const ShaderDescription description = requests.front();
        requests.pop_front();
        // Again for each compile, as a wait for the last one may have raised the thread; under the
        // lock, so that a wait that comes now raises it after this.
        lowerCurrentThreadToIdle();
        lock.unlock();
        // Only Direct3D 12 compiles: Vulkan specialises SPIR-V without a compiler.
        if (shaderFormat == brell::RenderShaderFormat::DXIL && worker.compiler == nullptr) {
            // Created on first use and kept for the worker's lifetime, so no two workers share a
            // compiler.
            worker.compiler = std::make_unique<DxcCompiler>();
        }
        compile(description, worker.compiler.get());
    }
    std::lock_guard lock(queueMutex);
    // Balances the increment after the last wait, so that a stopped worker does not count as
    // active.
    if (--activeWorkers == 0) idleCondition.notify_all();
}

}  // namespace Zorv
