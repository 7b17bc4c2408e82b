/*
 * Reads fixture files whole and builds DDS files in memory for the texture tests. makeDDS writes
 * each header field with putU32 at its fixed byte offset, and fourCC packs a code in the same
 * little-endian order, so its letters land in the file as spelled. getU32 reads such a value back.
 */
#include "test_images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace Zorv::testing {

// EXPECT_TRUE does not stop the test: for a file that cannot be opened, the caller goes on with an
// empty vector.
std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream file(std::string(ZORV_TEXTURE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The lowest byte goes first, so 0x1007 is stored as 07 10 00 00. The vector must already reach
// offset + 4, as nothing here grows it.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

std::vector<uint8_t> makeDDS(const DDSFields& fields, size_t dataBytes) {
    const bool dx10 = fields.fourCC == fourCC("DX10");
    const size_t headerSize = dx10 ? 148 : 128;
    // The vector starts zeroed, so header fields not written below read as 0.
    std::vector<uint8_t> bytes(headerSize + dataBytes);
    putU32(bytes, 0, fourCC("DDS "));
    putU32(bytes, 4, 124);
    putU32(bytes, 8, fields.headerFlags);
    putU32(bytes, 12, fields.height);
    putU32(bytes, 16, fields.width);
    putU32(bytes, 24, fields.depth);
    putU32(bytes, 28, fields.mipCount);
    putU32(bytes, 76, 32);
    putU32(bytes, 80, fields.pixelFormatFlags);
    putU32(bytes, 84, fields.fourCC);
    putU32(bytes, 88, fields.bitCount);
    for (int i = 0; i < 4; i++) putU32(bytes, 92 + 4 * i, fields.masks[i]);
    putU32(bytes, 108, 0x1000);
    putU32(bytes, 112, fields.caps2);
    if (dx10) {
        putU32(bytes, 128, fields.dx10Format);
        putU32(bytes, 132, fields.dx10Dimension);
        putU32(bytes, 136, fields.dx10MiscFlags);
        putU32(bytes, 140, fields.dx10ArraySize);
    }
    for (size_t i = 0; i < dataBytes; i++) bytes[headerSize + i] = uint8_t(i % 251);
    return bytes;
}

}  // namespace Zorv::testing
