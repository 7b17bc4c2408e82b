/*
 * Holds the translation rules from the render interface's descriptions to Direct3D 12's numbers
 * and layouts, written without the API's headers. planRootSignature is the largest: it fixes the
 * order of root parameters and records where each set and root descriptor landed. The small enum
 * functions mostly keep a value whose numbering already agrees and replace one out of range by a
 * valid default. The last functions size shader records, place the groups of a shader binding
 * table one after another and add up its size.
 */
#include "d3d12_pipeline_rules.h"

namespace brell::d3d12rules {

DescriptorRangeKind descriptorRangeKind(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER: return DescriptorRangeKind::CBV;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return DescriptorRangeKind::UAV;
        case RenderDescriptorRangeType::SAMPLER: return DescriptorRangeKind::SAMPLER;
        // Every type not named above is treated as a read-only shader resource.
        default: return DescriptorRangeKind::SRV;
    }
}

namespace {

RootParameterType rootDescriptorParameterType(RenderRootDescriptorType type) {
    switch (type) {
        case RenderRootDescriptorType::SHADER_RESOURCE: return RootParameterType::SRV;
        case RenderRootDescriptorType::UNORDERED_ACCESS: return RootParameterType::UAV;
        default: return RootParameterType::CBV;
    }
}

void appendTable(RootSignaturePlan& plan, bool samplerTable, uint32_t firstRange, uint32_t rangeCount) {
    RootParameterPlan table;
    table.type = RootParameterType::DESCRIPTOR_TABLE;
    table.samplerTable = samplerTable;
    table.firstRange = firstRange;
    table.rangeCount = rangeCount;
    plan.parameters.push_back(table);
}

}  // namespace

// Parameters go in a fixed order: push constants, then for each set its view table and sampler
// table, then root descriptors. With one push-constant range, set 0 holding textures and a
// sampler, set 1 holding textures only and one root descriptor, the constants are 0, set 0 gets 1
// and 2, set 1 gets 3, the root descriptor is 4 and rootCount is 5. Push constants must stay
// first, because the layout takes range i to be root parameter i.
void planRootSignature(const RenderPipelineLayoutDesc& desc, RootSignaturePlan& plan) {
    // The caller may pass a plan used before, so every list is emptied first; clearing keeps the
    // capacity.
    plan.parameters.clear();
    plan.viewRanges.clear();
    plan.samplerRanges.clear();
    plan.staticSamplers.clear();
    plan.setViewRootIndices.clear();
    plan.setSamplerRootIndices.clear();
    plan.rootDescriptorRootIndicesAndTypes.clear();
    plan.setCount = desc.descriptorSetDescsCount;

    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        RootParameterPlan constants;
        constants.type = RootParameterType::CONSTANTS;
        constants.shaderRegister = range.binding;
        constants.space = range.set;
        constants.valueCount = pushConstantValueCount(range.size);
        plan.parameters.push_back(constants);
    }

    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; ++s) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[s];
        const uint32_t firstView = uint32_t(plan.viewRanges.size());
        const uint32_t firstSampler = uint32_t(plan.samplerRanges.size());
        uint32_t viewOffset = 0;
        uint32_t samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; ++r) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            // Immutable samplers become static samplers, one for each array element, and take no
            // room in a table: two at binding 5 of set 1 use registers 5 and 6 in space 1.
            if (range.immutableSampler != nullptr) {
                for (uint32_t j = 0; j < range.count; ++j) {
                    plan.staticSamplers.push_back({range.immutableSampler[j], range.binding + j, s});
                }
                continue;
            }
            // Only the last range of a set can be unbounded, as nothing could be placed after it
            // in its table.
            const bool boundless = set.lastRangeIsBoundless && r + 1 == set.descriptorRangesCount;
            DescriptorRangePlan planned;
            planned.kind = descriptorRangeKind(range.type);
            planned.count = boundless ? UNBOUNDED_DESCRIPTOR_COUNT : range.count;
            planned.baseRegister = range.binding;
            planned.space = s;
            // Samplers live in a separate descriptor heap, so the two tables count offsets apart:
            // ranges of 3 textures, 2 samplers and 1 texture get offsets 0, 0 and 3.
            uint32_t& offset = planned.kind == DescriptorRangeKind::SAMPLER ? samplerOffset : viewOffset;
            planned.offset = offset;
            offset += range.count;
            (planned.kind == DescriptorRangeKind::SAMPLER ? plan.samplerRanges : plan.viewRanges).push_back(planned);
        }
        // The index is recorded even when the set has no view ranges and no table is added. It
        // then names whatever parameter comes next, so an index alone does not show that the table
        // exists; the sampler index below works the same way.
        plan.setViewRootIndices.push_back(uint32_t(plan.parameters.size()));
        if (plan.viewRanges.size() > firstView) {
            appendTable(plan, false, firstView, uint32_t(plan.viewRanges.size()) - firstView);
        }
        plan.setSamplerRootIndices.push_back(uint32_t(plan.parameters.size()));
        if (plan.samplerRanges.size() > firstSampler) {
            appendTable(plan, true, firstSampler, uint32_t(plan.samplerRanges.size()) - firstSampler);
        }
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; ++i) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
        plan.rootDescriptorRootIndicesAndTypes.emplace_back(uint32_t(plan.parameters.size()), root.type);
        RootParameterPlan parameter;
        parameter.type = rootDescriptorParameterType(root.type);
        parameter.shaderRegister = root.shaderRegister;
        parameter.space = root.registerSpace;
        plan.parameters.push_back(parameter);
    }

    plan.rootCount = uint32_t(plan.parameters.size());
    plan.flags = (desc.isLocal ? ROOT_SIGNATURE_FLAG_LOCAL : 0u) |
                 (desc.allowInputLayout ? ROOT_SIGNATURE_FLAG_ALLOW_INPUT_LAYOUT : 0u);
}

// Values 1 to 8 match Direct3D 12's numbering; anything else becomes 1, never.
uint32_t comparisonFunction(RenderComparisonFunction function) {
    const auto value = uint32_t(function);
    return value >= 1 && value <= 8 ? value : 1;
}

namespace {

uint32_t addressMode(RenderTextureAddressMode mode) {
    const auto value = uint32_t(mode);
    return value >= 1 && value <= 5 ? value : 1;
}

}  // namespace

// Builds the filter from Direct3D 12's bits: linear minification and magnification with point mips
// give 0x10 | 0x4 = 0x14, and comparison makes that 0x94. Anisotropic filtering replaces the three
// filter choices, giving 0x55, or 0xD5 with comparison.
SamplerState samplerState(const RenderSamplerDesc& desc) {
    constexpr uint32_t anisotropic = 0x55;
    constexpr uint32_t comparison = 0x80;
    SamplerState state;
    if (desc.anisotropyEnabled) {
        state.filter = anisotropic;
    } else {
        state.filter = (desc.minFilter == RenderFilter::LINEAR ? 0x10u : 0u) |
                       (desc.magFilter == RenderFilter::LINEAR ? 0x4u : 0u) |
                       (desc.mipmapMode == RenderMipmapMode::LINEAR ? 0x1u : 0u);
    }
    if (desc.comparisonEnabled) state.filter |= comparison;
    state.addressU = addressMode(desc.addressU);
    state.addressV = addressMode(desc.addressV);
    state.addressW = addressMode(desc.addressW);
    state.mipLODBias = desc.mipLODBias;
    state.maxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    state.comparisonFunc = desc.comparisonEnabled ? comparisonFunction(desc.comparisonFunc) : 1;
    // The comparisons convert to 0 or 1: opaque black gives 0, 0, 0, 1, opaque white four ones,
    // and other colours four zeros.
    const float alpha = desc.borderColor == RenderBorderColor::OPAQUE_BLACK || desc.borderColor == RenderBorderColor::OPAQUE_WHITE;
    const float white = desc.borderColor == RenderBorderColor::OPAQUE_WHITE;
    state.borderColor[0] = white;
    state.borderColor[1] = white;
    state.borderColor[2] = white;
    state.borderColor[3] = alpha;
    state.minLOD = desc.minLOD;
    state.maxLOD = desc.maxLOD;
    return state;
}

uint32_t staticBorderColor(RenderBorderColor color) {
    switch (color) {
        case RenderBorderColor::OPAQUE_BLACK: return 1;
        case RenderBorderColor::OPAQUE_WHITE: return 2;
        default: return 0;
    }
}

// These are the API's stage numbers, in which 2 and 3 belong to the hull and domain stages; any
// other visibility means all stages.
uint32_t shaderVisibility(RenderShaderVisibility visibility) {
    switch (visibility) {
        case RenderShaderVisibility::VERTEX: return 1;
        case RenderShaderVisibility::GEOMETRY: return 4;
        case RenderShaderVisibility::PIXEL: return 5;
        default: return 0;
    }
}

TopologyState topologyState(RenderPrimitiveTopology topology) {
    constexpr uint32_t point = 1, line = 2, triangle = 3;
    const auto stored = uint32_t(topology);
    switch (topology) {
        case RenderPrimitiveTopology::POINT_LIST: return {point, 0, stored};
        case RenderPrimitiveTopology::LINE_LIST: return {line, 0, stored};
        case RenderPrimitiveTopology::LINE_STRIP: return {line, STRIP_CUT_0xFFFF, stored};
        case RenderPrimitiveTopology::TRIANGLE_LIST: return {triangle, 0, stored};
        case RenderPrimitiveTopology::TRIANGLE_STRIP: return {triangle, STRIP_CUT_0xFFFF, stored};
        // A fan keeps the triangle type but gets 0 instead of its own stored value, unlike the
        // other named topologies.
        case RenderPrimitiveTopology::TRIANGLE_FAN: return {triangle, 0, 0};
        default: return {};
    }
}

// An unknown mode gives no value instead of a default, which leaves the decision to the caller.
std::optional<uint32_t> cullMode(RenderCullMode mode) {
    const auto value = uint32_t(mode);
    if (value >= 1 && value <= 3) return value;
    return std::nullopt;
}

uint32_t blendFactor(RenderBlend blend) {
    const auto value = uint32_t(blend);
    if (value >= 1 && value <= 11) return value;
    // Direct3D 12 numbers the blend-factor and dual-source factors two places later.
    if (value >= 12 && value <= 17) return value + 2;
    return 1;
}

uint32_t blendOperation(RenderBlendOperation operation) {
    const auto value = uint32_t(operation);
    return value >= 1 && value <= 5 ? value : 1;
}

// Direct3D 12 counts logic operations from 0, one below this enum: 2 becomes 1 and 16 becomes 15.
// Value 1 and anything out of range give 0, clear.
uint32_t logicOperation(RenderLogicOperation operation) {
    const auto value = uint32_t(operation);
    return value >= 2 && value <= 16 ? value - 1 : 0;
}

uint32_t stencilOperation(RenderStencilOp operation) {
    const auto value = uint32_t(operation);
    return value >= 1 && value <= 8 ? value : 1;
}

// A depth view needs a typed format, so the typeless 32-bit depth with stencil format is replaced
// by its depth-stencil form; other formats pass unchanged.
uint32_t depthStencilViewFormat(uint32_t dxgiFormat) {
    constexpr uint32_t r32g8x24Typeless = 19;
    constexpr uint32_t d32FloatS8x24Uint = 20;
    return dxgiFormat == r32g8x24Typeless ? d32FloatS8x24Uint : dxgiFormat;
}

// The first slot with a matching index decides. A per-vertex slot and a missing one both give the
// default step.
InputStep inputStep(const RenderInputSlot* slots, uint32_t slotCount, uint32_t slotIndex) {
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (slots[i].index != slotIndex) continue;
        if (slots[i].classification == RenderInputSlotClassification::PER_INSTANCE_DATA) return {1, 1};
        break;
    }
    return {};
}

// A record holds the shader identifier and eight bytes per root parameter, the size of a GPU
// address or table handle. With the API's 32-byte identifier, four parameters fill 64 bytes and
// five need 72, rounded to 128. A stride in multiples of 64 also keeps every group start on the
// 64-byte boundary that shader tables require.
uint32_t shaderRecordStride(uint32_t rootCount) {
    return uint32_t(alignUp(SHADER_IDENTIFIER_SIZE + 8ull * rootCount, 64));
}

// Groups are packed in the order below. At stride 64, one ray generation, two miss, no hit and one
// callable program get offsets 0, 64, none and 192.
RenderShaderBindingGroupsInfo shaderBindingGroupsLayout(const RenderShaderBindingGroups& groups, uint32_t stride) {
    RenderShaderBindingGroupsInfo layout;
    uint64_t offset = 0;
    const auto place = [&](const RenderShaderBindingGroup& group, RenderShaderBindingGroupInfo& info) {
        info = {};
        // An empty group keeps the default info and does not move the offset.
        if (group.programsCount == 0) return;
        info.offset = offset;
        info.size = uint64_t(group.programsCount) * stride;
        info.stride = stride;
        offset += info.size;
    };
    place(groups.rayGen, layout.rayGen);
    place(groups.miss, layout.miss);
    place(groups.hitGroup, layout.hitGroup);
    place(groups.callable, layout.callable);
    return layout;
}

uint64_t shaderBindingTableSize(const RenderShaderBindingGroupsInfo& layout) {
    const uint64_t records = layout.rayGen.size + layout.miss.size + layout.hitGroup.size + layout.callable.size;
    return alignUp(records, RAYTRACING_SIZE_ALIGNMENT);
}

}  // namespace brell::d3d12rules
