// The UI's two programs. The vertex stage places the engine's 2D vertices through the pushed
// transform (projection times the engine's transform) after their translation; the pixel stage
// tints the texture with the vertex colour (untextured geometry samples a white texture).

struct Input {
    float4x4 transform;
    float2 translation;
};

[[vk::push_constant]] ConstantBuffer<Input> gInput;
[[vk::binding(1, 0)]] SamplerState gSampler;
[[vk::binding(2, 1)]] Texture2D<float4> gTexture;

struct VertexOutput {
    float4 position : SV_Position;
    [[vk::location(0)]] float4 color : COLOR;
    [[vk::location(1)]] float2 uv : TEXCOORD;
};

VertexOutput VSMain([[vk::location(0)]] float2 position : POSITION, [[vk::location(1)]] float4 color : COLOR,
                    [[vk::location(2)]] float2 uv : TEXCOORD) {
    VertexOutput output;
    // The projection is Direct3D's, whose clip space has y up; the Vulkan build turns it over.
    output.position = mul(gInput.transform, float4(position + gInput.translation, 0.0, 1.0));
    output.color = color;
    output.uv = uv;
    return output;
}

float4 PSMain(VertexOutput input) : SV_Target {
    return gTexture.Sample(gSampler, input.uv) * input.color;
}
