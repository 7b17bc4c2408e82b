#pragma once

// Fixes of compiled SPIR-V that glslang's HLSL front end cannot express, and the C header form the
// build embeds modules in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spirv_patch {

// A pixel shader with dual-source blending writes its second colour to Location 1, since glslang
// ignores [[vk::index]]; Vulkan wants it at Location 0, Index 1. Moves every output at Location 1
// there when an output at Location 0 exists. Returns false, leaving the words alone, when the
// words are not a SPIR-V module.
bool makeDualSourceOutputs(std::vector<uint32_t>& words);

// The module as a C header declaring `const uint32_t name[]`, as glslang's --vn writes it.
std::string cHeader(const std::vector<uint32_t>& words, std::string_view name);

}  // namespace spirv_patch
