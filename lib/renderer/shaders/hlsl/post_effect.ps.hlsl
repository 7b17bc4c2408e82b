// The port's post effects, each a full-screen pass into the colour target over a copy of it
// (gColor) and the frame's depth (gDepth); MULTISAMPLED inputs are read at their first sample for
// depth and averaged over SAMPLE_COUNT samples for colour. Pixels an effect leaves alone are
// discarded, so the target keeps them as drawn.
//
// CRACK_FILL: a pixel that nothing drew (its depth still at clearDepth) between drawn pixels on
// both sides, left and right or above and below, within `radius` (`wideRadius` in the band of
// rows [holeStart, holeStart + holeSearch)), takes the mean of the nearest drawn pixels. A
// negative epsilon shows the debug views: -2 the depth, else the filled cracks in magenta.
// DEPTH_OF_FIELD: the distance of each pixel, from its depth through the viewport's depth mapping
// and the projection's m22 and m32, blurs it by up to maxRadius once it lies `ramp` beyond
// `start`. MOTION_BLUR: each pixel is reprojected into the blended earlier frame and smeared
// along its motion, up to maxLength pixels at `shutter` of it; pixels drawn after the scene
// (their depth differs from gSceneDepth, the cars) stay sharp, and so do samples taken from them.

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
#ifdef MOTION_BLUR
[[vk::binding(3, 0)]] Texture2DMS<float> gSceneDepth;
#endif
#else
[[vk::binding(1, 0)]] Texture2D<float4> gColor;
[[vk::binding(2, 0)]] Texture2D<float> gDepth;
#ifdef MOTION_BLUR
[[vk::binding(3, 0)]] Texture2D<float> gSceneDepth;
#endif
#endif

int2 clampPixel(int2 pixel) { return clamp(pixel, int2(0, 0), gConstants.size - int2(1, 1)); }

float4 colorAt(int2 pixel) {
    pixel = clampPixel(pixel);
#ifdef MULTISAMPLED
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < SAMPLE_COUNT; i++) sum += gColor.Load(pixel, i);
    return sum / float(SAMPLE_COUNT);
#else
    return gColor.Load(int3(pixel, 0));
#endif
}

float depthAt(int2 pixel) {
    pixel = clampPixel(pixel);
#ifdef MULTISAMPLED
    return gDepth.Load(pixel, 0);
#else
    return gDepth.Load(int3(pixel, 0));
#endif
}

#if defined(CRACK_FILL)

bool drawnAt(int2 pixel) { return depthAt(pixel) < gConstants.clearDepth; }

// The nearest drawn pixel from `pixel` along `step` within `reach`; false when there is none.
bool nearestDrawn(int2 pixel, int2 step, int reach, out float4 color) {
    color = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 1; i <= reach; i++) {
        const int2 probe = pixel + step * i;
        if (any(probe < int2(0, 0)) || any(probe >= gConstants.size)) return false;
        if (drawnAt(probe)) {
            color = colorAt(probe);
            return true;
        }
    }
    return false;
}

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const int2 pixel = int2(position.xy);
    const float depth = depthAt(pixel);
    if (gConstants.epsilon <= -1.0) return float4(depth, depth, depth, 1.0);
    if (depth < gConstants.clearDepth) discard;
    const bool inHoleBand = gConstants.holeSearch > 0 && pixel.y >= gConstants.holeStart &&
                            pixel.y < gConstants.holeStart + gConstants.holeSearch;
    const int reach = inHoleBand ? gConstants.wideRadius : gConstants.radius;
    float4 left, right, up, down;
    const bool across = nearestDrawn(pixel, int2(-1, 0), reach, left) && nearestDrawn(pixel, int2(1, 0), reach, right);
    const bool along = nearestDrawn(pixel, int2(0, -1), reach, up) && nearestDrawn(pixel, int2(0, 1), reach, down);
    if (!across && !along) discard;
    if (gConstants.epsilon < 0.0) return float4(1.0, 0.0, 1.0, 1.0);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    float count = 0.0;
    if (across) {
        sum += left + right;
        count += 2.0;
    }
    if (along) {
        sum += up + down;
        count += 2.0;
    }
    return sum / count;
}

#elif defined(DEPTH_OF_FIELD)

// Distance from the eye of a depth value, or a large one for the cleared background.
float distanceAt(float depth) {
    const float ndc = (depth - gConstants.vpTranslateZ) / gConstants.vpScaleZ;
    const float denominator = ndc + gConstants.m22;
    return abs(denominator) > 1e-6 ? abs(gConstants.m32 / denominator) : 1e9;
}

float blurRadiusAt(int2 pixel) {
    const float distance = distanceAt(depthAt(pixel));
    const float ramp = max(gConstants.ramp, 1e-3);
    return gConstants.maxRadius * saturate((distance - gConstants.start) / ramp);
}

static const int discTaps = 12;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const int2 pixel = int2(position.xy);
    const float radius = blurRadiusAt(pixel);
    if (gConstants.debug != 0) return float4(radius / max(gConstants.maxRadius, 1.0), 0.0, 0.0, 1.0);
    if (radius < 0.5) discard;
    float4 sum = colorAt(pixel);
    float weight = 1.0;
    for (int i = 0; i < discTaps; i++) {
        // Two rings, the inner one turned half a step.
        const float ring = (i & 1) != 0 ? 1.0 : 0.5;
        const float angle = (float(i) + ring) * (6.2831853 / float(discTaps));
        const int2 probe = pixel + int2(round(float2(cos(angle), sin(angle)) * radius * ring));
        // Sharp foreground stays out of the blurred background behind it.
        const float tapWeight = blurRadiusAt(probe) >= radius * 0.5 ? 1.0 : 0.0;
        sum += colorAt(probe) * tapWeight;
        weight += tapWeight;
    }
    return sum / weight;
}

#else

float sceneDepthAt(int2 pixel) {
    pixel = clampPixel(pixel);
#ifdef MULTISAMPLED
    return gSceneDepth.Load(pixel, 0);
#else
    return gSceneDepth.Load(int3(pixel, 0));
#endif
}

// Drawn after the scene: a car or another moving object that stays sharp.
bool isForeground(int2 pixel) { return abs(depthAt(pixel) - sceneDepthAt(pixel)) > 1e-6; }

static const int motionTaps = 8;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const int2 pixel = int2(position.xy);
    bool nearForeground = false;
    for (int y = -gConstants.gapRadius; y <= gConstants.gapRadius; y += max(gConstants.gapRadius, 1)) {
        for (int x = -gConstants.gapRadius; x <= gConstants.gapRadius; x += max(gConstants.gapRadius, 1)) {
            nearForeground = nearForeground || isForeground(pixel + int2(x, y));
        }
    }
    if (nearForeground) discard;

    const float4 p = float4(position.xy, min(depthAt(pixel), gConstants.depthMax), 1.0);
    const float4 moved = p.x * gConstants.reproject[0] + p.y * gConstants.reproject[1] +
                         p.z * gConstants.reproject[2] + p.w * gConstants.reproject[3];
    const float w = dot(p, gConstants.wColumn);
    const float4 q = moved / (abs(w) > 1e-6 ? w : 1e-6) + gConstants.offset;
    float2 motion = (p.xy - q.xy / (abs(q.w) > 1e-6 ? q.w : 1e-6)) * gConstants.shutter;
    const float motionLength = length(motion);
    if (motionLength > gConstants.maxLength) motion *= gConstants.maxLength / motionLength;
    if (gConstants.debug != 0) return float4(abs(motion) / max(gConstants.maxLength, 1.0), 0.0, 1.0);
    if (length(motion) < 0.5) discard;

    float4 sum = colorAt(pixel);
    float weight = 1.0;
    for (int i = 1; i < motionTaps; i++) {
        const int2 probe = int2(position.xy - motion * (float(i) / float(motionTaps - 1) - 0.5));
        const float tapWeight = isForeground(probe) ? 0.0 : 1.0;
        sum += colorAt(probe) * tapWeight;
        weight += tapWeight;
    }
    return sum / weight;
}

#endif
