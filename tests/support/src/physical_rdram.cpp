/*
 * Writes graphics structures into a PhysicalRdram for tests, field by field at fixed byte offsets
 * from a start the caller gives. The larger writers build on write8, write16, write32 and
 * writeFloat, and signed 16-bit fields pass through half first. Padding that a writer covers is
 * set to zero, so old memory contents do not show there. Apart from writeCommands, which returns
 * the offset after its last command, the caller works out where the next structure goes.
 */
#include "testsupport/physical_rdram.h"

#include <cmath>

namespace testsupport {
namespace {

// Keeps the low 16 bits, so a negative value becomes its two's complement: -2 gives 0xFFFE.
std::uint16_t half(std::int32_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

// Two words a command, eight bytes in all: three commands at 0x100 return 0x118, where a further
// call can go on. An empty span returns the offset unchanged.
std::uint32_t PhysicalRdram::writeCommands(std::uint32_t offset, std::span<const GBICommand> commands) {
    for (const GBICommand& command : commands) {
        write32(offset, command.w0);
        write32(offset + 4, command.w1);
        offset += 8;
    }
    return offset;
}

// Fixed point with 16 fraction bits, split in two blocks: the sixteen upper halves fill bytes 0 to
// 31 and the sixteen lower halves bytes 32 to 63, both row by row.
void PhysicalRdram::writeFixedMatrix(std::uint32_t offset, const float (&m)[4][4]) {
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 4; column++) {
            // 1.5 becomes 0x18000, stored as 0x0001 and 0x8000. -0.5 becomes -0x8000, stored as
            // 0xFFFF and 0x8000, since the shift keeps the sign.
            const std::int64_t fixed = std::llround(static_cast<double>(m[row][column]) * 65536.0);
            const std::uint32_t element = static_cast<std::uint32_t>(row * 4 + column) * 2;
            write16(offset + element, half(static_cast<std::int32_t>(fixed >> 16)));
            write16(offset + 32 + element, half(static_cast<std::int32_t>(fixed & 0xFFFF)));
        }
    }
}

// Sixteen floats row by row in 64 bytes, with no split as in writeFixedMatrix: row 1, column 2
// lies at byte 24.
void PhysicalRdram::writeFloatMatrix(std::uint32_t offset, const float (&m)[4][4]) {
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 4; column++) {
            writeFloat(offset + static_cast<std::uint32_t>(row * 4 + column) * 4, m[row][column]);
        }
    }
}

// Each triple takes a slot of four halfwords, so translate starts at byte 8 and the fourth
// halfword of both is zero.
void PhysicalRdram::writeViewport(std::uint32_t offset, const std::array<std::int16_t, 3>& scale,
                                  const std::array<std::int16_t, 3>& translate) {
    for (std::uint32_t i = 0; i < 3; i++) {
        write16(offset + i * 2, half(scale[i]));
        write16(offset + 8 + i * 2, half(translate[i]));
    }
    write16(offset + 6, 0);
    write16(offset + 14, 0);
}

void PhysicalRdram::writeVertex(std::uint32_t offset, const ConsoleVertex& vertex) {
    write16(offset + 0, half(vertex.x));
    write16(offset + 2, half(vertex.y));
    write16(offset + 4, half(vertex.z));
    write16(offset + 6, vertex.flag);
    write16(offset + 8, half(vertex.s));
    write16(offset + 10, half(vertex.t));
    write8(offset + 12, vertex.r);
    write8(offset + 13, vertex.g);
    write8(offset + 14, vertex.b);
    write8(offset + 15, vertex.a);
}

// Takes 12 bytes against the 16 of writeVertex: the vertex has no colour of its own, and byte 7
// holds colorOffset instead.
void PhysicalRdram::writeColorIndexedVertex(std::uint32_t offset, std::int16_t x, std::int16_t y, std::int16_t z,
                                            std::uint8_t colorOffset, std::int16_t s, std::int16_t t) {
    write16(offset + 0, half(x));
    write16(offset + 2, half(y));
    write16(offset + 4, half(z));
    write8(offset + 6, 0);
    write8(offset + 7, colorOffset);
    write16(offset + 8, half(s));
    write16(offset + 10, half(t));
}

// A normal 16-byte vertex followed by the previous position, padded to eight bytes, which makes 24
// bytes a vertex.
void PhysicalRdram::writeVertexWithPrevious(std::uint32_t offset, const ConsoleVertex& vertex,
                                            const std::array<std::int16_t, 3>& previous) {
    writeVertex(offset, vertex);
    for (std::uint32_t i = 0; i < 3; i++) write16(offset + 16 + i * 2, half(previous[i]));
    write16(offset + 22, 0);
}

// The colour is written twice, at bytes 0 and 4, and the signed direction follows at byte 8. The
// rest of the 16 bytes is zero.
void PhysicalRdram::writeDirectionalLight(std::uint32_t offset, const std::array<std::uint8_t, 3>& color,
                                          const std::array<std::int8_t, 3>& direction) {
    for (std::uint32_t i = 0; i < 3; i++) {
        write8(offset + i, color[i]);
        write8(offset + 4 + i, color[i]);
        write8(offset + 8 + i, static_cast<std::uint8_t>(direction[i]));
    }
    write8(offset + 3, 0);
    write8(offset + 7, 0);
    for (std::uint32_t i = 11; i < 16; i++) write8(offset + i, 0);
}

// Shares the 16 bytes of writeDirectionalLight, but kc, kl and kq go in bytes 3, 7 and 14, and a
// 16-bit position takes bytes 8 to 13.
void PhysicalRdram::writePointLight(std::uint32_t offset, const std::array<std::uint8_t, 3>& color, std::uint8_t kc,
                                    std::uint8_t kl, std::uint8_t kq, const std::array<std::int16_t, 3>& position) {
    for (std::uint32_t i = 0; i < 3; i++) {
        write8(offset + i, color[i]);
        write8(offset + 4 + i, color[i]);
        write16(offset + 8 + i * 2, half(position[i]));
    }
    write8(offset + 3, kc);
    write8(offset + 7, kl);
    write8(offset + 14, kq);
    write8(offset + 15, 0);
}

// The horizontal fields fill bytes 0 to 7 and the vertical ones repeat their order in bytes 8 to
// 15. The image's description ends the 24 bytes.
void PhysicalRdram::writeObjectSprite(std::uint32_t offset, const ObjectSprite& sprite) {
    write16(offset + 0, half(sprite.objX));
    write16(offset + 2, sprite.scaleW);
    write16(offset + 4, sprite.imageW);
    write16(offset + 6, sprite.paddingX);
    write16(offset + 8, half(sprite.objY));
    write16(offset + 10, sprite.scaleH);
    write16(offset + 12, sprite.imageH);
    write16(offset + 14, sprite.paddingY);
    write16(offset + 16, sprite.imageStride);
    write16(offset + 18, sprite.imageAdrs);
    write8(offset + 20, sprite.imageFmt);
    write8(offset + 21, sprite.imageSiz);
    write8(offset + 22, sprite.imagePal);
    write8(offset + 23, sprite.imageFlags);
}

void PhysicalRdram::writeObjectTextureLoad(std::uint32_t offset, const ObjectTextureLoad& load) {
    write32(offset + 0, load.type);
    write32(offset + 4, load.image);
    write16(offset + 8, load.tmem);
    write16(offset + 10, load.tsize);
    write16(offset + 12, load.tline);
    write16(offset + 14, load.sid);
    write32(offset + 16, load.flag);
    write32(offset + 20, load.mask);
}

// The four 32-bit elements come first, then the 16-bit position and base scales, 24 bytes in all.
void PhysicalRdram::writeObjectMatrix(std::uint32_t offset, const ObjectMatrix& matrix) {
    write32(offset + 0, static_cast<std::uint32_t>(matrix.m1));
    write32(offset + 4, static_cast<std::uint32_t>(matrix.m2));
    write32(offset + 8, static_cast<std::uint32_t>(matrix.m3));
    write32(offset + 12, static_cast<std::uint32_t>(matrix.m4));
    write16(offset + 16, half(matrix.x));
    write16(offset + 18, half(matrix.y));
    write16(offset + 20, matrix.baseScaleX);
    write16(offset + 22, matrix.baseScaleY);
}

// Fills 40 bytes. The halfwords at 28 and 30 hold either a tmem value or a scale, as the caller
// chose for the kind of background.
void PhysicalRdram::writeBackground(std::uint32_t offset, const Background& background) {
    write16(offset + 0, background.imageX);
    write16(offset + 2, background.imageW);
    write16(offset + 4, half(background.frameX));
    write16(offset + 6, background.frameW);
    write16(offset + 8, background.imageY);
    write16(offset + 10, background.imageH);
    write16(offset + 12, half(background.frameY));
    write16(offset + 14, background.frameH);
    write32(offset + 16, background.imagePtr);
    write16(offset + 20, background.imageLoad);
    write8(offset + 22, background.imageFmt);
    write8(offset + 23, background.imageSiz);
    write16(offset + 24, background.imagePal);
    write16(offset + 26, background.imageFlip);
    write16(offset + 28, background.tmemWOrScaleW);
    write16(offset + 30, background.tmemHOrScaleH);
    write32(offset + 32, static_cast<std::uint32_t>(background.imageYorig));
    write32(offset + 36, 0);
}

}  // namespace testsupport
