// Two colours for dual-source blending: the blend takes the second as its source-1 factor.

struct Output {
    float4 color : SV_Target0;
    [[vk::index(1)]] float4 blend : SV_Target1;
};

Output PSMain(float4 position : SV_Position) {
    Output output;
    output.color = float4(1.0, 0.5, 0.25, 1.0);
    output.blend = float4(0.5, 0.5, 0.5, 0.5);
    return output;
}
