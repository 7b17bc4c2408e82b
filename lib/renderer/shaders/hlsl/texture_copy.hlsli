// The push constants of the texture copy and the resolve: the source rectangle's corner and size,
// and for the copy whether it takes the image's RDRAM pixels, of that format and pixel size.

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
    uint asRDRAM;
    uint fmt;
    uint siz;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;
