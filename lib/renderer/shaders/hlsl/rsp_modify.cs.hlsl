// Applies the display list's changes of screen positions to already processed vertices. A change is
// two words of srcModifyPos: the vertex index shifted left by one with bit 0 set for a depth change,
// then the value: screen x (high half) and y (low half) in signed 10.2 pixels, or the screen depth
// in 16.16. A later change of the same vertex and kind wins, as on the console, so a thread whose
// change is overtaken writes nothing. Positions stay homogeneous: the value is multiplied by w.

#include "rsp_records.hlsli"

struct RSPModifyCB {
    uint modifyCount;
};

[[vk::push_constant]] ConstantBuffer<RSPModifyCB> gConstants;
[[vk::binding(1, 0)]] Buffer<uint> srcModifyPos;
[[vk::binding(2, 0)]] RWStructuredBuffer<float4> screenPos;

[numthreads(64, 1, 1)]
void CSMain(uint id : SV_DispatchThreadID) {
    if (id >= gConstants.modifyCount) return;
    const uint key = srcModifyPos[id * 2];
    for (uint later = id + 1; later < gConstants.modifyCount; later++) {
        if (srcModifyPos[later * 2] == key) return;
    }
    const uint vertex = key >> 1;
    const uint value = srcModifyPos[id * 2 + 1];
    const float w = screenPos[vertex].w;
    if ((key & 1u) != 0) {
        screenPos[vertex].z = float(value) / 65536.0 * w;
    } else {
        const float x = float(int(value) >> 16) / 4.0;
        const float y = float(int(value << 16) >> 16) / 4.0;
        screenPos[vertex].x = (x / consoleScreenHalf.x - 1.0) * w;
        screenPos[vertex].y = (1.0 - y / consoleScreenHalf.y) * w;
    }
}
