#include "zorv/shader_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testsupport/recording_device.h"
#include "testsupport/waiting.h"
#include "zorv/shader_library.h"

// The shader cache on the recording device: what is queued, what is kept, and when clearing
// returns. One worker at a time, as the recording device is not made for concurrent use.

namespace Zorv {
namespace {

using testsupport::RecordingDevice;

ShaderDescription described(uint32_t i) { return {0xFCFFFFFFu, 0xFFFDF6FBu, i, 0, 1u << 3}; }

// Waits for a compile to land; the compile threads run at idle priority, so a loaded machine
// makes them wait their turn.
RasterShader* compiledSoon(ShaderCache& cache, const ShaderDescription& description) {
    RasterShader* shader = nullptr;
    testsupport::wait_until([&] { return (shader = cache.getCompiledShader(description)) != nullptr; });
    return shader;
}

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.setupUberShader(&device, brell::RenderShaderFormat::SPIRV, library, {});
        cache.getUberShader()->waitForPipelineCreation();
    }

    RecordingDevice device;
    ShaderLibrary library{false, false};
    ShaderCache cache{1, 1};
};

TEST_F(ShaderCacheTest, compiles_a_description_once_until_the_compiled_shaders_are_cleared) {
    ASSERT_NE(cache.getUberShader()->getPipeline(false, false, false), nullptr);
    ASSERT_NE(cache.getUberShader()->getPipeline(true, true, true), nullptr);
    const uint32_t pipelinesBefore = device.made.pipelines;

    cache.submit(described(1));
    RasterShader* shader = compiledSoon(cache, described(1));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->desc, described(1));
    EXPECT_EQ(device.made.pipelines, pipelinesBefore + 1);

    cache.submit(described(1));
    cache.clearQueueAndWait();
    EXPECT_EQ(device.made.pipelines, pipelinesBefore + 1);
    EXPECT_EQ(cache.compiledShaderCount(), 1u);

    cache.clearCompiledShaders();
    EXPECT_EQ(cache.getCompiledShader(described(1)), nullptr);
    EXPECT_EQ(cache.compiledShaderCount(), 0u);
    cache.submit(described(1));
    EXPECT_NE(compiledSoon(cache, described(1)), nullptr);
    EXPECT_EQ(device.made.pipelines, pipelinesBefore + 2);
}

TEST_F(ShaderCacheTest, clearing_the_queue_returns_only_once_the_running_compile_is_stored) {
    for (uint32_t i = 0; i < 64; i++) cache.submit(described(i));
    cache.clearQueueAndWait();
    const uint32_t stored = cache.compiledShaderCount();
    const uint32_t made = device.made.pipelines;
    // Nothing may still be on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cache.compiledShaderCount(), stored);
    EXPECT_EQ(device.made.pipelines, made);
    // The dropped requests stay submitted.
    for (uint32_t i = 0; i < 64; i++) cache.submit(described(i));
    cache.clearQueueAndWait();
    EXPECT_EQ(cache.compiledShaderCount(), stored);
}

TEST(ShaderCache, keeps_nothing_for_a_compile_that_gives_no_pipeline_and_idles_at_once) {
    ShaderCache cache(2, 1);
    // Every worker counts as busy until it first waits: this must not return before that.
    cache.clearQueueAndWait();
    // No uber shader and no shader format: nothing can be built.
    cache.submit(described(1));
    cache.clearQueueAndWait();
    EXPECT_EQ(cache.compiledShaderCount(), 0u);
    EXPECT_EQ(cache.getCompiledShader(described(1)), nullptr);
    EXPECT_EQ(cache.workerCount(), 2u);
}

}  // namespace
}  // namespace Zorv
