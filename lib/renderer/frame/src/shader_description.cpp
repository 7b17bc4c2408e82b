/*
 * Hashes a shader description and writes its parameters out as HLSL statements that declare and
 * fill a local rp.
 */
#include <xxhash.h>

#include <string>

#include "zorv/draw_call.h"

namespace Zorv {

// Covers the object's raw bytes, so any layout change alters the hash.
uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(ShaderDescription)); }

std::string ShaderDescription::renderParamsHLSL() const {
    std::string text;
    text.reserve(128);
    text += "RenderParams rp;";
    text += "rp.omL = " + std::to_string(omL) + "U;";
    text += "rp.omH = " + std::to_string(omH) + "U;";
    text += "rp.ccL = " + std::to_string(ccL) + "U;";
    text += "rp.ccH = " + std::to_string(ccH) + "U;";
    text += "rp.flags = " + std::to_string(flags) + ";";
    return text;
}

}  // namespace Zorv
