#pragma once

// What the GPU runs: shaders, and the compute, graphics and ray-tracing pipelines built from them.

#include <string>
#include <unordered_map>
#include <vector>

#include "brell/render_interface.h"
#include "d3d12_native.h"

namespace brell {

class D3D12Device;
class D3D12PipelineLayout;

class D3D12Shader : public RenderShader {
public:
    D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                RenderShaderFormat format);

    std::vector<uint8_t> code;
    std::string entryPointName;
    D3D12Device* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;  // kept as given; DXIL is expected
};

class D3D12Pipeline : public RenderPipeline {
public:
    // What the command list binds the pipeline as.
    enum class Type : uint32_t { COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };

    D3D12Pipeline(D3D12Device* device, Type type) : device(device), type(type) {}

    D3D12Device* device;
    Type type;
};

class D3D12ComputePipeline : public D3D12Pipeline {
public:
    D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc);
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;

    ComRef<ID3D12PipelineState> d3d;  // null when creation failed
};

class D3D12GraphicsPipeline : public D3D12Pipeline {
public:
    D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc);
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;

    ComRef<ID3D12PipelineState> d3d;  // null when creation failed
    std::vector<RenderInputSlot> inputSlots;
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    uint32_t stencilReference = 0;
};

class D3D12RaytracingPipeline : public D3D12Pipeline {
public:
    D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                            const RenderPipeline* previousPipeline);
    ~D3D12RaytracingPipeline() override;
    void setName(const std::string& name) const override;
    // An unknown name gives program 0.
    RenderPipelineProgram getProgram(const std::string& name) const override;

    ComRef<ID3D12StateObject> stateObject;  // null when creation failed
    ComRef<ID3D12StateObjectProperties> stateObjectProperties;
    std::vector<const void*> programShaderIdentifiers;  // owned by the state object
    std::unordered_map<std::string, uint32_t> nameProgramMap;
    const D3D12PipelineLayout* pipelineLayout = nullptr;
};

// The inputs of an acceleration-structure build of `count` meshes or instances, laid out as an array.
D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS accelerationStructureInputs(
    D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE type, uint32_t count, bool preferFastBuild, bool preferFastTrace);

}  // namespace brell
