// World-space positions, normals and velocities of the vertices of [vertexStart, vertexStart +
// vertexCount), for the ray-traced passes: each vertex through its world matrix, the normal through
// the inverse transpose, the velocity from the previous frame's matrix.

#include "rsp_records.hlsli"

struct RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

[[vk::push_constant]] ConstantBuffer<RSPWorldCB> gConstants;
[[vk::binding(1, 0)]] Buffer<float> srcPos;
[[vk::binding(2, 0)]] Buffer<float> srcVel;
[[vk::binding(3, 0)]] Buffer<int> srcNorm;
[[vk::binding(4, 0)]] Buffer<uint> srcIndices;
[[vk::binding(5, 0)]] StructuredBuffer<RSPTransform> worldMats;
[[vk::binding(6, 0)]] StructuredBuffer<RSPTransform> invTWorldMats;
[[vk::binding(7, 0)]] StructuredBuffer<RSPTransform> prevWorldMats;
[[vk::binding(8, 0)]] RWStructuredBuffer<float4> dstPos;
[[vk::binding(9, 0)]] RWStructuredBuffer<float4> dstNorm;
[[vk::binding(10, 0)]] RWStructuredBuffer<float4> dstVel;

[numthreads(64, 1, 1)]
void CSMain(uint id : SV_DispatchThreadID) {
    if (id >= gConstants.vertexCount) return;
    const uint vertex = gConstants.vertexStart + id;
    const uint matrixIndex = srcIndices[vertex];
    const float3 velocity = float3(srcVel[vertex * 3], srcVel[vertex * 3 + 1], srcVel[vertex * 3 + 2]);
    const float4 position = float4(srcPos[vertex * 3], srcPos[vertex * 3 + 1], srcPos[vertex * 3 + 2], 1.0);
    const float4 current = mul(position, worldMats[matrixIndex].m);
    const float4 previous = mul(position - float4(velocity * gConstants.prevFrameWeight, 0.0), prevWorldMats[matrixIndex].m);
    const float3 normal = float3(srcNorm[vertex * 3], srcNorm[vertex * 3 + 1], srcNorm[vertex * 3 + 2]) / 127.0;
    dstPos[vertex] = current;
    dstNorm[vertex] = float4(normalize(mul(float4(normal, 0.0), invTWorldMats[matrixIndex].m).xyz + 1e-8), 0.0);
    dstVel[vertex] = (current - previous) * gConstants.curFrameWeight;
}
