#pragma once

// The renderer's GPU tests on lavapipe under the validation layer: a device with the
// "Framebuffer Graphics" worker, and a reader of colour textures for comparing pictures with the
// pixels the rules give (each texel as packed RGBA8, red in the low byte, row after row).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brell/render_interface.h"

namespace Zorv {
class RenderWorker;
}

namespace testsupport {

class TexelReader {
public:
    explicit TexelReader(brell::RenderDevice& device);
    ~TexelReader();

    // The top-left width by height texels of mip level 0; runs and waits on the worker.
    std::vector<uint32_t> read(Zorv::RenderWorker& worker, brell::RenderTexture* texture, uint32_t width,
                               uint32_t height);

private:
    brell::RenderDevice& device_;
    brell::DescriptorSetBuilder set_;
    std::unique_ptr<brell::RenderPipelineLayout> layout_;
    std::unique_ptr<brell::RenderShader> shader_;
    std::unique_ptr<brell::RenderPipeline> pipeline_;
};

// A validated device with a worker and a texel reader.
struct ZorvGpu {
    ZorvGpu();
    ~ZorvGpu();
    // False when no Vulkan device can be made.
    bool open();
    // Destroys everything, the device last, and gives the validation layer's messages since open.
    std::vector<std::string> close();
    std::vector<uint32_t> readTexels(brell::RenderTexture* texture, uint32_t width, uint32_t height) {
        return texelReader->read(*worker, texture, width, height);
    }

    std::unique_ptr<brell::RenderInterface> renderInterface;
    std::unique_ptr<brell::RenderDevice> device;
    std::unique_ptr<Zorv::RenderWorker> worker;
    std::unique_ptr<TexelReader> texelReader;
};

}  // namespace testsupport
