#pragma once

#include <cstdint>
#include <span>

namespace platform {

// Overwrites bytes of the program's own machine code (a function's entry) in place. The pages
// stay executable throughout, as other threads may be running them; the write is made with
// read-write-execute access over every page the bytes touch, and those pages are read-execute
// again afterwards. False, with nothing written, when the system refuses the access change.
bool patch_code(void* address, std::span<const std::uint8_t> bytes);

}  // namespace platform
