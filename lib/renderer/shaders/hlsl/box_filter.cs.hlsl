// Downsamples by an integer factor: each output texel averages the ResolutionScale block of input
// texels under it, the blocks shifted right by Misalignment so a stretched image's pixel grid stays
// on whole input pixels.

struct BoxFilterCB {
    int2 Resolution;
    int2 ResolutionScale;
    int2 Misalignment;
};

[[vk::push_constant]] ConstantBuffer<BoxFilterCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    const int2 scale = max(gConstants.ResolutionScale, int2(1, 1));
    const int2 outputSize = max(gConstants.Resolution / scale, int2(1, 1));
    if (int(id.x) >= outputSize.x || int(id.y) >= outputSize.y) return;
    const int2 start = int2(id) * scale + gConstants.Misalignment;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < scale.y; y++) {
        for (int x = 0; x < scale.x; x++) {
            const int2 texel = clamp(start + int2(x, y), int2(0, 0), gConstants.Resolution - 1);
            sum += gInput.Load(int3(texel, 0));
        }
    }
    gOutput[id] = sum / float(scale.x * scale.y);
}
