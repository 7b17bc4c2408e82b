// Averages the histogram's log2 luminance (bin 0, the black texels, left out) and moves the stored
// luminance towards it exponentially with time constant tau.

#include "luminance.hlsli"

struct HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

[[vk::push_constant]] ConstantBuffer<HistogramAverageCB> gConstants;
[[vk::binding(1, 0)]] ByteAddressBuffer LuminanceHistogram;
[[vk::binding(2, 0)]] RWTexture2D<float> LuminanceOutput;

groupshared float groupWeights[histogramBins];

[numthreads(8, 8, 1)]
void CSMain(uint groupIndex : SV_GroupIndex) {
    const uint count = LuminanceHistogram.Load(groupIndex * 4);
    groupWeights[groupIndex] = float(count) * float(groupIndex);
    GroupMemoryBarrierWithGroupSync();
    for (uint stride = histogramBins / 2; stride > 0; stride >>= 1) {
        if (groupIndex < stride) groupWeights[groupIndex] += groupWeights[groupIndex + stride];
        GroupMemoryBarrierWithGroupSync();
    }
    if (groupIndex == 0) {
        const float lit = max(float(gConstants.pixelCount) - float(count), 1.0);
        const float meanBin = groupWeights[0] / lit - 1.0;
        const float target = exp2(meanBin / 62.0 * gConstants.luminanceRange + gConstants.minLuminance);
        const float previous = LuminanceOutput[uint2(0, 0)];
        const float blend = 1.0 - exp(-gConstants.timeDelta * gConstants.tau);
        LuminanceOutput[uint2(0, 0)] = previous + (target - previous) * blend;
    }
}
