/*
 * Holds the part of the wrapper that needs no COM: it picks the compiler's options for a profile
 * and format, and turns an error buffer into an exception. Both are static and touch no instance,
 * so the Windows code calls them from its compile path. Elsewhere the rest of the class is defined
 * here as stubs that report no compiler and only empty the output they are given.
 */
#include "zorv/dxc_compiler.h"

#include <stdexcept>
#include <string>

namespace Zorv {

std::vector<std::wstring> DxcCompiler::compileArguments(const std::wstring& profile,
                                                        brell::RenderShaderFormat format) {
    std::vector<std::wstring> arguments{L"-Qstrip_debug"};
    switch (format) {
        case brell::RenderShaderFormat::SPIRV:
            arguments.insert(arguments.end(), {L"-spirv", L"-fvk-use-dx-layout"});
            // The first match wins: "vs_6_3" gets the Y inversion, "lib_6_3" the ray tracing
            // target, and "ps_6_3" neither.
            if (profile.size() >= 2 && profile.find(L"vs") != std::wstring::npos) {
                arguments.emplace_back(L"-fvk-invert-y");
            } else if (profile.size() >= 3 && profile.find(L"lib") != std::wstring::npos) {
                arguments.insert(arguments.end(),
                                 {L"-fspv-target-env=vulkan1.1spirv1.4", L"-fspv-extension=SPV_KHR_ray_tracing"});
            }
            return arguments;
        case brell::RenderShaderFormat::DXIL:
            arguments.emplace_back(L"-Qstrip_reflect");
            return arguments;
        default:
            // An empty list means the format is refused; a supported one holds at least
            // -Qstrip_debug.
            return {};
    }
}

void DxcCompiler::throwCompileError(const void* errorBytes, size_t errorSize) {
    if (errorBytes == nullptr) throw std::runtime_error("Failed to get shader compiler error");
    // The buffer need not end in a zero byte.
    std::string text(static_cast<const char*>(errorBytes), errorSize);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    throw std::runtime_error("Shader compilation error: " + text);
}

#ifndef _WIN32
// Only Direct3D 12 compiles shaders: elsewhere no compiler is loaded, by design.
struct DxcCompiler::Instances {};

DxcCompiler::DxcCompiler() = default;
// Defaulted only here, where Instances is complete, because unique_ptr cannot delete an incomplete
// type.
DxcCompiler::~DxcCompiler() = default;

bool DxcCompiler::available() const { return false; }

std::string DxcCompiler::version() const { return {}; }

void DxcCompiler::compile(const std::string&, const std::wstring&, const std::wstring&, brell::RenderShaderFormat,
                          DxcBlob& output) {
    output.bytes.clear();
}

void DxcCompiler::link(const std::wstring&, const std::wstring&, const DxcBlob* const*, const wchar_t* const*,
                       uint32_t, DxcBlob& output) {
    output.bytes.clear();
}
#endif

}  // namespace Zorv
