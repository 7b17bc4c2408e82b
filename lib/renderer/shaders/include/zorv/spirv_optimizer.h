#pragma once

// Specialises an analysed SPIR-V module: its specialisation constants become constants, integer
// and boolean expressions of constants are evaluated, branches and switches on known values are
// made unconditional, blocks no longer reached are removed with whatever only they used, and debug
// names are dropped. The output stays valid structured SPIR-V. Working storage is per thread, so
// one module may be specialised on many threads at once; a warm thread allocates nothing.

#include <cstdint>
#include <vector>

#include "zorv/spirv_shader.h"

namespace Zorv {

class SpirvOptimizer {
public:
    struct SpecConstant {
        uint32_t specId = 0;
        std::vector<uint32_t> values;
    };

    // Writes the specialised module into `output`. Without `optimize` only the constants are
    // patched, their SpecId decorations removed and phis fixed. On failure prints why on standard
    // error and leaves `output` empty: a half-processed module must never reach a device.
    static bool run(const SpirvShader& shader, const SpecConstant* constants, uint32_t constantCount,
                    std::vector<uint32_t>& output, bool optimize);
};

}  // namespace Zorv
