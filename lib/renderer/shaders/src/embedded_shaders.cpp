/*
 * Serves the shader code built into the program from one constant table, indexed by ShaderModule.
 * The table is generated from a list of modules, whose order must match the enum, as the assertion
 * compares only the counts. The spans point at static data.
 */
#include "zorv/embedded_shaders.h"

#include <algorithm>
#include <iterator>

#include "shader_module_data.inc"

namespace Zorv {
namespace {

const EmbeddedShader shaders[] = {
#define ZORV_SHADER_MODULE(name) {#name, zorvShader_##name, {}},
#include "shader_modules.inc"
#undef ZORV_SHADER_MODULE
};
static_assert(std::size(shaders) == static_cast<size_t>(ShaderModule::count));

}  // namespace

std::span<const EmbeddedShader> embeddedShaders() { return shaders; }

const EmbeddedShader& embeddedShader(ShaderModule module) { return shaders[static_cast<size_t>(module)]; }

// One module without DXIL is enough to make this false.
bool dxilEmbedded() {
    return std::all_of(std::begin(shaders), std::end(shaders), [](const EmbeddedShader& shader) { return !shader.dxil.empty(); });
}

std::span<const uint8_t> shaderCode(const EmbeddedShader& shader, brell::RenderShaderFormat format) {
    switch (format) {
        case brell::RenderShaderFormat::SPIRV:
            return {reinterpret_cast<const uint8_t*>(shader.spirv.data()), shader.spirv.size_bytes()};
        case brell::RenderShaderFormat::DXIL:
            return shader.dxil;
        default:
            return {};
    }
}

}  // namespace Zorv
