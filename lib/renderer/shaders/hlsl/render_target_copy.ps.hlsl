// Copies between a colour and a depth render target at the same texel. TO_DEPTH reads a colour
// texture whose red channel holds a depth and writes it as depth; otherwise a depth texture is
// written as a grey colour. MULTISAMPLED sources are read per covered sample (SAMPLE_COUNT of them).

struct RenderTargetCopyCB {
    uint usesHDR;
};

[[vk::push_constant]] ConstantBuffer<RenderTargetCopyCB> gConstants;
#ifdef TO_DEPTH
#define SOURCE_TYPE float4
#else
#define SOURCE_TYPE float
#endif
#ifdef MULTISAMPLED
[[vk::binding(1, 0)]] Texture2DMS<SOURCE_TYPE> gInput;
#else
[[vk::binding(1, 0)]] Texture2D<SOURCE_TYPE> gInput;
#endif

struct CopyOutput {
    float4 color : SV_Target0;
#ifdef TO_DEPTH
    float depth : SV_Depth;
#endif
};

#ifdef MULTISAMPLED
CopyOutput PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0, uint sampleIndex : SV_SampleIndex) {
    const SOURCE_TYPE value = gInput.Load(int2(position.xy), sampleIndex);
#else
CopyOutput PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) {
    const SOURCE_TYPE value = gInput.Load(int3(int2(position.xy), 0));
#endif
    CopyOutput output;
#ifdef TO_DEPTH
    output.color = float4(0.0, 0.0, 0.0, 1.0);
    output.depth = value.r;
#else
    output.color = float4(value, value, value, 1.0);
#endif
    return output;
}
