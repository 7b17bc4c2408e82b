#pragma once

// Reads a colour texture back through a compute shader, for GPU tests that compare pictures with
// the pixels the rules give: each texel as packed RGBA8 (red in the low byte), row after row.

#include <cstdint>
#include <memory>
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

}  // namespace testsupport
