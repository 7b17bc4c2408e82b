#pragma once

// Puts the frame's image into the presented framebuffer: the sampler and pipeline of the user's
// filtering, the image fitted into the window with its aspect ratio kept (black bars on the other
// axis), one triangle over the viewport and no vertex buffer.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/descriptor_sets.h"
#include "zorv/user_configuration.h"

namespace Zorv {

class ShaderLibrary;
struct VI;

// The layout of the library's present pipelines: the image at binding 1, the immutable sampler
// at binding 2.
using PresentDescriptorSet = VideoInterfaceDescriptorSet;

class PresentDrawer {
public:
    struct Source {
        const brell::RenderTexture* texture = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // Where the image lands in a target of the given size.
    struct Placement {
        brell::RenderViewport viewport;
        brell::RenderRect scissor;
    };

    PresentDrawer();
    ~PresentDrawer();
    PresentDrawer(const PresentDrawer&) = delete;
    PresentDrawer& operator=(const PresentDrawer&) = delete;

    // Records the draw on an open list whose framebuffer is `targetWidth` by `targetHeight` (the
    // swap chain's size); the source texture must already be in the shader-read layout.
    void draw(brell::RenderDevice* device, brell::RenderCommandList* list, const Source& source, uint32_t targetWidth,
              uint32_t targetHeight, const ShaderLibrary& library, UserConfiguration::Filtering filtering,
              const VI& vi, bool useVIOutputSize);

    // An image of sourceWidth by sourceHeight scaled to fit and centred.
    static Placement place(float sourceWidth, float sourceHeight, float targetWidth, float targetHeight);

    // Times the descriptor set was made; it is made again only when the sampler changes.
    uint32_t descriptorSetBuilds() const { return builds_; }

private:
    std::unique_ptr<PresentDescriptorSet> descriptorSet_;
    const brell::RenderSampler* sampler_ = nullptr;
    uint32_t builds_ = 0;
};

}  // namespace Zorv
