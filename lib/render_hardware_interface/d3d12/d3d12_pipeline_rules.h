#pragma once

// The Direct3D 12 back end's pipeline choices on plain numbers: where each part of a pipeline layout goes
// in the root signature, sampler state, the mappings of pipeline state, and the layout of ray-tracing
// shader tables. Values are Direct3D 12's own; the Windows sources check them against the headers.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "brell/render_interface.h"

namespace brell::d3d12rules {

// D3D12_ROOT_PARAMETER_TYPE.
enum class RootParameterType : uint32_t { DESCRIPTOR_TABLE = 0, CONSTANTS = 1, CBV = 2, SRV = 3, UAV = 4 };
// D3D12_DESCRIPTOR_RANGE_TYPE.
enum class DescriptorRangeKind : uint32_t { SRV = 0, UAV = 1, CBV = 2, SAMPLER = 3 };

// D3D12_ROOT_SIGNATURE_FLAGS.
inline constexpr uint32_t ROOT_SIGNATURE_FLAG_ALLOW_INPUT_LAYOUT = 0x1;
inline constexpr uint32_t ROOT_SIGNATURE_FLAG_LOCAL = 0x80;
inline constexpr uint32_t UNBOUNDED_DESCRIPTOR_COUNT = 0xFFFFFFFFu;

struct DescriptorRangePlan {
    DescriptorRangeKind kind = DescriptorRangeKind::SRV;
    uint32_t count = 0;
    uint32_t baseRegister = 0;
    uint32_t space = 0;
    uint32_t offset = 0;  // from the start of its table
};

struct RootParameterPlan {
    RootParameterType type = RootParameterType::DESCRIPTOR_TABLE;
    uint32_t shaderRegister = 0;  // constants and root descriptors
    uint32_t space = 0;
    uint32_t valueCount = 0;  // 32-bit values of constants
    // Descriptor tables: a run of the view ranges or of the sampler ranges.
    bool samplerTable = false;
    uint32_t firstRange = 0;
    uint32_t rangeCount = 0;
};

struct StaticSamplerPlan {
    const RenderSampler* sampler = nullptr;
    uint32_t shaderRegister = 0;
    uint32_t space = 0;
};

// Where everything of a pipeline layout went; reused from build to build, so that it allocates only to grow.
struct RootSignaturePlan {
    std::vector<RootParameterPlan> parameters;
    std::vector<DescriptorRangePlan> viewRanges;
    std::vector<DescriptorRangePlan> samplerRanges;
    std::vector<StaticSamplerPlan> staticSamplers;
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndicesAndTypes;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;
    uint32_t flags = 0;
};

// Every shader register is the binding of the description and every register space the set's index.
void planRootSignature(const RenderPipelineLayoutDesc& desc, RootSignaturePlan& plan);
DescriptorRangeKind descriptorRangeKind(RenderDescriptorRangeType type);
inline uint32_t pushConstantValueCount(uint32_t bytes) { return (bytes + 3) / 4; }

// The fields of D3D12_SAMPLER_DESC, in its order.
struct SamplerState {
    uint32_t filter = 0;
    uint32_t addressU = 1;
    uint32_t addressV = 1;
    uint32_t addressW = 1;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    uint32_t comparisonFunc = 1;
    float borderColor[4] = {};
    float minLOD = 0.0f;
    float maxLOD = 0.0f;
};
SamplerState samplerState(const RenderSamplerDesc& desc);
uint32_t comparisonFunction(RenderComparisonFunction function);  // D3D12_COMPARISON_FUNC
uint32_t staticBorderColor(RenderBorderColor color);             // D3D12_STATIC_BORDER_COLOR
uint32_t shaderVisibility(RenderShaderVisibility visibility);    // D3D12_SHADER_VISIBILITY

// D3D12_PRIMITIVE_TOPOLOGY_TYPE, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE and the D3D_PRIMITIVE_TOPOLOGY the
// command list sets (0, undefined, for fans, which Direct3D 12 does not have).
struct TopologyState {
    uint32_t topologyType = 0;
    uint32_t stripCut = 0;
    uint32_t topology = 0;
};
inline constexpr uint32_t STRIP_CUT_0xFFFF = 1;
TopologyState topologyState(RenderPrimitiveTopology topology);

std::optional<uint32_t> cullMode(RenderCullMode mode);  // D3D12_CULL_MODE; none for a value outside the three
uint32_t blendFactor(RenderBlend blend);                // D3D12_BLEND
uint32_t blendOperation(RenderBlendOperation operation);
uint32_t logicOperation(RenderLogicOperation operation);
uint32_t stencilOperation(RenderStencilOp operation);
// Each target blends by its own state once there is more than one, as on Vulkan.
inline bool independentBlend(uint32_t renderTargetCount) { return renderTargetCount > 1; }
// DXGI: a typeless depth-stencil format is written through its depth form.
uint32_t depthStencilViewFormat(uint32_t dxgiFormat);

// D3D12_INPUT_CLASSIFICATION and step rate of an element, from the first slot of its index.
struct InputStep {
    uint32_t classification = 0;
    uint32_t stepRate = 0;
};
InputStep inputStep(const RenderInputSlot* slots, uint32_t slotCount, uint32_t slotIndex);

// Ray tracing.
inline constexpr uint32_t SHADER_IDENTIFIER_SIZE = 32;
inline constexpr uint64_t RAYTRACING_SIZE_ALIGNMENT = 256;
inline constexpr uint32_t INSTANCE_RECORD_SIZE = 64;

inline uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
// A record: the shader identifier and one 8-byte local root argument per root parameter.
uint32_t shaderRecordStride(uint32_t rootCount);
// Groups laid one after another in the order ray generation, miss, hit group, callable.
RenderShaderBindingGroupsInfo shaderBindingGroupsLayout(const RenderShaderBindingGroups& groups, uint32_t stride);
uint64_t shaderBindingTableSize(const RenderShaderBindingGroupsInfo& layout);
// The name a library symbol is exported and looked up under.
inline const char* programName(const RenderRaytracingPipelineLibrarySymbol& symbol) {
    return symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
}
// An instance record's 32-bit words that pack 24 bits with 8 above them.
inline uint32_t packInstanceWord(uint32_t low24, uint32_t high8) { return (low24 & 0xFFFFFFu) | (high8 << 24); }

}  // namespace brell::d3d12rules
