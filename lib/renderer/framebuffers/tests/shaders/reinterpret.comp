#version 450
// Stand-in for the reinterpretation shader, with its interface: each destination texel takes the
// source texel at its position with red and blue exchanged, so that a test sees it ran.
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D gOutput;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} gConstants;

void main() {
    const uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= gConstants.resolution.x || texel.y >= gConstants.resolution.y) return;
    imageStore(gOutput, ivec2(texel), texelFetch(gInputColor, ivec2(texel), 0).bgra);
}
