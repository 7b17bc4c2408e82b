// Filters a texture into another of the same size through its sampler, at texel centres offset by
// a quarter texel each way and averaged, which smooths the nearest-sampled console texels.

struct TextureCB {
    uint2 TextureSize;
    float2 TexelSize;
};

[[vk::push_constant]] ConstantBuffer<TextureCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;
[[vk::binding(3, 0)]] SamplerState gSampler;

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.TextureSize.x || id.y >= gConstants.TextureSize.y) return;
    const float2 centre = (float2(id) + 0.5) * gConstants.TexelSize;
    const float2 quarter = gConstants.TexelSize * 0.25;
    float4 sum = gInput.SampleLevel(gSampler, centre + float2(-quarter.x, -quarter.y), 0.0);
    sum += gInput.SampleLevel(gSampler, centre + float2(quarter.x, -quarter.y), 0.0);
    sum += gInput.SampleLevel(gSampler, centre + float2(-quarter.x, quarter.y), 0.0);
    sum += gInput.SampleLevel(gSampler, centre + float2(quarter.x, quarter.y), 0.0);
    gOutput[id] = sum * 0.25;
}
