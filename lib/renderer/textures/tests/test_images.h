#pragma once

// Image files for the texture tests: the fixtures made by other tools, and DDS files built field
// by field.

#include <cstdint>
#include <string>
#include <vector>

namespace Zorv::testing {

// The bytes of a file in the fixtures folder; fails the test when it cannot be read.
std::vector<uint8_t> readFixture(const std::string& name);

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t getU32(const std::vector<uint8_t>& bytes, size_t offset);

// The fields of a DDS header that the decoder reads. A DX10 header follows when fourCC is "DX10".
struct DDSFields {
    uint32_t headerFlags = 0x1007;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t depth = 0;
    uint32_t mipCount = 0;
    uint32_t pixelFormatFlags = 0x4;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint32_t caps2 = 0;
    uint32_t dx10Format = 0;
    uint8_t dx10Dimension = 3;
    uint32_t dx10MiscFlags = 0;
    uint32_t dx10ArraySize = 1;
};

uint32_t fourCC(const char (&code)[5]);

// The header, followed by `dataBytes` bytes counting up from 0 (mod 251, so that no level
// repeats another).
std::vector<uint8_t> makeDDS(const DDSFields& fields, size_t dataBytes = 0);

}  // namespace Zorv::testing
