#pragma once

// Raster shaders of the game's draw calls: the HLSL entry texts of a shader description, the
// pipeline state a description asks for, one specialised pipeline per description, and the
// multisampling description that render targets, the shader library and every raster pipeline
// share.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/draw_call.h"

namespace Zorv {

class DxcCompiler;
class SpirvShader;

// The parsed specialisable modules, by slot: 0 vertex smooth, 1 vertex flat, 2 pixel smooth,
// 3 pixel smooth multisampled, 8 pixel flat, 9 pixel flat multisampled; 4 to 7 are unused.
using SpirvModuleSlots = std::array<SpirvShader, 10>;

class RasterShader {
public:
    struct PipelineCreation {
        brell::RenderDevice* device = nullptr;
        const brell::RenderPipelineLayout* pipelineLayout = nullptr;
        const brell::RenderShader* vertexShader = nullptr;
        const brell::RenderShader* pixelShader = nullptr;
        bool dualSourceBlend = false;
        bool culling = false;
        bool noDepthClip = false;
        bool depthTest = false;
        bool depthWrite = false;
        bool alphaAccumulate = false;
        bool highPrecisionColor = false;
        std::vector<brell::RenderSpecConstant> specConstants;
        brell::RenderMultisampling multisampling;
    };

    // Builds the pipeline of one description. When the compiler or the specialiser gives no
    // code the object holds no pipeline (`valid()` false) and must not be kept.
    RasterShader(brell::RenderDevice* device, const ShaderDescription& description,
                 const brell::RenderPipelineLayout* pipelineLayout, brell::RenderShaderFormat shaderFormat,
                 const brell::RenderMultisampling& multisampling, DxcCompiler* compiler,
                 const SpirvModuleSlots* spirvModules);
    ~RasterShader();
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    bool valid() const { return pipeline != nullptr; }

    // The vertex and pixel entry texts of a description for the DirectX Shader Compiler.
    static std::pair<std::string, std::string> generateHLSL(const ShaderDescription& description);
    // Which fixed-function state a description's draws need (shaders, layout and device unset).
    static PipelineCreation pipelineState(const ShaderDescription& description,
                                          const brell::RenderMultisampling& multisampling);
    static std::unique_ptr<brell::RenderPipeline> createPipeline(const PipelineCreation& creation);
    // The device's description of that state, with the raster vertex input; the uber shader's
    // noise passes start from it.
    static brell::RenderGraphicsPipelineDesc pipelineDesc(const PipelineCreation& creation);

    // The standard sample positions for 2, 4 or 8 samples. A device that cannot program sample
    // positions gets one sample whatever was asked, so that every target and pipeline agree.
    static brell::RenderMultisampling makeMultisampling(uint32_t sampleCount, bool sampleLocationsSupported);

    const ShaderDescription desc;
    brell::RenderDevice* const device;
    std::unique_ptr<brell::RenderPipeline> pipeline;
};

}  // namespace Zorv
