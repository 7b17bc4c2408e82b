// Applies the display list's vertex modifications to screen positions. A modification is two words
// of srcModifyPos: the vertex index, then the screen x (high half) and y (low half) in signed 10.2
// fixed point.

struct RSPModifyCB {
    uint modifyCount;
};

[[vk::push_constant]] ConstantBuffer<RSPModifyCB> gConstants;
[[vk::binding(1, 0)]] Buffer<uint> srcModifyPos;
[[vk::binding(2, 0)]] RWStructuredBuffer<float4> screenPos;

[numthreads(64, 1, 1)]
void CSMain(uint id : SV_DispatchThreadID) {
    if (id >= gConstants.modifyCount) return;
    const uint vertex = srcModifyPos[id * 2];
    const uint packed = srcModifyPos[id * 2 + 1];
    const float4 position = screenPos[vertex];
    const float x = float(int(packed) >> 16) / 4.0;
    const float y = float(int(packed << 16) >> 16) / 4.0;
    screenPos[vertex] = float4(x * position.w, y * position.w, position.z, position.w);
}
