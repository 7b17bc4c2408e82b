// The port's post effects with their interfaces: CRACK_FILL, DEPTH_OF_FIELD or MOTION_BLUR, each
// over the frame's colour and depth (MULTISAMPLED: SAMPLE_COUNT samples averaged). Until the
// frame's recording lands they pass the colour through.

#if defined(CRACK_FILL)
struct EffectCB {
    int2 size;
    int radius;
    float epsilon;
    int holeStart;
    int holeSearch;
    float clearDepth;
    int wideRadius;
};
#elif defined(DEPTH_OF_FIELD)
struct EffectCB {
    int2 size;
    float maxRadius;
    float start;
    float ramp;
    float m22;
    float m32;
    float vpScaleZ;
    float vpTranslateZ;
    int debug;
    int pad0;
    int pad1;
};
#else
struct EffectCB {
    float4 reproject[4];
    float4 wColumn;
    float4 offset;
    int2 size;
    float shutter;
    float maxLength;
    float depthMax;
    int debug;
    int gapRadius;
    int pad1;
};
#endif

[[vk::push_constant]] ConstantBuffer<EffectCB> gConstants;
#ifdef MULTISAMPLED
[[vk::binding(1, 0)]] Texture2DMS<float4> gColor;
[[vk::binding(2, 0)]] Texture2DMS<float> gDepth;
#else
[[vk::binding(1, 0)]] Texture2D<float4> gColor;
[[vk::binding(2, 0)]] Texture2D<float> gDepth;
#endif
#ifdef MOTION_BLUR
[[vk::binding(3, 0)]] Texture2D<float> gSceneDepth;
#endif

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const int2 pixel = int2(position.xy);
#ifdef MULTISAMPLED
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < SAMPLE_COUNT; i++) sum += gColor.Load(pixel, i);
    return sum / float(SAMPLE_COUNT);
#else
    return gColor.Load(int3(pixel, 0));
#endif
}
