// The video interface's output: the part of the frame the VI shows (videoResolution texels of a
// textureResolution texture) stretched over the window, with gamma and brightness. SHARP is the
// second form, which keeps texel edges sharp while it scales by non-integer factors.

struct VideoInterfaceCB {
    float2 videoResolution;
    float2 textureResolution;
    float gamma;
    float brightness;
};

[[vk::push_constant]] ConstantBuffer<VideoInterfaceCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] SamplerState gSampler;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    float2 texel = uv * gConstants.videoResolution;
#ifdef SHARP
    const float2 texelsPerPixel = abs(float2(ddx(uv.x), ddy(uv.y))) * gConstants.videoResolution;
    const float2 pixelsPerTexel = max(1.0 / max(texelsPerPixel, 1e-6), 1.0);
    const float2 base = floor(texel);
    texel = base + clamp((texel - base - 0.5) * pixelsPerTexel + 0.5, 0.0, 1.0);
#endif
    const float4 color = gInput.SampleLevel(gSampler, texel / gConstants.textureResolution, 0.0);
    const float3 corrected = pow(max(color.rgb, 0.0), 1.0 / max(gConstants.gamma, 0.001)) * gConstants.brightness;
    return float4(saturate(corrected), 1.0);
}
