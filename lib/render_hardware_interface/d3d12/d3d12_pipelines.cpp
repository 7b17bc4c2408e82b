/*
 * Turns the renderer's plain descriptions of shaders, samplers and pipelines into Direct3D 12
 * objects. Shaders and samplers only store data here, while the compute and graphics constructors
 * fill a state description on the stack and make a pipeline state from it. The number mappings
 * come from the rules functions, whose results are cast to Direct3D's enums, which the assertions
 * below spot-check. A failed creation is printed and leaves a null pipeline state instead of
 * throwing, so whoever binds a pipeline has to allow for null. The descriptions borrow pointers to
 * bytecode, root signature and semantic names, which must stay alive until the constructor
 * returns.
 */
#include "d3d12_pipelines.h"

#include <cstring>

#include "d3d12_descriptors.h"
#include "d3d12_device.h"
#include "d3d12_pipeline_layout.h"
#include "d3d12_resources.h"

namespace brell {

static_assert(sizeof(rules::SamplerState) == sizeof(D3D12_SAMPLER_DESC));
static_assert(rules::STRIP_CUT_0xFFFF == D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
// The rules functions return bare numbers that are cast to these enums further down. Checking a
// value late in an enum catches a shift in the numbering before it.
static_assert(D3D12_BLEND_INV_SRC1_ALPHA == 19 && D3D12_LOGIC_OP_OR_INVERTED == 15);
static_assert(D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE == 2 && D3D12_SHADER_VISIBILITY_PIXEL == 5);

// The bytecode is copied, so the caller may free its buffer afterwards. A null entry point becomes
// an empty string, because building a std::string from a null pointer is undefined.
D3D12Shader::D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                         RenderShaderFormat format)
    : code(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
      entryPointName(entryPointName != nullptr ? entryPointName : ""),
      device(device),
      format(format) {}

// D3D12_SAMPLER_DESC has no room for the border color as an enum or for the shader visibility, yet
// a static sampler is described by both, so they are kept beside it.
D3D12Sampler::D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc)
    : device(device), borderColor(desc.borderColor), shaderVisibility(desc.shaderVisibility) {
    const rules::SamplerState state = rules::samplerState(desc);
    samplerDesc.Filter = static_cast<D3D12_FILTER>(state.filter);
    samplerDesc.AddressU = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(state.addressU);
    samplerDesc.AddressV = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(state.addressV);
    samplerDesc.AddressW = static_cast<D3D12_TEXTURE_ADDRESS_MODE>(state.addressW);
    samplerDesc.MipLODBias = state.mipLODBias;
    samplerDesc.MaxAnisotropy = state.maxAnisotropy;
    samplerDesc.ComparisonFunc = static_cast<D3D12_COMPARISON_FUNC>(state.comparisonFunc);
    std::memcpy(samplerDesc.BorderColor, state.borderColor, sizeof(state.borderColor));
    samplerDesc.MinLOD = state.minLOD;
    samplerDesc.MaxLOD = state.maxLOD;
}

namespace {

// Points into the shader's own vector without copying. A null shader gives a null pointer with
// length 0, which Direct3D 12 reads as a stage that is not used.
D3D12_SHADER_BYTECODE bytecode(const RenderShader* shader) {
    if (shader == nullptr) return {};
    const auto* d3d12Shader = static_cast<const D3D12Shader*>(shader);
    return {d3d12Shader->code.data(), d3d12Shader->code.size()};
}

// The pointer is borrowed and no reference is added, so the layout must outlive the creation call.
ID3D12RootSignature* rootSignatureOf(const RenderPipelineLayout* layout) {
    return layout != nullptr ? static_cast<const D3D12PipelineLayout*>(layout)->rootSignature.get() : nullptr;
}

// The null check lets setName be called on a pipeline whose creation failed. The temporary wide
// string lives until SetName returns.
void nameObject(ID3D12Object* object, const std::string& name) {
    if (object != nullptr) object->SetName(toWide(name).c_str());
}

D3D12_DEPTH_STENCILOP_DESC stencilFace(const RenderStencilDesc& face) {
    D3D12_DEPTH_STENCILOP_DESC desc{};
    desc.StencilFailOp = static_cast<D3D12_STENCIL_OP>(rules::stencilOperation(face.failOp));
    desc.StencilDepthFailOp = static_cast<D3D12_STENCIL_OP>(rules::stencilOperation(face.depthFailOp));
    desc.StencilPassOp = static_cast<D3D12_STENCIL_OP>(rules::stencilOperation(face.passOp));
    desc.StencilFunc = static_cast<D3D12_COMPARISON_FUNC>(rules::comparisonFunction(face.compareFunction));
    return desc;
}

// Keeps its capacity between pipelines, so that building many of them allocates only to grow.
// Being per thread, it needs no lock when pipelines are built in parallel. Its contents matter
// only until the creation call returns.
thread_local std::vector<D3D12_INPUT_ELEMENT_DESC> inputElementScratch;

}  // namespace

D3D12ComputePipeline::D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc)
    : D3D12Pipeline(device, Type::COMPUTE) {
    // Zeroing also sets the fields not named below: no cached blob, no flags and the default node
    // mask.
    D3D12_COMPUTE_PIPELINE_STATE_DESC stateDesc{};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    stateDesc.CS = bytecode(desc.computeShader);
    const HRESULT result = device->d3d->CreateComputePipelineState(&stateDesc, IID_ID3D12PipelineState, d3d.out());
    if (FAILED(result)) {
        printCallFailure("CreateComputePipelineState", result);
        // Callers recognise a failed creation by this null pointer.
        d3d.reset();
    }
}

void D3D12ComputePipeline::setName(const std::string& name) const { nameObject(d3d.get(), name); }
RenderPipelineProgram D3D12ComputePipeline::getProgram(const std::string&) const { return {}; }

// The slots are copied, so the caller's array need not outlive the constructor. Slots, topology
// and stencil reference are kept because the pipeline state does not hold them: they are set on
// the command list.
D3D12GraphicsPipeline::D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc)
    : D3D12Pipeline(device, Type::GRAPHICS),
      inputSlots(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount),
      stencilReference(desc.stencilReference) {
    // Direct3D 12 splits the topology in two. The pipeline state gets only its class, such as
    // triangle, while the exact one, such as triangle strip, is kept for the command list.
    const rules::TopologyState topologyState = rules::topologyState(desc.primitiveTopology);
    topology = static_cast<D3D_PRIMITIVE_TOPOLOGY>(topologyState.topology);
    const std::optional<uint32_t> cullMode = rules::cullMode(desc.cullMode);
    if (!cullMode) return;  // a caller error: no state to make

    D3D12_GRAPHICS_PIPELINE_STATE_DESC stateDesc{};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    stateDesc.VS = bytecode(desc.vertexShader);
    stateDesc.PS = bytecode(desc.pixelShader);
    stateDesc.GS = bytecode(desc.geometryShader);
    // The zeroed description would mask out every sample and draw nothing, so all bits must be
    // set.
    stateDesc.SampleMask = 0xFFFFFFFFu;
    stateDesc.SampleDesc = {desc.multisampling.sampleCount, 0};
    stateDesc.PrimitiveTopologyType = static_cast<D3D12_PRIMITIVE_TOPOLOGY_TYPE>(topologyState.topologyType);
    stateDesc.IBStripCutValue = static_cast<D3D12_INDEX_BUFFER_STRIP_CUT_VALUE>(topologyState.stripCut);

    D3D12_RASTERIZER_DESC& raster = stateDesc.RasterizerState;
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    raster.CullMode = static_cast<D3D12_CULL_MODE>(*cullMode);
    raster.FrontCounterClockwise = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE;
    raster.DepthBias = desc.depthBias;
    raster.DepthBiasClamp = desc.depthBiasClamp;
    raster.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
    raster.DepthClipEnable = desc.depthClipEnabled;

    D3D12_DEPTH_STENCIL_DESC& depth = stateDesc.DepthStencilState;
    depth.DepthEnable = desc.depthEnabled;
    depth.DepthWriteMask = desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = static_cast<D3D12_COMPARISON_FUNC>(rules::comparisonFunction(desc.depthFunction));
    depth.StencilEnable = desc.stencilEnabled;
    // The description's masks are narrowed to the 8 bits of a stencil value: 0x1FF becomes 0xFF.
    depth.StencilReadMask = UINT8(desc.stencilReadMask & 0xFF);
    depth.StencilWriteMask = UINT8(desc.stencilWriteMask & 0xFF);
    depth.FrontFace = stencilFace(desc.stencilFrontFace);
    depth.BackFace = stencilFace(desc.stencilBackFace);

    D3D12_BLEND_DESC& blend = stateDesc.BlendState;
    blend.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    // When this is false Direct3D 12 reads only RenderTarget[0] for all targets, which is enough
    // for a single one.
    blend.IndependentBlendEnable = rules::independentBlend(desc.renderTargetCount);
    stateDesc.NumRenderTargets = desc.renderTargetCount;
    // The second bound keeps the index inside the fixed-size format and blend arrays.
    for (uint32_t i = 0; i < desc.renderTargetCount && i < RenderGraphicsPipelineDesc::MaxRenderTargets; ++i) {
        stateDesc.RTVFormats[i] = toDxgiFormat(desc.renderTargetFormat[i]);
        const RenderBlendDesc& from = desc.renderTargetBlend[i];
        D3D12_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[i];
        target.BlendEnable = from.blendEnabled;
        target.LogicOpEnable = desc.logicOpEnabled;
        target.LogicOp = static_cast<D3D12_LOGIC_OP>(rules::logicOperation(desc.logicOp));
        target.SrcBlend = static_cast<D3D12_BLEND>(rules::blendFactor(from.srcBlend));
        target.DestBlend = static_cast<D3D12_BLEND>(rules::blendFactor(from.dstBlend));
        target.BlendOp = static_cast<D3D12_BLEND_OP>(rules::blendOperation(from.blendOp));
        target.SrcBlendAlpha = static_cast<D3D12_BLEND>(rules::blendFactor(from.srcBlendAlpha));
        target.DestBlendAlpha = static_cast<D3D12_BLEND>(rules::blendFactor(from.dstBlendAlpha));
        target.BlendOpAlpha = static_cast<D3D12_BLEND_OP>(rules::blendOperation(from.blendOpAlpha));
        target.RenderTargetWriteMask = from.renderTargetWriteMask;
    }
    // A depth-stencil view cannot have a typeless format, and the pipeline must name the same
    // format as the view, so framebuffers use the same mapping.
    stateDesc.DSVFormat =
        static_cast<DXGI_FORMAT>(rules::depthStencilViewFormat(uint32_t(toDxgiFormat(desc.depthTargetFormat))));

    std::vector<D3D12_INPUT_ELEMENT_DESC>& elements = inputElementScratch;
    elements.clear();
    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement& from = desc.inputElements[i];
        // Direct3D 12 wants the step rate on each element, whereas the renderer gives it per slot,
        // so it is looked up through the element's slot index.
        const rules::InputStep step = rules::inputStep(desc.inputSlots, desc.inputSlotsCount, from.slotIndex);
        D3D12_INPUT_ELEMENT_DESC element{};
        element.SemanticName = from.semanticName;
        element.SemanticIndex = from.semanticIndex;
        element.Format = toDxgiFormat(from.format);
        element.InputSlot = from.slotIndex;
        element.AlignedByteOffset = from.alignedByteOffset;
        element.InputSlotClass = static_cast<D3D12_INPUT_CLASSIFICATION>(step.classification);
        element.InstanceDataStepRate = step.stepRate;
        elements.push_back(element);
    }
    // Taken only after the loop, since push_back may move the array. A pipeline without vertex
    // input passes null and 0.
    stateDesc.InputLayout = {elements.empty() ? nullptr : elements.data(), UINT(elements.size())};

    const HRESULT result = device->d3d->CreateGraphicsPipelineState(&stateDesc, IID_ID3D12PipelineState, d3d.out());
    if (FAILED(result)) {
        printCallFailure("CreateGraphicsPipelineState", result);
        d3d.reset();
    }
}

void D3D12GraphicsPipeline::setName(const std::string& name) const { nameObject(d3d.get(), name); }
RenderPipelineProgram D3D12GraphicsPipeline::getProgram(const std::string&) const { return {}; }

}  // namespace brell
