// Stores a fixed luminance, for when adaptation is off.

struct HistogramSetCB {
    float luminanceValue;
};

[[vk::push_constant]] ConstantBuffer<HistogramSetCB> gConstants;
[[vk::binding(1, 0)]] RWTexture2D<float> LuminanceOutput;

[numthreads(1, 1, 1)]
void CSMain() { LuminanceOutput[uint2(0, 0)] = gConstants.luminanceValue; }
