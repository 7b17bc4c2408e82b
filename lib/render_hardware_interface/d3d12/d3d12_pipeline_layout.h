#pragma once

// Pipeline layouts: a root signature and where in it each push-constant range, descriptor set and root
// descriptor went, which the command list binds through.

#include <utility>
#include <vector>

#include "brell/render_interface.h"
#include "d3d12_native.h"
#include "d3d12_pipeline_rules.h"

namespace brell {

class D3D12Device;

class D3D12PipelineLayout : public RenderPipelineLayout {
public:
    D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc);

    ComRef<ID3D12RootSignature> rootSignature;  // null when serialisation or creation failed
    D3D12Device* device = nullptr;
    std::vector<RenderPushConstantRange> pushConstantRanges;  // range i is root parameter i
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndicesAndTypes;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;
};

// The serialised root signature of a layout, with `plan` telling where everything went; null after the
// serialiser's error text was printed. Immutable samplers must be D3D12Sampler objects.
ComRef<ID3DBlob> serializeRootSignature(const RenderPipelineLayoutDesc& desc, rules::RootSignaturePlan& plan);

}  // namespace brell
