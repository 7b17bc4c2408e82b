#pragma once

// The DXIL of the programs Direct3D 12 draws with on a build that embeds none: compiled at start by
// the DirectX Shader Compiler, or read back from the cache file an earlier start wrote with the same
// compiler. Each program is keyed by the digest of its text, entry point and profile, so a changed
// shader compiles again and nothing else does. Built once on the graphics thread before the device,
// read-only afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorv/hlsl_programs.h"

namespace Zorv {

class DxilShaders {
public:
    // Compiles `program` into `dxil`; the error text, or empty on success. Called from several
    // threads at once.
    using Compile = std::function<std::string(const HlslProgram& program, std::vector<uint8_t>& dxil)>;

    // Reads `cacheFile` when it was written by `compilerVersion`, compiles the programs it lacks on up
    // to `threads` threads, and writes the file anew when any compiled. An empty `compilerVersion` (a
    // compiler that does not say) or an empty path uses no file. False when a program did not compile,
    // each failure printed on standard error.
    bool build(std::span<const HlslProgram> programs, const Compile& compile, std::string_view compilerVersion,
               const std::filesystem::path& cacheFile, uint32_t threads);

    // The program's DXIL; empty for a name that was not built.
    std::span<const uint8_t> code(std::string_view name) const;

    // Of the last `build`: programs compiled, and programs read from the cache file.
    uint32_t compiledCount() const { return compiled; }
    uint32_t cachedCount() const { return cached; }

private:
    std::unordered_map<std::string, std::vector<uint8_t>> shaders;
    uint32_t compiled = 0;
    uint32_t cached = 0;
};

// The key of a program in the cache file.
uint64_t dxilCacheKey(const HlslProgram& program);

}  // namespace Zorv
