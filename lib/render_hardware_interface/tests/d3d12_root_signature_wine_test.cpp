/*
 * Serialises pipeline layouts into root signature blobs and has Direct3D 12's own deserialiser
 * read them back, so the result is judged by the system library and not by the code that wrote it.
 * Each test fills a layout description, calls serializeRootSignature, passes the blob to readBack
 * and compares the returned description. One layout uses constants, tables, a root descriptor and
 * static samplers together; the other has no parameters at all.
 */
#include <gtest/gtest.h>

#include "d3d12_descriptors.h"
#include "d3d12_pipeline_layout.h"

namespace brell {
namespace {

// Direct3D 12's own reading of a serialised root signature, or null.
ComRef<ID3D12RootSignatureDeserializer> readBack(ID3DBlob* blob) {
    // The entry point is looked up at run time, so a library that lacks it gives a null result
    // instead of a link error. The library is not released, because the deserialiser returned
    // below still runs its code. The step through void* avoids a direct cast between unlike
    // function pointer types.
    const auto deserialize = reinterpret_cast<PFN_D3D12_CREATE_ROOT_SIGNATURE_DESERIALIZER>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"d3d12.dll"), "D3D12CreateRootSignatureDeserializer")));
    ComRef<ID3D12RootSignatureDeserializer> deserializer;
    if (deserialize == nullptr || FAILED(deserialize(blob->GetBufferPointer(), blob->GetBufferSize(),
                                                     IID_ID3D12RootSignatureDeserializer, deserializer.out()))) {
        // A missing entry point and a failed call both end as an empty reference, so callers need
        // a single check.
        deserializer.reset();
    }
    return deserializer;
}

// The layout rule read back through Direct3D 12's own deserialiser: what the root signature holds is
// what the command list binds by.
TEST(D3D12RootSignature, serialises_the_layout_and_reads_back_the_same_parameters) {
    // Each of these settings is looked for again in the static samplers at the end of the test.
    RenderSamplerDesc samplerDesc;
    samplerDesc.anisotropyEnabled = true;
    samplerDesc.maxAnisotropy = 8;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    samplerDesc.shaderVisibility = RenderShaderVisibility::PIXEL;
    // The device is null because a static sampler is written into the root signature itself and
    // needs no GPU object.
    const D3D12Sampler sampler(nullptr, samplerDesc);
    // One sampler fills both places, so the two static samplers may differ only in their register.
    const RenderSampler* immutable[2] = {&sampler, &sampler};

    // Six bytes are one and a half 32-bit values, so the second range must come back as 2;
    // rounding down would cut off its end.
    const RenderPushConstantRange pushes[2] = {{0, 0, 0, 64, RenderShaderStageFlag::VERTEX},
                                               {1, 0, 0, 6, RenderShaderStageFlag::PIXEL}};
    const RenderDescriptorRange ranges[3] = {{RenderDescriptorRangeType::TEXTURE, 2, 0, nullptr},
                                             {RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
                                             {RenderDescriptorRangeType::SAMPLER, 2, 4, immutable}};
    RenderDescriptorSetDesc set;
    set.descriptorRanges = ranges;
    set.descriptorRangesCount = 3;
    const RenderRootDescriptorDesc root{3, 1, RenderRootDescriptorType::CONSTANT_BUFFER};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushes;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = &set;
    desc.descriptorSetDescsCount = 1;
    desc.rootDescriptorDescs = &root;
    desc.rootDescriptorDescsCount = 1;
    desc.allowInputLayout = true;

    rules::RootSignaturePlan plan;
    const ComRef<ID3DBlob> blob = serializeRootSignature(desc, plan);
    ASSERT_TRUE(blob);

    const ComRef<ID3D12RootSignatureDeserializer> deserializer = readBack(blob.get());
    ASSERT_TRUE(deserializer);
    // The description belongs to the deserialiser, so this pointer and those taken from it below
    // are valid only while that object lives.
    const D3D12_ROOT_SIGNATURE_DESC* read = deserializer->GetRootSignatureDesc();

    ASSERT_EQ(read->NumParameters, 5u);
    EXPECT_EQ(read->Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    const D3D12_ROOT_PARAMETER* p = read->pParameters;
    EXPECT_EQ(p[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(p[0].Constants.Num32BitValues, 16u);
    EXPECT_EQ(p[1].Constants.ShaderRegister, 1u);
    EXPECT_EQ(p[1].Constants.Num32BitValues, 2u);
    // A root parameter keeps its kinds in a union, so the type has to be confirmed before
    // DescriptorTable is read and its range pointer followed.
    ASSERT_EQ(p[2].ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    ASSERT_EQ(p[2].DescriptorTable.NumDescriptorRanges, 1u);
    EXPECT_EQ(p[2].DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(p[2].DescriptorTable.pDescriptorRanges[0].NumDescriptors, 2u);
    ASSERT_EQ(p[3].ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    ASSERT_EQ(p[3].DescriptorTable.NumDescriptorRanges, 1u);
    EXPECT_EQ(p[3].DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
    EXPECT_EQ(p[3].DescriptorTable.pDescriptorRanges[0].OffsetInDescriptorsFromTableStart, 0u);
    EXPECT_EQ(p[4].ParameterType, D3D12_ROOT_PARAMETER_TYPE_CBV);
    EXPECT_EQ(p[4].Descriptor.ShaderRegister, 3u);
    EXPECT_EQ(p[4].Descriptor.RegisterSpace, 1u);

    // The immutable range of two samplers appears here, at registers 4 and 5, and not in the table
    // of p[3], which holds just one range.
    ASSERT_EQ(read->NumStaticSamplers, 2u);
    for (uint32_t j = 0; j < 2; ++j) {
        const D3D12_STATIC_SAMPLER_DESC& s = read->pStaticSamplers[j];
        EXPECT_EQ(s.ShaderRegister, 4 + j);
        EXPECT_EQ(s.Filter, D3D12_FILTER_ANISOTROPIC);
        EXPECT_EQ(s.MaxAnisotropy, 8u);
        EXPECT_EQ(s.BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
        EXPECT_EQ(s.ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    }
}

// With nothing to bind, the blob must still be valid and carry the local flag, and only that flag,
// since the comparison is for equality.
TEST(D3D12RootSignature, a_local_layout_without_parameters_is_empty_with_the_local_flag) {
    RenderPipelineLayoutDesc desc;
    desc.isLocal = true;
    rules::RootSignaturePlan plan;
    const ComRef<ID3DBlob> blob = serializeRootSignature(desc, plan);
    ASSERT_TRUE(blob);
    const ComRef<ID3D12RootSignatureDeserializer> deserializer = readBack(blob.get());
    ASSERT_TRUE(deserializer);
    EXPECT_EQ(deserializer->GetRootSignatureDesc()->NumParameters, 0u);
    EXPECT_EQ(deserializer->GetRootSignatureDesc()->Flags, D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE);
}

}  // namespace
}  // namespace brell
