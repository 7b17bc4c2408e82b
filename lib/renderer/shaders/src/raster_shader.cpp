/*
 * Turns a shader description into a graphics pipeline made for exactly that description. On the
 * SPIR-V path the constructor picks a vertex and a pixel module, bakes the description's five
 * words into them as specialisation constants, derives the fixed-function state from the same
 * words and creates the pipeline. The state is built in two steps, first a small creation record
 * and then the full device description, so that other code can fill in the record itself and share
 * the second step. A constructor that cannot finish returns early and leaves the pipeline unset,
 * so validity must be checked before use.
 */
#include "zorv/raster_shader.h"

#include <cstdio>
#include <span>
#include <stdexcept>

#include "zorv/dxc_compiler.h"
#include "zorv/spirv_optimizer.h"
#include "zorv/spirv_shader.h"

namespace Zorv {

namespace {

using Location = brell::RenderMultisamplingLocation;

// In brell's units, sixteenths of a pixel from the pixel's centre.
constexpr Location twoSamples[] = {{4, 4}, {-4, -4}};
// These are Direct3D's standard sample patterns. The first entry, {-2, -6}, lies 0.125 pixel from
// the centre in x and 0.375 in y, both towards negative. Sample i takes entry i, so the order
// matters as much as the values.
constexpr Location fourSamples[] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
constexpr Location eightSamples[] = {{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};

// Any count other than 2, 4 or 8 gives an empty span, so a loop over the result copies nothing.
std::span<const Location> standardLocations(uint32_t sampleCount) {
    switch (sampleCount) {
        case 2:
            return twoSamples;
        case 4:
            return fourSamples;
        case 8:
            return eightSamples;
        default:
            return {};
    }
}

constexpr char commonPrefix[] =
    "uint select_uint(bool cond, uint val1, uint val2) {\n"
    "    return select(cond, val1, val2);\n"
    "}\n"
    "int select_int(bool cond, int val1, int val2) {\n"
    "    return select(cond, val1, val2);\n"
    "}\n"
    " typedef uint RenderFlags;\n"
    "    struct RenderParams {\n"
    "        uint ccL;\n"
    "        uint ccH;\n"
    "        uint omL;\n"
    "        uint omH;\n"
    "        RenderFlags flags;\n"
    "    };\n"
    "\n";
// The subtracted 1 is the terminating zero. An edit that changes the length of the prefix stops
// the build until this number is changed with it.
static_assert(sizeof(commonPrefix) - 1 == 338);

constexpr uint32_t smoothShadingFlag = 1u << 3;

bool bit(uint32_t word, uint32_t index) { return ((word >> index) & 1u) != 0; }
// Reads a two-bit field by the position of its lower bit: low 20 gives bits 20 and 21, a value
// from 0 to 3.
uint32_t bits2(uint32_t word, uint32_t low) { return (word >> low) & 3u; }

// Whether the blender reads the framebuffer colour, so the pipeline must blend with it.
bool readsMemoryColor(uint32_t otherModeL, uint32_t cycleType) {
    constexpr uint32_t memoryColor = 1;
    constexpr uint32_t oneMinusA = 3;  // the weight that leaves the memory input out
    const bool forceBlend = bit(otherModeL, 14);
    // One blender cycle computes P * A + M * B, and each argument is the low bit of that input's
    // two-bit selector. Memory colour counts only where P or M selects it and the matching weight
    // is not 3. In one-cycle mode 0x00404000 has bit 14 set, M = 1 and B = 0, so the result is
    // true; 0x004C4000 raises B to 3 and the result is false.
    auto cycleReads = [&](uint32_t pLow, uint32_t aLow, uint32_t mLow, uint32_t bLow) {
        const bool pMemory = bits2(otherModeL, pLow) == memoryColor;
        const bool mMemory = bits2(otherModeL, mLow) == memoryColor;
        return (pMemory && bits2(otherModeL, aLow) != oneMinusA) || (mMemory && bits2(otherModeL, bLow) != oneMinusA);
    };
    constexpr uint32_t oneCycle = 0;
    constexpr uint32_t twoCycle = 1;
    if (cycleType == twoCycle) {
        // In two-cycle mode the second cycle is tested first. Without force blend only its P input
        // matters, so the weights and M are ignored. A negative answer is not final, because the
        // first cycle may still read memory and is tested below, with its weights, whatever force
        // blend says.
        const bool second = forceBlend ? cycleReads(28, 24, 20, 16) : bits2(otherModeL, 28) == memoryColor;
        if (second) return true;
    }
    // Cycle types 2 and 3 do not go through the blender equation, so they never ask for blending
    // here.
    if (cycleType != oneCycle && cycleType != twoCycle) return false;
    // With force blend off a single cycle passes P through: 0x40000000 selects memory there and
    // gives true, whatever A, M and B hold.
    if (cycleType == oneCycle && !forceBlend) return bits2(otherModeL, 30) == memoryColor;
    return cycleReads(30, 26, 22, 18);
}

// Each thread that builds specialised shaders keeps its constants and output words for good.
struct SpecialisationStorage {
    std::array<SpirvOptimizer::SpecConstant, 5> constants;
    std::vector<uint32_t> vertexWords;
    std::vector<uint32_t> pixelWords;

    SpecialisationStorage() {
        // The constant's id equals its index, and only the value is replaced for each shader. The
        // ids must agree with the order of the values array in the RasterShader constructor.
        for (uint32_t i = 0; i < constants.size(); i++) constants[i] = {i, {0}};
    }
};

thread_local std::unique_ptr<SpecialisationStorage> specialisationStorage;

}  // namespace

// Both texts start with the same prefix and a getRenderParams that returns the description's
// values as literals. RasterVS and RasterPS are only declared, so their bodies have to come from a
// library at link time. The entry points do little more than pass their inputs and outputs
// through, and differ between smooth and flat shading in how the flat colour travels.
std::pair<std::string, std::string> RasterShader::generateHLSL(const ShaderDescription& description) {
    const bool smooth = (description.flags & smoothShadingFlag) != 0;
    std::string common = commonPrefix;
    common += "RenderParams getRenderParams() {";
    common += description.renderParamsHLSL();
    common += "; return rp; }";

    // This has to be a copy, since the pixel text takes over the common string by move further
    // down.
    std::string vertex = common;
    vertex +=
        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, out "
        "float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in "
        "float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
        "oSmoothColor : COLOR0";
    // Smooth shading needs no second colour between the stages, but RasterVS still has an output
    // for it, so a local takes the value and drops it.
    vertex += smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    vertex += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";

    std::string pixel = std::move(common);
    pixel +=
        "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);[shader("
        "\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 "
        "vertexSmoothColor : COLOR0";
    // Flat shading reads COLOR1 without interpolation. Its presence here must match the vertex
    // output above, or the two stages would not fit together.
    if (!smooth) pixel += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    pixel += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    if (smooth) pixel += "float4 vertexFlatColor = vertexSmoothColor;";
    pixel +=
        "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
        "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = resultColor;  "
        " pixelAlpha = resultAlpha;}";
    return {std::move(vertex), std::move(pixel)};
}

// Fills in only the state that follows from the description and the sample count. The device,
// layout and shader pointers are left for the caller to set before the record is used.
RasterShader::PipelineCreation RasterShader::pipelineState(const ShaderDescription& description,
                                                           const brell::RenderMultisampling& multisampling) {
    constexpr uint32_t copyCycle = 2;
    const uint32_t cycleType = bits2(description.omH, 20);
    PipelineCreation creation;
    // Copy mode skips blending, culling and depth, which keep the defaults of PipelineCreation
    // even if the description has their bits set. The fields after this block apply to every cycle
    // type.
    if (cycleType != copyCycle) {
        creation.dualSourceBlend = readsMemoryColor(description.omL, cycleType);
        creation.culling = bit(description.flags, 2);
        creation.depthTest = bit(description.omL, 4) && bits2(description.omL, 10) != 3;
        // Decal draws compare through the depth read on a read-only depth attachment.
        creation.depthWrite = bit(description.omL, 5) && bits2(description.omL, 10) != 3;
    }
    creation.noDepthClip = bit(description.flags, 1);
    creation.alphaAccumulate = bit(description.omL, 8);
    creation.highPrecisionColor = bit(description.flags, 29);
    creation.multisampling = multisampling;
    return creation;
}

std::unique_ptr<brell::RenderPipeline> RasterShader::createPipeline(const PipelineCreation& creation) {
    return creation.device->createGraphicsPipeline(pipelineDesc(creation));
}

// The result borrows memory: specConstants points into the creation record, which must outlive the
// use of the description. The input tables are static for the same reason, as their addresses
// leave this function.
brell::RenderGraphicsPipelineDesc RasterShader::pipelineDesc(const PipelineCreation& creation) {
    // Position, texture coordinate and colour come from three separate vertex buffers. The strides
    // are those of tightly packed floats: 4 * 4 = 16 bytes, 2 * 4 = 8 and 16 again.
    static constexpr brell::RenderInputSlot slots[] = {{0, 16}, {1, 8}, {2, 16}};
    static constexpr brell::RenderInputElement elements[] = {
        {"POSITION", 0, 0, brell::RenderFormat::R32G32B32A32_FLOAT, 0, 0},
        {"TEXCOORD", 0, 1, brell::RenderFormat::R32G32_FLOAT, 1, 0},
        {"COLOR", 0, 2, brell::RenderFormat::R32G32B32A32_FLOAT, 2, 0},
    };
    brell::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = creation.pipelineLayout;
    desc.vertexShader = creation.vertexShader;
    desc.pixelShader = creation.pixelShader;
    // Depth writes happen only while the depth stage is enabled, so a draw that writes without
    // testing enables it too and uses ALWAYS, which lets every fragment pass.
    desc.depthEnabled = creation.depthTest || creation.depthWrite;
    desc.depthWriteEnabled = creation.depthWrite;
    desc.depthFunction = creation.depthTest ? brell::RenderComparisonFunction::LESS : brell::RenderComparisonFunction::ALWAYS;
    desc.depthClipEnabled = !creation.noDepthClip;
    desc.multisampling = creation.multisampling;
    desc.primitiveTopology = brell::RenderPrimitiveTopology::TRIANGLE_LIST;
    // With clockwise triangles taken as front faces, culling drops the clockwise ones.
    desc.cullMode = creation.culling ? brell::RenderCullMode::FRONT : brell::RenderCullMode::NONE;
    desc.frontFace = brell::RenderFrontFace::CLOCKWISE;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] =
        creation.highPrecisionColor ? brell::RenderFormat::R16G16B16A16_UNORM : brell::RenderFormat::R8G8B8A8_UNORM;
    desc.depthTargetFormat = brell::RenderFormat::D32_FLOAT;
    brell::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    // The pixel shader's second output supplies the weight: a pixelAlpha of 0.25 in its alpha
    // channel takes a quarter of the new colour and three quarters of the stored one.
    if (creation.dualSourceBlend) {
        blend.blendEnabled = true;
        blend.srcBlend = brell::RenderBlend::SRC1_ALPHA;
        blend.dstBlend = brell::RenderBlend::INV_SRC1_ALPHA;
    }
    // Touches only the alpha factor, so it combines with the dual-source colour factors above.
    // Stored alpha is kept at full weight instead of being replaced.
    if (creation.alphaAccumulate) {
        blend.blendEnabled = true;
        blend.dstBlendAlpha = brell::RenderBlend::ONE;
    }
    desc.inputSlots = slots;
    desc.inputSlotsCount = std::size(slots);
    desc.inputElements = elements;
    desc.inputElementsCount = std::size(elements);
    desc.specConstants = creation.specConstants.empty() ? nullptr : creation.specConstants.data();
    desc.specConstantsCount = static_cast<uint32_t>(creation.specConstants.size());
    return desc;
}

RasterShader::RasterShader(brell::RenderDevice* device, const ShaderDescription& description,
                           const brell::RenderPipelineLayout* pipelineLayout, brell::RenderShaderFormat shaderFormat,
                           const brell::RenderMultisampling& multisampling, DxcCompiler* compiler,
                           const SpirvModuleSlots* spirvModules)
    : desc(description), device(device) {
    const bool smooth = (description.flags & smoothShadingFlag) != 0;
    const bool multisampled = multisampling.sampleCount >= 2;
    std::unique_ptr<brell::RenderShader> vertexShader;
    std::unique_ptr<brell::RenderShader> pixelShader;
    if (shaderFormat == brell::RenderShaderFormat::SPIRV && spirvModules != nullptr) {
        if (!specialisationStorage) specialisationStorage = std::make_unique<SpecialisationStorage>();
        SpecialisationStorage& storage = *specialisationStorage;
        // The order here is the order of the constant ids, 0 for omL up to 4 for flags. The
        // getRenderParams struct starts with ccL instead, so the two must not be mixed up.
        const uint32_t values[5] = {description.omL, description.omH, description.ccL, description.ccH,
                                    description.flags};
        for (uint32_t i = 0; i < 5; i++) storage.constants[i].values[0] = values[i];
        const SpirvShader& vertexModule = (*spirvModules)[smooth ? 0 : 1];
        // These slot numbers have to match the specialisableModules table in the shader cache: 0
        // and 1 are the vertex modules, 2 and 3 the smooth pixel modules and 8 and 9 the flat
        // ones. The higher of each pixel pair is for two samples or more.
        const SpirvShader& pixelModule = (*spirvModules)[smooth ? (multisampled ? 3 : 2) : (multisampled ? 9 : 8)];
        if (!SpirvOptimizer::run(vertexModule, storage.constants.data(), 5, storage.vertexWords, true) ||
            !SpirvOptimizer::run(pixelModule, storage.constants.data(), 5, storage.pixelWords, true)) {
            return;
        }
        vertexShader = device->createShader(storage.vertexWords.data(), storage.vertexWords.size() * sizeof(uint32_t),
                                            "VSMain", shaderFormat);
        pixelShader = device->createShader(storage.pixelWords.data(), storage.pixelWords.size() * sizeof(uint32_t),
                                           "PSMain", shaderFormat);
    } else if (shaderFormat == brell::RenderShaderFormat::DXIL && compiler != nullptr) {
        // The entry texts link against DXIL raster libraries, which only a build with the DirectX
        // Shader Compiler embeds; without them there is nothing to link and no pipeline.
        const auto [vertexText, pixelText] = generateHLSL(description);
        DxcBlob vertexEntry;
        DxcBlob pixelEntry;
        compiler->compile(vertexText, L"VSMain", L"lib_6_3", shaderFormat, vertexEntry);
        compiler->compile(pixelText, L"PSMain", L"lib_6_3", shaderFormat, pixelEntry);
        return;
    }
    if (!vertexShader || !pixelShader) return;
    PipelineCreation creation = pipelineState(description, multisampling);
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    // The shader objects are locals and are destroyed when the constructor ends; only the pipeline
    // is kept.
    pipeline = createPipeline(creation);
}

RasterShader::~RasterShader() = default;

brell::RenderMultisampling RasterShader::makeMultisampling(uint32_t sampleCount, bool sampleLocationsSupported) {
    brell::RenderMultisampling multisampling;
    // Without programmable sample locations the requested count is dropped as well, and the caller
    // gets the default multisampling.
    if (!sampleLocationsSupported) return multisampling;
    multisampling.sampleCount = sampleCount;
    if (sampleCount < 2) return multisampling;
    multisampling.sampleLocationsEnabled = true;
    const std::span<const Location> locations = standardLocations(sampleCount);
    for (size_t i = 0; i < locations.size(); i++) multisampling.sampleLocations[i] = locations[i];
    return multisampling;
}

}  // namespace Zorv
