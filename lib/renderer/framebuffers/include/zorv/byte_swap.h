#pragma once

// Moving framebuffer bytes between RDRAM, where each 32-bit word lies in host order, and the GPU
// buffers, which hold the console's byte order (every word byte-swapped). The console byte at
// address a lies at host byte a XOR 3.

#include <cstddef>
#include <cstdint>

namespace Zorv {

class RDRAM;

// Each of `words` 32-bit words of src reversed into dst, eight at a time; no alignment needed.
void byteSwapWords(uint8_t* dst, const uint8_t* src, size_t words);

// The console bytes of RDRAM [address, address + length) into `out`; zeros past the memory.
void readConsoleBytes(const RDRAM& rdram, uint32_t address, uint8_t* out, size_t length);

// Writes console-order bytes into RDRAM from `address`; what lies past the memory is dropped. Whole
// words are swapped in place, a partial word at either end byte by byte, its other bytes kept.
void writeConsoleBytes(RDRAM& rdram, uint32_t address, const uint8_t* bytes, size_t length);

}  // namespace Zorv
