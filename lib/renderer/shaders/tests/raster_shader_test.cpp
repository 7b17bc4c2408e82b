/*
 * Checks the decisions made on the CPU before a raster shader reaches a device: where samples sit,
 * the HLSL text and hash of a ShaderDescription, the pipeline state read from its other mode words
 * and flags, and how uber shader variants are dealt out to threads. The arguments and error text
 * of DxcCompiler are pinned as well. Each test builds its own inputs and no device is created, so
 * the tests can run in any order. The flat-shaded texts are compared whole, so even a changed
 * space in the generator fails here.
 */
#include "zorv/raster_shader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "zorv/dxc_compiler.h"
#include "zorv/shader_cache.h"

namespace Zorv {
namespace {

// The bit of ShaderDescription::flags that chooses between the two forms of shader text checked
// below.
constexpr uint32_t smoothShading = 1u << 3;

// The request is dropped, not lowered to the nearest possible count: asking for 8 still gives 1,
// with the sample locations left off.
TEST(Multisampling, a_device_that_cannot_place_samples_gets_one_sample_whatever_was_asked) {
    for (uint32_t count : {1u, 2u, 4u, 8u}) {
        const brell::RenderMultisampling multisampling = RasterShader::makeMultisampling(count, false);
        EXPECT_EQ(multisampling.sampleCount, 1u) << count;
        EXPECT_FALSE(multisampling.sampleLocationsEnabled) << count;
    }
}

TEST(Multisampling, places_each_sample_count_at_distinct_positions_inside_the_pixel) {
    // A single sample keeps the default position, so locations stay off even where the device
    // could place it.
    EXPECT_FALSE(RasterShader::makeMultisampling(1, true).sampleLocationsEnabled);
    for (uint32_t count : {2u, 4u, 8u}) {
        const brell::RenderMultisampling multisampling = RasterShader::makeMultisampling(count, true);
        EXPECT_EQ(multisampling.sampleCount, count);
        EXPECT_TRUE(multisampling.sampleLocationsEnabled);
        // A set drops repeats, so its size reaches count only if no two samples share a position.
        std::set<std::pair<int, int>> positions;
        for (uint32_t i = 0; i < count; i++) {
            const brell::RenderMultisamplingLocation location = multisampling.sampleLocations[i];
            // Positions count sixteenths of a pixel from its centre, so -8 is the left or top edge
            // and 7 the last step before the opposite edge.
            EXPECT_GE(location.x, -8);
            EXPECT_LE(location.x, 7);
            EXPECT_GE(location.y, -8);
            EXPECT_LE(location.y, 7);
            positions.insert({location.x, location.y});
        }
        EXPECT_EQ(positions.size(), count);
    }
    // The standard 4x pattern, (3, 1), (7, 3), (1, 5), (5, 7) in eighths from the corner.
    const brell::RenderMultisampling four = RasterShader::makeMultisampling(4, true);
    // Eighths from the corner become sixteenths from the centre by doubling and taking off 8: (3,
    // 1) gives (6 - 8, 2 - 8) = (-2, -6), and (5, 7) gives (2, 6).
    EXPECT_EQ(four.sampleLocations[0].x, -2);
    EXPECT_EQ(four.sampleLocations[0].y, -6);
    EXPECT_EQ(four.sampleLocations[3].x, 2);
    EXPECT_EQ(four.sampleLocations[3].y, 6);
}

TEST(ShaderDescriptionText, writes_the_five_words_in_decimal_with_the_flags_unsuffixed) {
    EXPECT_EQ(ShaderDescription{}.renderParamsHLSL(),
              "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;");
    // The initialiser follows the order ccL, ccH, omL, omH, flags, while the text writes the om
    // words first. The different values 1, 2 and 3 would show two words being swapped, and the
    // largest value shows that nothing is printed as signed.
    const ShaderDescription full{4294967295u, 1u, 2u, 3u, 4294967295u};
    EXPECT_EQ(full.renderParamsHLSL(),
              "RenderParams rp;rp.omL = 2U;rp.omH = 3U;rp.ccL = 4294967295U;rp.ccH = 1U;rp.flags = 4294967295;");
}

TEST(ShaderDescriptionText, every_byte_of_a_description_changes_its_hash) {
    const ShaderDescription base{0xFCFFFFFFu, 0xFFFDF6FBu, 0x00552078u, 0x00000000u, 0x8u};
    const uint64_t baseHash = base.hash();
    // A copy at another address must hash alike, so the hash may depend only on the contents.
    EXPECT_EQ(baseHash, ShaderDescription(base).hash());
    for (size_t byte = 0; byte < sizeof(ShaderDescription); byte++) {
        ShaderDescription changed = base;
        // Flipping one bit is sure to change the byte. The loop runs over sizeof, so a padding
        // byte added to the struct would have to take part in the hash too.
        reinterpret_cast<uint8_t*>(&changed)[byte] ^= 0x01;
        EXPECT_NE(changed.hash(), baseHash) << byte;
    }
}

TEST(RasterShaderText, flat_shading_carries_the_flat_colour_as_a_non_interpolated_COLOR1) {
    // The default description has flags of 0, so the smooth shading bit is clear and the flat form
    // is generated.
    const auto [vertex, pixel] = RasterShader::generateHLSL(ShaderDescription{});
    const std::string prefix =
        "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
        "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
        " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
        "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";
    // Guards the expected text itself: a slip in the literals above stops the test here, before
    // the long comparisons.
    ASSERT_EQ(prefix.size(), 338u);
    // renderParamsHLSL() already ends in a semicolon, so the generated function holds an empty
    // statement, \"rp.flags = 0;; return rp; }\", which is part of the expected text.
    const std::string common = prefix + "RenderParams getRenderParams() {" + ShaderDescription{}.renderParamsHLSL() +
                               "; return rp; }";
    EXPECT_EQ(vertex, common +
                          "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, "
                          "out float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,  "
                          " in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : "
                          "SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0, out float4 "
                          "oFlatColor : COLOR1) {   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, "
                          "oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(pixel, common +
                         "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                         "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                         "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 "
                         "vertexFlatColor : COLOR1, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : "
                         "SV_TARGET1) {   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                         "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, "
                         "resultAlpha)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;}");
}

TEST(RasterShaderText, smooth_shading_keeps_the_flat_colour_local_and_other_flags_touch_only_the_parameters) {
    ShaderDescription smooth;
    smooth.flags = smoothShading;
    const auto [vertex, pixel] = RasterShader::generateHLSL(smooth);
    EXPECT_EQ(vertex.find("COLOR1"), std::string::npos);
    // RasterVS still takes a flat colour output, so the vertex shader gives it a local variable in
    // place of the COLOR1 output. The pixel shader likewise fills its local one from the smooth
    // colour.
    EXPECT_NE(vertex.find("out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS("), std::string::npos);
    EXPECT_EQ(pixel.find("COLOR1"), std::string::npos);
    EXPECT_NE(pixel.find("SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor;"),
              std::string::npos);

    ShaderDescription other = smooth;
    // Sets the 31 bits other than smooth shading, which is already set, so the flags become
    // 0xFFFFFFFF.
    other.flags |= 0xFFFFFFF7u;
    const auto [otherVertex, otherPixel] = RasterShader::generateHLSL(other);
    // Cuts the parameter assignments out, so that what is left can be compared between
    // descriptions. The text must contain them: otherwise find gives npos and replace throws
    // std::out_of_range.
    auto withoutParameters = [](std::string text, const ShaderDescription& description) {
        const std::string parameters = description.renderParamsHLSL();
        return text.replace(text.find(parameters), parameters.size(), "");
    };
    EXPECT_EQ(withoutParameters(otherVertex, other), withoutParameters(vertex, smooth));
    EXPECT_EQ(withoutParameters(otherPixel, other), withoutParameters(pixel, smooth));
}

// Other mode low bits of the blender: P, A, M, B of cycle 0 at 30, 26, 22, 18 and of cycle 1 at
// 28, 24, 20, 16.
constexpr uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                           uint32_t b1) {
    // Each input is two bits wide, so arguments must stay within 0 to 3 or they spill into a
    // neighbouring field. With m0 and m1 at 1 and the rest 0 the result is (1 << 22) | (1 << 20) =
    // 0x00500000.
    return (p0 << 30) | (p1 << 28) | (a0 << 26) | (a1 << 24) | (m0 << 22) | (m1 << 20) | (b0 << 18) | (b1 << 16);
}
constexpr uint32_t forceBlend = 1u << 14;
// The cycle type is a two-bit field of omH, unlike the blender inputs and forceBlend, which belong
// to omL.
constexpr uint32_t oneCycle = 0u << 20;
constexpr uint32_t twoCycle = 1u << 20;
constexpr uint32_t copyCycle = 2u << 20;
constexpr uint32_t fillCycle = 3u << 20;

TEST(RasterPipelineState, the_blender_reads_memory_only_where_its_inputs_say_so) {
    struct Case {
        uint32_t omL;
        uint32_t omH;
        bool dualSource;
    };
    // The two-cycle rows show that the cycles are judged differently. Memory as M of the second
    // cycle counts only with forceBlend, since otherwise P passes through, but memory as M of the
    // first counts without it. Fill and copy ignore the blender, so even memory in all four P and
    // M inputs gives false.
    const Case cases[] = {
        // IN x IN_A + MEM x (1 - A), force-blended, one cycle.
        {blender(0, 0, 1, 0, 0, 0, 1, 0) | forceBlend, oneCycle, true},
        // One cycle without force-blend passes P on: memory only when P is memory.
        {blender(0, 0, 1, 0, 0, 0, 1, 0), oneCycle, false},
        {blender(1, 0, 0, 0, 1, 0, 0, 0), oneCycle, true},
        // A weight of 0 leaves the memory input out.
        {blender(1, 3, 0, 0, 0, 0, 0, 0) | forceBlend, oneCycle, false},
        {blender(0, 0, 1, 3, 0, 0, 1, 3) | forceBlend, oneCycle, false},
        // Two cycles: the second is examined first, the first as a full blend.
        {blender(0, 0, 0, 0, 1, 0, 0, 0), twoCycle, true},
        {blender(0, 0, 1, 0, 0, 0, 0, 0), twoCycle, true},
        {blender(0, 0, 0, 0, 0, 0, 1, 0), twoCycle, false},
        {blender(0, 0, 0, 0, 0, 0, 1, 0) | forceBlend, twoCycle, true},
        {blender(1, 0, 1, 0, 1, 0, 1, 0) | forceBlend, fillCycle, false},
        {blender(1, 0, 1, 0, 1, 0, 1, 0) | forceBlend, copyCycle, false},
    };
    for (const Case& c : cases) {
        const ShaderDescription description{0, 0, c.omL, c.omH, 0};
        EXPECT_EQ(RasterShader::pipelineState(description, {}).dualSourceBlend, c.dualSource)
            << std::hex << c.omL << " " << c.omH;
    }
}

// The same blender, depth and flag bits go through copy and one-cycle mode, so the differences in
// blending, culling and depth come from the cycle type alone.
TEST(RasterPipelineState, copy_mode_turns_off_depth_culling_and_blending_but_keeps_alpha_accumulation) {
    constexpr uint32_t depthCompare = 1u << 4;
    constexpr uint32_t depthUpdate = 1u << 5;
    constexpr uint32_t alphaAccumulate = 1u << 8;
    constexpr uint32_t decalDepth = 3u << 10;
    const uint32_t everything = blender(1, 0, 1, 0, 1, 0, 1, 0) | forceBlend | depthCompare | depthUpdate;
    // These bits between them ask for culling, no depth clipping and high precision colour; the
    // decal case passes 0 instead and gets none of the three.
    const uint32_t flags = (1u << 1) | (1u << 2) | (1u << 29);

    const RasterShader::PipelineCreation copy =
        RasterShader::pipelineState({0, 0, everything | alphaAccumulate, copyCycle, flags}, {});
    EXPECT_FALSE(copy.dualSourceBlend || copy.culling || copy.depthTest || copy.depthWrite);
    EXPECT_TRUE(copy.alphaAccumulate && copy.noDepthClip && copy.highPrecisionColor);

    const RasterShader::PipelineCreation drawn = RasterShader::pipelineState({0, 0, everything, oneCycle, flags}, {});
    EXPECT_TRUE(drawn.dualSourceBlend && drawn.culling && drawn.depthTest && drawn.depthWrite);
    EXPECT_FALSE(drawn.alphaAccumulate);
    // Decal depth is compared through the depth read, on a read-only attachment: neither tested
    // nor written by the pipeline.
    const RasterShader::PipelineCreation decal =
        RasterShader::pipelineState({0, 0, everything | decalDepth, oneCycle, 0}, {});
    EXPECT_FALSE(decal.depthTest || decal.depthWrite || decal.culling || decal.noDepthClip || decal.highPrecisionColor);
}

// Variant v goes to list v modulo the thread count, which keeps the list lengths within one of
// each other: three threads get 3, 3 and 2 variants.
TEST(UberShader, deals_the_eight_variants_out_to_at_most_eight_threads_in_turn) {
    const std::vector<std::vector<uint32_t>> one = RasterShaderUber::variantLists(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const std::vector<std::vector<uint32_t>> three = RasterShaderUber::variantLists(3);
    EXPECT_EQ(three, (std::vector<std::vector<uint32_t>>{{0, 3, 6}, {1, 4, 7}, {2, 5}}));
    // More threads than variants would leave empty lists, so twelve is cut to eight lists of one
    // variant each.
    const std::vector<std::vector<uint32_t>> twelve = RasterShaderUber::variantLists(12);
    ASSERT_EQ(twelve.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(twelve[i], std::vector<uint32_t>{i});
    // The index is a bit mask with the first argument in bit 0 and the third in bit 2, so the
    // eight combinations fill 0 to 7 without gaps.
    EXPECT_EQ(RasterShaderUber::variantIndex(true, true, true), 7u);
    EXPECT_EQ(RasterShaderUber::variantIndex(true, false, false), 1u);
    EXPECT_EQ(RasterShaderUber::variantIndex(false, false, true), 4u);
}

TEST(DxcArguments, depend_on_the_format_and_the_profile) {
    using Arguments = std::vector<std::wstring>;
    using brell::RenderShaderFormat;
    EXPECT_EQ(DxcCompiler::compileArguments(L"lib_6_3", RenderShaderFormat::DXIL),
              (Arguments{L"-Qstrip_debug", L"-Qstrip_reflect"}));
    // Only the vertex profile here gets -fvk-invert-y: Vulkan's clip space has Y pointing the
    // other way from Direct3D's, and the flip belongs where the position is written.
    EXPECT_EQ(DxcCompiler::compileArguments(L"vs_6_3", RenderShaderFormat::SPIRV),
              (Arguments{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fvk-invert-y"}));
    // Library profiles hold ray tracing shaders, which need the newer SPIR-V target and the
    // extension; the vertex and pixel profiles do without both.
    EXPECT_EQ(DxcCompiler::compileArguments(L"lib_6_3", RenderShaderFormat::SPIRV),
              (Arguments{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fspv-target-env=vulkan1.1spirv1.4",
                         L"-fspv-extension=SPV_KHR_ray_tracing"}));
    EXPECT_EQ(DxcCompiler::compileArguments(L"ps_6_3", RenderShaderFormat::SPIRV),
              (Arguments{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout"}));
    // An unknown format gets no arguments at all, not even the -Qstrip_debug that the other two
    // share.
    EXPECT_TRUE(DxcCompiler::compileArguments(L"ps_6_3", RenderShaderFormat::UNKNOWN).empty());
}

TEST(DxcErrors, carry_the_compiler_text_up_to_its_first_zero_byte) {
    const char text[] = {'b', 'a', 'd', '\0', 'x'};
    try {
        DxcCompiler::throwCompileError(text, sizeof(text));
        // Reached only if nothing was thrown; the handler below would not catch this failure, as
        // FAIL records it and returns.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Shader compilation error: bad");
    }
    // No terminating zero at all: the whole buffer.
    try {
        // The length of 4 leaves out the literal's own terminator, so the message must be bounded
        // by the length and not by a search for zero.
        DxcCompiler::throwCompileError("oops", 4);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Shader compilation error: oops");
    }
    // Having no text is still an error: a null pointer with length 0 must throw as well.
    EXPECT_THROW(DxcCompiler::throwCompileError(nullptr, 0), std::runtime_error);
    // Linux has no compiler: nothing is compiled and nothing is said.
    DxcCompiler compiler;
    DxcBlob blob;
    // The blob starts with a byte in it, so finding it empty afterwards proves that compile
    // cleared the output and did not merely leave it alone.
    blob.bytes = {1};
    compiler.compile("void f() {}", L"f", L"lib_6_3", brell::RenderShaderFormat::DXIL, blob);
    EXPECT_TRUE(blob.empty());
    EXPECT_FALSE(compiler.available());
}

}  // namespace
}  // namespace Zorv
