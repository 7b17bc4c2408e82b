#version 450
// Stand-in for the texture-copy shader, with its interface: each pixel takes the source texel at
// the rectangle's corner plus its own position.
#extension GL_EXT_samplerless_texture_functions : require

layout(set = 0, binding = 1) uniform texture2D gInput;

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} gConstants;

layout(location = 0) out vec4 color;

void main() {
    color = texelFetch(gInput, ivec2(gConstants.uvScroll + floor(gl_FragCoord.xy)), 0);
}
