#version 450
// Reads one mip level of a texture back as 8-bit RGBA words, one per texel, row after row.
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D image;
layout(set = 0, binding = 1, std430) buffer Texels {
    uint texels[];
};

layout(push_constant) uniform Level {
    uint width;
    uint height;
    int level;
    uint first;  // index of the level's first texel in the buffer
} params;

void main() {
    const uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= params.width || texel.y >= params.height) return;
    texels[params.first + texel.y * params.width + texel.x] =
        packUnorm4x8(texelFetch(image, ivec2(texel), params.level));
}
