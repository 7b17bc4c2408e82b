#pragma once

// What the frame's texture binding asks the texture cache per texture: the slot of a texture
// hash and how to sample it. The cache answers under its own lock; a hash it does not hold gets
// slot 0 and scale 1.

#include <cstdint>

namespace Zorv {

struct TextureUse {
    uint32_t index = 0;  // the texture's slot
    float scale[2] = {1.0f, 1.0f};
    float dimensions[3] = {};  // width, height and 1.0, or a replacement's width, height and levels
    bool hasReplacement = false;
    bool hasMipmaps = false;
    bool halfShift = false;
};

class TextureCacheLookup {
public:
    virtual ~TextureCacheLookup() = default;
    // Marks the texture used in the submission frame; false when the hash is not cached.
    virtual bool useTexture(uint64_t hash, uint64_t submissionFrame, TextureUse& out) = 0;
    // The loaded packs hold a replacement for the hash.
    virtual bool hasReplacementHash(uint64_t hash) = 0;
};

}  // namespace Zorv
