// The push constants of the texture copy and the resolve: the source rectangle's corner and size.

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;
