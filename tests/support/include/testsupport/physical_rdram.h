#pragma once

// The console memory as the renderer sees it: physical offsets (0 is game address 0x80000000),
// with the RDRAM addressing rule of the synthetic memory (words in host byte order, halfwords at
// XOR 2, bytes at XOR 3), and builders of the console records that display lists point at. The
// layouts are the console's: every offset below is the byte's position in the console's
// big-endian view of the record.

#include <array>
#include <cstdint>
#include <span>

#include "testsupport/rdram.h"

namespace testsupport {

// One display-list command: w0 (opcode in the top byte), then w1.
struct GBICommand {
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;

    friend bool operator==(const GBICommand&, const GBICommand&) = default;
};

// A vertex of the console's 16-byte layout; r, g, b are the normal's x, y, z when lighting is on.
struct ConsoleVertex {
    std::int16_t x = 0, y = 0, z = 0;
    std::uint16_t flag = 0;
    std::int16_t s = 0, t = 0;  // 10.5
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The sprite microcodes' object sprite (uObjSprite).
struct ObjectSprite {
    std::int16_t objX = 0;           // 10.2
    std::uint16_t scaleW = 1 << 10;  // 5.10
    std::uint16_t imageW = 0;        // 10.5
    std::uint16_t paddingX = 0;
    std::int16_t objY = 0;
    std::uint16_t scaleH = 1 << 10;
    std::uint16_t imageH = 0;
    std::uint16_t paddingY = 0;
    std::uint16_t imageStride = 0;  // 64-bit words
    std::uint16_t imageAdrs = 0;    // TMEM word address
    std::uint8_t imageFmt = 0, imageSiz = 0, imagePal = 0, imageFlags = 0;
};

// The sprite microcodes' texture load (uObjTxtr).
struct ObjectTextureLoad {
    std::uint32_t type = 0;   // low six bits: 0x33 block, 0x34 tile, 0x30 palette
    std::uint32_t image = 0;  // segmented
    std::uint16_t tmem = 0, tsize = 0, tline = 0, sid = 0;
    std::uint32_t flag = 0, mask = 0;
};

// The object matrix of G_OBJ_MOVEMEM (uObjMtx): four 16.16 elements, then the 2D part.
struct ObjectMatrix {
    std::int32_t m1 = 1 << 16, m2 = 0, m3 = 0, m4 = 1 << 16;
    std::int16_t x = 0, y = 0;                                 // 10.2
    std::uint16_t baseScaleX = 1 << 10, baseScaleY = 1 << 10;  // 5.10
};

// A background (uObjBg): the copy form's tmem fields and the scaled form's scale fields share
// their place.
struct Background {
    std::uint16_t imageX = 0;  // 10.5
    std::uint16_t imageW = 0;  // 10.2
    std::int16_t frameX = 0;   // 10.2
    std::uint16_t frameW = 0;
    std::uint16_t imageY = 0, imageH = 0;
    std::int16_t frameY = 0;
    std::uint16_t frameH = 0;
    std::uint32_t imagePtr = 0;  // segmented
    std::uint16_t imageLoad = 0;
    std::uint8_t imageFmt = 0, imageSiz = 0;
    std::uint16_t imagePal = 0, imageFlip = 0;
    std::uint16_t tmemWOrScaleW = 0, tmemHOrScaleH = 0;
    std::int32_t imageYorig = 0;  // the scaled form only
};

class PhysicalRdram {
public:
    explicit PhysicalRdram(std::size_t size = 8u << 20) : memory_(size) {}

    std::uint8_t* base() { return memory_.base(); }
    std::size_t size() const { return memory_.size(); }
    // The same memory at game addresses.
    Rdram& memory() { return memory_; }

    std::uint8_t read8(std::uint32_t offset) const { return memory_.read_u8(kseg0_base + offset); }
    std::uint16_t read16(std::uint32_t offset) const { return memory_.read_u16(kseg0_base + offset); }
    std::uint32_t read32(std::uint32_t offset) const { return memory_.read_u32(kseg0_base + offset); }
    void write8(std::uint32_t offset, std::uint8_t value) { memory_.write_u8(kseg0_base + offset, value); }
    void write16(std::uint32_t offset, std::uint16_t value) { memory_.write_u16(kseg0_base + offset, value); }
    void write32(std::uint32_t offset, std::uint32_t value) { memory_.write_u32(kseg0_base + offset, value); }
    void writeFloat(std::uint32_t offset, float value) { memory_.write_f32(kseg0_base + offset, value); }
    // Bytes as the console sees a byte string.
    void writeBytes(std::uint32_t offset, const void* data, std::size_t count) {
        memory_.write_bytes(kseg0_base + offset, data, count);
    }

    // Each command's w0 at its offset, w1 four bytes on. Returns the offset after the last.
    std::uint32_t writeCommands(std::uint32_t offset, std::span<const GBICommand> commands);

    // The 16.16 matrix: the integer halves row by row, then the fraction halves.
    void writeFixedMatrix(std::uint32_t offset, const float (&m)[4][4]);
    void writeFloatMatrix(std::uint32_t offset, const float (&m)[4][4]);
    // Scale and translate, x and y in quarter pixels.
    void writeViewport(std::uint32_t offset, const std::array<std::int16_t, 3>& scale,
                       const std::array<std::int16_t, 3>& translate);
    void writeVertex(std::uint32_t offset, const ConsoleVertex& vertex);
    // The 12-byte vertex whose colour is a byte offset into the vertex-colour table.
    void writeColorIndexedVertex(std::uint32_t offset, std::int16_t x, std::int16_t y, std::int16_t z,
                                 std::uint8_t colorOffset, std::int16_t s, std::int16_t t);
    // The 24-byte vertex of the extended GBI, with its previous position.
    void writeVertexWithPrevious(std::uint32_t offset, const ConsoleVertex& vertex,
                                 const std::array<std::int16_t, 3>& previous);
    // A directional light's colour (twice) and direction.
    void writeDirectionalLight(std::uint32_t offset, const std::array<std::uint8_t, 3>& color,
                               const std::array<std::int8_t, 3>& direction);
    // A point light: colour (twice) with the three attenuation factors, and the position.
    void writePointLight(std::uint32_t offset, const std::array<std::uint8_t, 3>& color, std::uint8_t kc,
                         std::uint8_t kl, std::uint8_t kq, const std::array<std::int16_t, 3>& position);
    void writeObjectSprite(std::uint32_t offset, const ObjectSprite& sprite);
    void writeObjectTextureLoad(std::uint32_t offset, const ObjectTextureLoad& load);
    void writeObjectMatrix(std::uint32_t offset, const ObjectMatrix& matrix);
    void writeBackground(std::uint32_t offset, const Background& background);

private:
    Rdram memory_;
};

}  // namespace testsupport
