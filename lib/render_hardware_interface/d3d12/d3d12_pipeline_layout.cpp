/*
 * Turns a pipeline layout description into a Direct3D 12 root signature. The D3D12PipelineLayout
 * constructor calls serializeRootSignature, which has planRootSignature decide the order of root
 * parameters, translates that plan into API structures and serialises them to a blob; the
 * constructor then creates the root signature from the blob and keeps the plan's indices. The
 * translation works in a per-thread scratch whose contents the next layout built on that thread
 * overwrites, so whatever must last is copied out.
 */
#include "d3d12_pipeline_layout.h"

#include <cstdio>

#include "d3d12_descriptors.h"
#include "d3d12_device.h"

namespace brell {

// Plan values are cast straight to the API's enums and flags below, so their numbers must agree; a
// mismatch stops the build here.
static_assert(uint32_t(rules::RootParameterType::CONSTANTS) == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
static_assert(uint32_t(rules::RootParameterType::UAV) == D3D12_ROOT_PARAMETER_TYPE_UAV);
static_assert(uint32_t(rules::DescriptorRangeKind::CBV) == D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
static_assert(uint32_t(rules::DescriptorRangeKind::SAMPLER) == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
static_assert(rules::ROOT_SIGNATURE_FLAG_LOCAL == D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE);
static_assert(rules::ROOT_SIGNATURE_FLAG_ALLOW_INPUT_LAYOUT ==
              D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
static_assert(rules::UNBOUNDED_DESCRIPTOR_COUNT == UINT_MAX);

namespace {

// The API's form of a plan, kept per thread so that building layouts allocates only to grow.
struct RootSignatureScratch {
    rules::RootSignaturePlan plan;
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
    std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
};

// Root tables point into these vectors, so the range vectors must not be resized between filling
// the parameters and the serialise call.
thread_local RootSignatureScratch scratch;

void toRanges(const std::vector<rules::DescriptorRangePlan>& planned, std::vector<D3D12_DESCRIPTOR_RANGE>& ranges) {
    // Sized in full before any table points into it.
    ranges.resize(planned.size());
    for (size_t i = 0; i < planned.size(); ++i) {
        ranges[i].RangeType = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(planned[i].kind);
        ranges[i].NumDescriptors = planned[i].count;
        ranges[i].BaseShaderRegister = planned[i].baseRegister;
        ranges[i].RegisterSpace = planned[i].space;
        ranges[i].OffsetInDescriptorsFromTableStart = planned[i].offset;
    }
}

// A static sampler is baked into the root signature, so the sampler object's settings are copied
// here and only register and space come from the plan. The border colour must be one of the API's
// fixed choices, hence the lookup in place of the sampler's four floats.
D3D12_STATIC_SAMPLER_DESC toStaticSampler(const rules::StaticSamplerPlan& planned) {
    const auto* sampler = static_cast<const D3D12Sampler*>(planned.sampler);
    const D3D12_SAMPLER_DESC& from = sampler->samplerDesc;
    D3D12_STATIC_SAMPLER_DESC desc{};
    desc.Filter = from.Filter;
    desc.AddressU = from.AddressU;
    desc.AddressV = from.AddressV;
    desc.AddressW = from.AddressW;
    desc.MipLODBias = from.MipLODBias;
    desc.MaxAnisotropy = from.MaxAnisotropy;
    desc.ComparisonFunc = from.ComparisonFunc;
    desc.BorderColor = static_cast<D3D12_STATIC_BORDER_COLOR>(rules::staticBorderColor(sampler->borderColor));
    desc.MinLOD = from.MinLOD;
    desc.MaxLOD = from.MaxLOD;
    desc.ShaderRegister = planned.shaderRegister;
    desc.RegisterSpace = planned.space;
    desc.ShaderVisibility = static_cast<D3D12_SHADER_VISIBILITY>(rules::shaderVisibility(sampler->shaderVisibility));
    return desc;
}

}  // namespace

// `plan` may be the scratch's own plan, as it is when the constructor calls this; the function
// touches only the other scratch members itself. The returned blob owns its bytes and does not
// depend on the scratch.
ComRef<ID3DBlob> serializeRootSignature(const RenderPipelineLayoutDesc& desc, rules::RootSignaturePlan& plan) {
    rules::planRootSignature(desc, plan);
    // Both range lists are converted before the parameter loop, which stores pointers into them.
    toRanges(plan.viewRanges, scratch.viewRanges);
    toRanges(plan.samplerRanges, scratch.samplerRanges);

    scratch.parameters.clear();
    for (const rules::RootParameterPlan& planned : plan.parameters) {
        D3D12_ROOT_PARAMETER parameter{};
        parameter.ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(planned.type);
        // The plan records no shader stage for a parameter, so each one is visible to all stages.
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        switch (planned.type) {
            case rules::RootParameterType::DESCRIPTOR_TABLE: {
                auto& ranges = planned.samplerTable ? scratch.samplerRanges : scratch.viewRanges;
                parameter.DescriptorTable.NumDescriptorRanges = planned.rangeCount;
                // firstRange indexes the list shared by all sets: if set 0 planned two view
                // ranges, the view table of set 1 starts at element 2.
                parameter.DescriptorTable.pDescriptorRanges = ranges.data() + planned.firstRange;
                break;
            }
            case rules::RootParameterType::CONSTANTS:
                parameter.Constants.ShaderRegister = planned.shaderRegister;
                parameter.Constants.RegisterSpace = planned.space;
                parameter.Constants.Num32BitValues = planned.valueCount;
                break;
            // Root CBVs, SRVs and UAVs all use the Descriptor member of the parameter's union.
            default:
                parameter.Descriptor.ShaderRegister = planned.shaderRegister;
                parameter.Descriptor.RegisterSpace = planned.space;
                break;
        }
        scratch.parameters.push_back(parameter);
    }
    scratch.staticSamplers.clear();
    for (const rules::StaticSamplerPlan& planned : plan.staticSamplers) {
        scratch.staticSamplers.push_back(toStaticSampler(planned));
    }

    D3D12_ROOT_SIGNATURE_DESC rootDesc{};
    rootDesc.NumParameters = UINT(scratch.parameters.size());
    rootDesc.pParameters = scratch.parameters.empty() ? nullptr : scratch.parameters.data();
    rootDesc.NumStaticSamplers = UINT(scratch.staticSamplers.size());
    rootDesc.pStaticSamplers = scratch.staticSamplers.empty() ? nullptr : scratch.staticSamplers.data();
    rootDesc.Flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(plan.flags);

    ComRef<ID3DBlob> blob;
    ComRef<ID3DBlob> errors;
    // The serialiser is reached through a function pointer that can be null; E_NOTIMPL then takes
    // the ordinary failure path, with no error blob to print.
    const auto serialize = d3d12SerializeRootSignature();
    const HRESULT result =
        serialize != nullptr
            ? serialize(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, reinterpret_cast<ID3DBlob**>(blob.out()),
                        reinterpret_cast<ID3DBlob**>(errors.out()))
            : E_NOTIMPL;
    if (FAILED(result)) {
        if (errors) {
            // The precision limits the print to the blob's size, so it does not rely on a
            // terminator.
            std::fprintf(stderr, "%.*s\n", int(errors->GetBufferSize()),
                         static_cast<const char*>(errors->GetBufferPointer()));
        } else {
            printCallFailure("D3D12SerializeRootSignature", result);
        }
        return {};
    }
    return blob;
}

D3D12PipelineLayout::D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc) : device(device) {
    rules::RootSignaturePlan& plan = scratch.plan;
    const ComRef<ID3DBlob> blob = serializeRootSignature(desc, plan);
    // The layout's bookkeeping is filled in before the blob is tested, so a failed layout still
    // has its counts and indices; a null rootSignature is the sign of failure. The plan's vectors
    // are copied rather than moved, which leaves the scratch its capacity for the next layout.
    pushConstantRanges.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
    setViewRootIndices = plan.setViewRootIndices;
    setSamplerRootIndices = plan.setSamplerRootIndices;
    rootDescriptorRootIndicesAndTypes = plan.rootDescriptorRootIndicesAndTypes;
    setCount = plan.setCount;
    rootCount = plan.rootCount;
    if (!blob) return;
    const HRESULT result = device->d3d->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                            IID_ID3D12RootSignature, rootSignature.out());
    if (FAILED(result)) {
        printCallFailure("CreateRootSignature", result);
        rootSignature.reset();
    }
}

}  // namespace brell
