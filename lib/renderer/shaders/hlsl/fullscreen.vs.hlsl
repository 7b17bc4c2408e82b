// One triangle that covers the viewport, from the vertex index alone; TEXCOORD0 runs 0..1 over it.

struct FullscreenOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

FullscreenOutput VSMain(uint vertexId : SV_VertexID) {
    FullscreenOutput output;
    const float2 corner = float2((vertexId << 1) & 2, vertexId & 2);
    output.uv = corner;
    output.position = float4(corner * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    return output;
}
