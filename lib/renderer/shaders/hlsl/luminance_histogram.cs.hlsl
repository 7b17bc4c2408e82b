// Bins the log2 luminance of every HDRTexture texel into the 64 counters of LuminanceHistogram,
// first per group in shared memory; bin 0 takes the texels darker than minLuminance.

#include "luminance.hlsli"

struct LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};

[[vk::push_constant]] ConstantBuffer<LuminanceHistogramCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> HDRTexture;
[[vk::binding(2, 0)]] RWByteAddressBuffer LuminanceHistogram;

groupshared uint groupBins[histogramBins];

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID, uint groupIndex : SV_GroupIndex) {
    groupBins[groupIndex] = 0;
    GroupMemoryBarrierWithGroupSync();
    if (id.x < gConstants.inputWidth && id.y < gConstants.inputHeight) {
        const float value = luminance(HDRTexture.Load(int3(id, 0)).rgb);
        uint bin = 0;
        if (value > 0.0) {
            const float position = saturate((log2(value) - gConstants.minLuminance) * gConstants.oneOverLuminanceRange);
            bin = uint(position * 62.0 + 1.0);
        }
        InterlockedAdd(groupBins[bin], 1u);
    }
    GroupMemoryBarrierWithGroupSync();
    LuminanceHistogram.InterlockedAdd(groupIndex * 4, groupBins[groupIndex]);
}
