#pragma once

// The shaders as HLSL programs for Direct3D 12 on a build that embeds no DXIL, to be compiled by the
// DirectX Shader Compiler at start: each a whole text (includes inlined, defines in front) that
// needs no include handler, its Vulkan bindings given as the registers of the Direct3D 12 back end
// (register number = binding, space = set; push constants b0 in space 0), with its entry point and
// profile.

#include <string>
#include <string_view>
#include <vector>

namespace Zorv {

struct HlslProgram {
    std::string name;  // the module's name, or the render hook program's
    std::string text;
    std::wstring entryPoint;
    std::wstring profile;
};

// Every embedded module but the specialisable raster ones, which Direct3D 12 links as libraries:
// what the fixed pipelines and the uber shader are made of. Throws std::runtime_error when a source
// names an include that is not embedded.
std::vector<HlslProgram> fixedShaderPrograms();

// A program from a text that includes nothing: the render hooks' programs.
HlslProgram hlslProgram(std::string_view name, std::string_view text, std::string_view entryPoint,
                        std::string_view profile);

// The embedded HLSL file `file`, its `#include "..."` lines replaced by the files they name (each
// file once), after one `#define` line for each of `defines` ("NAME" or "NAME=value", separated by
// spaces). Throws std::runtime_error naming a file that is not embedded.
std::string assembleHlsl(std::string_view file, std::string_view defines);

// `text` for Direct3D 12: every `[[vk::binding(b, s)]]` declaration ends in
// `: register(<kind>b, spaces)`, the kind following the declared type (u for RW and
// rasterizer-ordered resources, s for samplers, b for constant buffers, t for the rest); every
// `[[vk::push_constant]]` one in `: register(b0, space0)`; a `[[vk::constant_id]]` constant becomes
// `static`; every other `[[vk::...]]` attribute is dropped.
std::string withDirect3DRegisters(std::string_view text);

}  // namespace Zorv
