// Draws the changed pixels of a change entry into a render target: DEPTH writes the depth values,
// otherwise the colours; unchanged pixels are discarded so the target keeps what it drew.

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

[[vk::push_constant]] ConstantBuffer<FbChangesDrawCommonCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gColor;
[[vk::binding(2, 0)]] Texture2D<float> gDepth;
[[vk::binding(3, 0)]] Texture2D<uint> gBoolean;

struct ChangesOutput {
    float4 color : SV_Target0;
#ifdef DEPTH
    float depth : SV_Depth;
#endif
};

// A depth target's framebuffer carries a dummy colour attachment, which gets black.
ChangesOutput PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) {
    const int3 texel = int3(min(uint2(uv * float2(gConstants.Resolution)), gConstants.Resolution - 1), 0);
    if (gBoolean.Load(texel) == 0) discard;
    ChangesOutput output;
#ifdef DEPTH
    output.color = float4(0.0, 0.0, 0.0, 1.0);
    output.depth = gDepth.Load(texel);
#else
    output.color = gColor.Load(texel);
#endif
    return output;
}
