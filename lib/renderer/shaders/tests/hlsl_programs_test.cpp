/*
 * Checks two steps that turn Vulkan-flavoured HLSL into text for Direct3D 12: the rewrite of
 * binding attributes into registers, and the assembly of a module from its defines, its file and
 * its includes. The first test feeds single declarations to the rewrite, the second assembles one
 * file, and the third looks at the finished list of programs, where both steps must have left
 * their mark. The tests share no state and need no GPU.
 */
#include "zorv/hlsl_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zorv/embedded_shaders.h"

// The HLSL that Direct3D 12 compiles at start on a build without embedded DXIL.

namespace Zorv {
namespace {

TEST(HlslForDirect3D12, bindings_become_registers_of_the_kind_the_type_asks_for_in_the_sets_space) {
    struct Case {
        const char* vulkan;
        const char* direct3D;
    };
    // In binding(n, set) the number n is kept and the set becomes the space, 0 when left out. The
    // type picks the letter: t for read-only resources, u for the RW types, s for samplers, b for
    // constant buffers. So binding(2, 1) on an RWTexture2D gives u2, space1. White space after an
    // attribute survives, which is why most results start with a blank.
    const Case cases[] = {
        {"[[vk::binding(1, 0)]] Texture2D<float4> gInput;", " Texture2D<float4> gInput : register(t1, space0);"},
        {"[[vk::binding(2, 1)]] RWTexture2D<uint> gOut;", " RWTexture2D<uint> gOut : register(u2, space1);"},
        {"[[vk::binding(12, 0)]] RWStructuredBuffer<float4> a;", " RWStructuredBuffer<float4> a : register(u12, space0);"},
        {"[[vk::binding(3)]] SamplerState gSampler;", " SamplerState gSampler : register(s3, space0);"},
        {"[[vk::binding(0, 3)]] ConstantBuffer<F> FbParams;", " ConstantBuffer<F> FbParams : register(b0, space3);"},
        {"[[vk::binding(0, 1)]] Texture2D<float4> gTextures[32];",
         " Texture2D<float4> gTextures[32] : register(t0, space1);"},
        {"[[vk::binding(4, 0)]] ByteAddressBuffer h;", " ByteAddressBuffer h : register(t4, space0);"},
        {"[[vk::binding(4, 2)]]\nStructuredBuffer<T> s;", "\nStructuredBuffer<T> s : register(t4, space2);"},
        {"[[vk::push_constant]] ConstantBuffer<CB> gConstants;", " ConstantBuffer<CB> gConstants : register(b0, space0);"},
        {"[[vk::constant_id(4)]] const uint rpFlags = 0;", "static const uint rpFlags = 0;"},
        {"float4 c : COLOR; [[vk::location(1)]] float2 uv : TEXCOORD;", "float4 c : COLOR;  float2 uv : TEXCOORD;"},
        {"no attributes at all", "no attributes at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(withDirect3DRegisters(c.vulkan), c.direct3D) << c.vulkan;
}

TEST(HlslForDirect3D12, a_module_is_its_defines_then_its_file_with_each_include_inlined_once) {
    const std::string text = assembleHlsl("uber.ps.hlsl", "MULTISAMPLED SAMPLE_COUNT=4");
    // A define without a value is given 1, and NAME=4 is split at the equals sign. An rfind from
    // position 0 can match only at the very start, so this also proves that nothing comes before
    // the defines.
    EXPECT_EQ(text.rfind("#define MULTISAMPLED 1\n#define SAMPLE_COUNT 4\n", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(text.find("#include"), std::string::npos);
    // raster.hlsli and the TMEM texel code it includes, each once.
    const std::string tmemStruct = "struct TmemTile {";
    EXPECT_NE(text.find(tmemStruct), std::string::npos);
    // The first and the last match are the same position only when the text occurs once.
    EXPECT_EQ(text.find(tmemStruct), text.rfind(tmemStruct));
    EXPECT_NE(text.find("void PSMain("), std::string::npos);
    EXPECT_THROW(assembleHlsl("missing.hlsl", ""), std::runtime_error);
}

TEST(HlslForDirect3D12, the_fixed_programs_are_every_module_but_the_specialisable_raster_ones) {
    const std::vector<HlslProgram> programs = fixedShaderPrograms();
    const auto find = [&](std::string_view name) {
        return std::find_if(programs.begin(), programs.end(), [&](const HlslProgram& p) { return p.name == name; });
    };
    EXPECT_EQ(programs.size(), embeddedShaders().size() - 10);
    for (const char* name : {"rasterVS", "rasterFlatVS", "rasterPS", "rasterFlatFixedMSPS"}) {
        EXPECT_EQ(find(name), programs.end()) << name;
    }
    for (const HlslProgram& program : programs) {
        EXPECT_EQ(program.text.find("[[vk::"), std::string::npos) << program.name;
        EXPECT_EQ(program.text.find("#include"), std::string::npos) << program.name;
        // The stage is the last letter but one of the name: P in uberFixedMSPS, C in boxFilterCS.
        // Any letter other than V or P is taken as compute, so a new program must keep one of
        // these endings.
        const char stage = program.name[program.name.size() - 2];
        const std::wstring expected = stage == 'V' ? L"vs_6_0" : stage == 'P' ? L"ps_6_0" : L"cs_6_0";
        EXPECT_EQ(program.profile, expected) << program.name;
        EXPECT_EQ(program.entryPoint, (stage == 'V' ? L"VSMain" : stage == 'P' ? L"PSMain" : L"CSMain")) << program.name;
    }
    const auto uber = find("uberFixedMSPS");
    // Stops the test here if the program is missing, since the next lines dereference the
    // iterator.
    ASSERT_NE(uber, programs.end());
    EXPECT_EQ(uber->text.rfind("#define MULTISAMPLED 1\n#define FIXED_TEXTURE_SET 1\n", 0), 0u);
    EXPECT_NE(uber->text.find("gTextures[TEXTURE_SET_SIZE] : register(t0, space1);"), std::string::npos);
    const auto boxFilter = find("boxFilterCS");
    ASSERT_NE(boxFilter, programs.end());
    EXPECT_NE(boxFilter->text.find("ConstantBuffer<BoxFilterCB> gConstants : register(b0, space0);"), std::string::npos);
    EXPECT_NE(boxFilter->text.find("RWTexture2D<float4> gOutput : register(u2, space0);"), std::string::npos);
}

}  // namespace
}  // namespace Zorv
