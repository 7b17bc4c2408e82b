#pragma once

// The fixed shaders compiled into the program, one entry per module. Each carries its SPIR-V form;
// the DXIL form is empty on builds without Direct3D 12's compiler, where Direct3D 12 compiles the
// modules from their HLSL at start (hlsl_programs.h).

#include <cstdint>
#include <span>

#include "brell/render_interface.h"

namespace Zorv {

enum class ShaderModule : uint32_t {
#define ZORV_SHADER_MODULE(name) name,
#include "shader_modules.inc"
#undef ZORV_SHADER_MODULE
    count
};

struct EmbeddedShader {
    const char* name;
    std::span<const uint32_t> spirv;
    std::span<const uint8_t> dxil;
};

std::span<const EmbeddedShader> embeddedShaders();
const EmbeddedShader& embeddedShader(ShaderModule module);

// Whether every module carries its DXIL form.
bool dxilEmbedded();

// The module's code in the interface's shader format; empty for a format without shaders.
std::span<const uint8_t> shaderCode(const EmbeddedShader& shader, brell::RenderShaderFormat format);

}  // namespace Zorv
