#pragma once

// The renderer's fixed pipelines (copies, resolves, framebuffer passes, post effects, video
// output) and the samplers its descriptor sets share. The pipelines come with their embedded
// shaders; until then the library carries the two colour switches and the multisampling
// description its sample-count-dependent pipelines are made for.

#include "brell/render_interface.h"

namespace Zorv {

class ShaderLibrary {
public:
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
        : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The pipelines that do not depend on the sample count.
    void setupCommonShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device);
    // Makes again the pipelines that depend on the sample count and positions.
    void setupMultisamplingShaders(brell::RenderInterface* renderInterface, brell::RenderDevice* device,
                                   const brell::RenderMultisampling& multisampling);

    // Colour targets use R16G16B16A16_UNORM instead of R8G8B8A8_UNORM.
    const bool usesHDR;
    // Targets resolve with the device's resolve command instead of a resolve pass.
    const bool usesHardwareResolve;
    brell::RenderMultisampling multisampling;
};

}  // namespace Zorv
