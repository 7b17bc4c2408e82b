// Decodes console texture memory into RGBA32 texels, by the rules of tmem_texel.hlsli.

struct TextureDecodeCB {
    uint2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

[[vk::push_constant]] ConstantBuffer<TextureDecodeCB> gConstants;
[[vk::binding(1, 0)]] Texture1D<uint> TMEM;
[[vk::binding(2, 0)]] RWTexture2D<float4> RGBA32;

uint tmemByte(uint tmem, uint address) { return TMEM.Load(int2(address & 0xFFFu, 0)); }

#include "tmem_texel.hlsli"

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.Resolution.x || id.y >= gConstants.Resolution.y) return;
    TmemTile tile;
    tile.tmem = 0;
    tile.fmt = gConstants.fmt;
    tile.siz = gConstants.siz;
    tile.address = gConstants.address;
    tile.stride = gConstants.stride;
    tile.tlut = gConstants.tlut;
    tile.palette = gConstants.palette;
    RGBA32[id] = tmemTexel(tile, id.x, id.y);
}
