// RSP vertex processing: one thread per vertex of [vertexStart, vertexStart + vertexCount).
// Positions and texture coordinates are blended between the previous frame (the current value less
// its velocity) and the current one by the two weights; the position goes through the vertex's
// world and view-projection transforms and its viewport into the screen's clip space. Lit vertices
// take their colour from the directional and point lights plus the ambient light (the last of the
// vertex's lights) over the normal in world space; texture generation projects that normal on the
// look-at entry's two axes. Fog replaces the alpha.

#include "rsp_records.hlsli"

[[vk::push_constant]] ConstantBuffer<RSPProcessCB> gConstants;
[[vk::binding(1, 0)]] Buffer<float> srcPos;
[[vk::binding(2, 0)]] Buffer<float> srcVel;
[[vk::binding(3, 0)]] Buffer<float> srcTc;
[[vk::binding(4, 0)]] Buffer<float> srcTcVel;
[[vk::binding(5, 0)]] Buffer<uint> srcCol;
[[vk::binding(6, 0)]] Buffer<int> srcNorm;
[[vk::binding(7, 0)]] Buffer<uint> srcViewProjIndices;
[[vk::binding(8, 0)]] Buffer<uint> srcWorldIndices;
[[vk::binding(9, 0)]] Buffer<uint> srcFogIndices;
[[vk::binding(10, 0)]] Buffer<uint> srcLightIndices;
[[vk::binding(11, 0)]] Buffer<uint> srcLightCounts;
[[vk::binding(12, 0)]] Buffer<uint> srcLookAtIndices;
[[vk::binding(13, 0)]] StructuredBuffer<RSPViewport> rspViewportVector;
[[vk::binding(14, 0)]] StructuredBuffer<RSPFog> rspFogVector;
[[vk::binding(15, 0)]] StructuredBuffer<RSPLight> rspLightVector;
[[vk::binding(16, 0)]] StructuredBuffer<RSPLookAt> rspLookAtVector;
[[vk::binding(17, 0)]] StructuredBuffer<RSPTransform> viewProjTransforms;
[[vk::binding(18, 0)]] StructuredBuffer<RSPTransform> worldTransforms;
[[vk::binding(19, 0)]] RWStructuredBuffer<float4> dstPos;
[[vk::binding(20, 0)]] RWStructuredBuffer<float2> dstTc;
[[vk::binding(21, 0)]] RWStructuredBuffer<float4> dstCol;

static const float pi = 3.14159265;

[numthreads(64, 1, 1)]
void CSMain(uint id : SV_DispatchThreadID) {
    if (id >= gConstants.vertexCount) return;
    const uint v = gConstants.vertexStart + id;
    const float weightSum = gConstants.prevFrameWeight + gConstants.curFrameWeight;

    const float3 current = float3(srcPos[v * 3], srcPos[v * 3 + 1], srcPos[v * 3 + 2]);
    const float3 velocity = float3(srcVel[v * 3], srcVel[v * 3 + 1], srcVel[v * 3 + 2]);
    const float3 position = current * weightSum - velocity * gConstants.prevFrameWeight;

    const float4x4 world = worldTransforms[srcWorldIndices[v]].m;
    const uint transform = srcViewProjIndices[v];
    const float4 worldPosition = mul(float4(position, 1.0), world);
    const float4 clip = mul(worldPosition, viewProjTransforms[transform].m);

    // The viewport maps clip space to screen pixels (y down); written linearly in clip so that the
    // rasteriser still clips vertices behind the eye.
    const RSPViewport vp = rspViewportVector[transform];
    float4 screen;
    screen.x = clip.x * vp.scaleX / consoleScreenHalf.x + (vp.translateX / consoleScreenHalf.x - 1.0) * clip.w;
    screen.y = clip.y * vp.scaleY / consoleScreenHalf.y + (1.0 - vp.translateY / consoleScreenHalf.y) * clip.w;
    screen.z = clip.z * vp.scaleZ + vp.translateZ * clip.w;
    screen.w = clip.w;
    dstPos[v] = screen;

    float4 color = float4(srcCol[v * 4], srcCol[v * 4 + 1], srcCol[v * 4 + 2], srcCol[v * 4 + 3]) / 255.0;
    const float3 normal = float3(srcNorm[v * 4], srcNorm[v * 4 + 1], srcNorm[v * 4 + 2]);
    const float3 turned = mul(normal, (float3x3)world);
    const float turnedLength = length(turned);
    const float3 worldNormal = turnedLength > 0.0 ? turned / turnedLength : float3(0.0, 0.0, 0.0);

    const uint lightCount = srcLightCounts[v];
    if (lightCount > 0) {
        const uint first = srcLightIndices[v];
        const RSPLight ambient = rspLightVector[first + lightCount - 1];
        float3 light = float3(ambient.colR, ambient.colG, ambient.colB);
        for (uint i = 0; i + 1 < lightCount; i++) {
            const RSPLight l = rspLightVector[first + i];
            const float3 posDir = float3(l.posDirX, l.posDirY, l.posDirZ);
            float intensity;
            if (l.kc != 0) {
                // A point light: the three attenuation bytes as constant, linear and quadratic terms.
                const float3 toLight = posDir - worldPosition.xyz;
                const float distance = length(toLight);
                const float3 direction = distance > 0.0 ? toLight / distance : float3(0.0, 0.0, 0.0);
                const float falloff = float(l.kc) / 8.0 + float(l.kl) * distance / 256.0 +
                                      float(l.kq) * distance * distance / 65536.0;
                intensity = max(dot(worldNormal, direction), 0.0) * min(1.0 / max(falloff, 1e-4), 1.0);
            } else {
                const float directionLength = length(posDir);
                const float3 direction = directionLength > 0.0 ? posDir / directionLength : float3(0.0, 0.0, 0.0);
                intensity = max(dot(worldNormal, direction), 0.0);
            }
            light += intensity * float3(l.colR, l.colG, l.colB);
        }
        color.rgb = min(light, float3(1.0, 1.0, 1.0));
    }

    const uint fogIndex = srcFogIndices[v];
    if (fogIndex > 0) {
        const RSPFog fog = rspFogVector[fogIndex - 1];
        const float w = abs(clip.w) > 1e-6 ? clip.w : 1e-6;
        color.a = clamp((clip.z / w) * fog.mul + fog.offset, 0.0, 255.0) / 255.0;
    }
    dstCol[v] = color;

    const float2 tc = float2(srcTc[v * 2], srcTc[v * 2 + 1]);
    const float2 tcVelocity = float2(srcTcVel[v * 2], srcTcVel[v * 2 + 1]);
    const uint lookAt = srcLookAtIndices[v];
    if (lookAt > 0) {
        // The console's generated coordinate is the normal's projection on a look-at axis, a 1.15
        // fraction taken from -1..1 to 0..1, in 10.5 coordinates: 0 to 1024 texels, which the
        // texture scale (0.16, held in the texture coordinates) brings to the map's size; 0x07C0
        // spans a 32-texel map. The linear form takes the angle instead, acos over pi, so that
        // texels lie evenly around the normal's sphere.
        const RSPLookAt axes = rspLookAtVector[(lookAt - 1) >> 2];
        const float2 projected = float2(dot(worldNormal, float3(axes.xX, axes.xY, axes.xZ)),
                                        dot(worldNormal, float3(axes.yX, axes.yY, axes.yZ)));
        const bool linearProjection = (((lookAt - 1) >> 1) & 1) != 0;
        const float2 clamped = clamp(projected, -1.0, 1.0);
        const float2 texels = linearProjection ? acos(-clamped) * (1024.0 / pi) : (clamped + 1.0) * 512.0;
        dstTc[v] = texels * tc / 65536.0;
    } else {
        dstTc[v] = tc * weightSum - tcVelocity * gConstants.prevFrameWeight;
    }
}
