// Scales gInput to the output's size with Catmull-Rom bicubic interpolation, sixteen nearest taps.

struct BicubicCB {
    uint2 InputResolution;
    uint2 OutputResolution;
};

[[vk::push_constant]] ConstantBuffer<BicubicCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;
[[vk::binding(3, 0)]] SamplerState gSampler;

float4 catmullRom(float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return float4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.OutputResolution.x || id.y >= gConstants.OutputResolution.y) return;
    const float2 inputSize = float2(gConstants.InputResolution);
    const float2 position = (float2(id) + 0.5) * inputSize / float2(gConstants.OutputResolution) - 0.5;
    const float2 base = floor(position);
    const float4 wx = catmullRom(position.x - base.x);
    const float4 wy = catmullRom(position.y - base.y);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const float2 uv = (base + float2(x - 1, y - 1) + 0.5) / inputSize;
            sum += gInput.SampleLevel(gSampler, uv, 0.0) * wx[x] * wy[y];
        }
    }
    gOutput[id] = sum;
}
