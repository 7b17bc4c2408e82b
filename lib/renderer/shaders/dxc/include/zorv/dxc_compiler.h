#pragma once

// The DirectX Shader Compiler behind the specialised raster shaders of Direct3D 12: HLSL text to a
// DXIL library (or SPIR-V), and DXIL libraries linked into a shader. Its COM calls exist only on
// Windows; elsewhere the wrapper holds no compiler, loads nothing and hands out no blobs, which is
// all a Vulkan build asks of it (Vulkan specialises SPIR-V and never compiles). Each compile
// worker has a wrapper of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brell/render_interface.h"

namespace Zorv {

// A compiled or linked shader; empty when the compiler could not give one.
struct DxcBlob {
    std::vector<uint8_t> bytes;
    bool empty() const { return bytes.empty(); }
};

class DxcCompiler {
public:
    DxcCompiler();
    ~DxcCompiler();
    DxcCompiler(const DxcCompiler&) = delete;
    DxcCompiler& operator=(const DxcCompiler&) = delete;

    // The compiler's options for a target profile and shader format; empty for a format it
    // cannot write.
    static std::vector<std::wstring> compileArguments(const std::wstring& profile, brell::RenderShaderFormat format);

    // Throw std::runtime_error with "Shader compilation error: " and the compiler's text when
    // the source does not compile or the libraries do not link. Set-up failures print their
    // message on standard error and leave `output` empty.
    void compile(const std::string& source, const std::wstring& entryPoint, const std::wstring& profile,
                 brell::RenderShaderFormat format, DxcBlob& output);
    void link(const std::wstring& entryPoint, const std::wstring& profile, const DxcBlob* const* libraries,
              const wchar_t* const* libraryNames, uint32_t libraryCount, DxcBlob& output);

    // Whether a compiler was loaded: only on Windows with the compiler's library at hand.
    bool available() const;

    // The compiler's version ("1.8", with "+<commit count>.<commit>" where it tells them); empty
    // when there is no compiler or it does not say.
    std::string version() const;

    // The error of a failed operation, from its error buffer's bytes (null when that buffer could
    // not be read): the message is cut at the first zero byte.
    [[noreturn]] static void throwCompileError(const void* errorBytes, size_t errorSize);

private:
    struct Instances;
    std::unique_ptr<Instances> instances;
};

}  // namespace Zorv
