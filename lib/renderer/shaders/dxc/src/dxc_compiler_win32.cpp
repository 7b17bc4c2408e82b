// The wrapper's COM side: the DirectX Shader Compiler's library is loaded at run time, so that the
// program starts (and draws with the uber shader) on a machine that lacks it.

#include <cstdio>
#include <string>
#include <utility>

#include "dxc_interfaces.h"
#include "zorv/dxc_compiler.h"

namespace Zorv {
namespace {

// Owns one COM reference.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(ComRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        // Without this check a self-move would release the object and then keep nothing.
        if (this != &other) {
            reset();
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Gives a call the slot to write its new reference into. Whatever was held is released first,
    // since the call overwrites the pointer and the old reference would leak.
    T** put() {
        reset();
        return &object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        // The pointer is nulled before Release runs, so a second reset does nothing.
        if (object != nullptr) std::exchange(object, nullptr)->Release();
    }

private:
    T* object = nullptr;
};

void printFailure(const char* what, HRESULT result) {
    // HRESULT is signed, so it is cast to print as plain hex: E_FAIL shows as 0x80004005.
    std::fprintf(stderr, "%s failed with error code 0x%lX.\n", what, static_cast<unsigned long>(result));
}

// Copies a successful result's blob into the output; a failed one raises the compiler's text.
void takeResult(Dxc::IDxcOperationResult* result, DxcBlob& output) {
    // Starts as a failure and returns to one when GetStatus itself fails, so a status that cannot
    // be read counts as a failed operation.
    HRESULT status = E_FAIL;
    if (FAILED(result->GetStatus(&status))) status = E_FAIL;
    if (FAILED(status)) {
        ComRef<Dxc::IDxcBlobEncoding> errors;
        if (FAILED(result->GetErrorBuffer(errors.put())) || !errors) DxcCompiler::throwCompileError(nullptr, 0);
        // The exception copies the text before unwinding releases `errors`, so the message does
        // not depend on the buffer.
        DxcCompiler::throwCompileError(errors->GetBufferPointer(), errors->GetBufferSize());
    }
    ComRef<Dxc::IDxcBlob> blob;
    // A success without a blob adds nothing: the output stays empty, as compile and link cleared
    // it beforehand.
    if (FAILED(result->GetResult(blob.put())) || !blob) return;
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    // The bytes are copied because the blob is released on return.
    output.bytes.assign(bytes, bytes + blob->GetBufferSize());
}

}  // namespace

// Everything obtained from the loaded library. The linker is not kept here: link creates one for
// each call through createInstance.
struct DxcCompiler::Instances {
    HMODULE library = nullptr;
    Dxc::CreateInstanceProc createInstance = nullptr;
    ComRef<Dxc::IDxcCompiler> compiler;
    ComRef<Dxc::IDxcUtils> utils;

    // The COM objects' code lives in the library, so they must be released before it is unloaded.
    // Left to the members' own destructors, Release would run after FreeLibrary and call into
    // unmapped code.
    ~Instances() {
        compiler.reset();
        utils.reset();
        if (library != nullptr) FreeLibrary(library);
    }
};

// Loads the library, finds its entry point, then creates the compiler and the utilities. A failure
// at any step is printed and ends the set-up without throwing; the wrapper still exists, but
// available() is false and compile and link give empty output.
DxcCompiler::DxcCompiler() : instances(std::make_unique<Instances>()) {
    instances->library = LoadLibraryW(Dxc::LibraryName);
    if (instances->library != nullptr) {
        // Through void*: FARPROC's own type is not the entry point's.
        instances->createInstance = reinterpret_cast<Dxc::CreateInstanceProc>(
            reinterpret_cast<void*>(GetProcAddress(instances->library, "DxcCreateInstance")));
    }
    // Reached both when the library did not load and when it lacks the entry point; GetLastError
    // tells of whichever call failed. A library that is not found gives error 126, printed as
    // 0x8007007E.
    if (instances->createInstance == nullptr) {
        // Without the library there is no instance to create: say so as a failed creation would.
        printFailure("DxcCreateInstance(DxcCompiler)", HRESULT_FROM_WIN32(GetLastError()));
        return;
    }
    HRESULT result =
        instances->createInstance(Dxc::CLSID_DxcCompiler, Dxc::IID_IDxcCompiler, instances->compiler.putVoid());
    if (FAILED(result)) {
        printFailure("DxcCreateInstance(DxcCompiler)", result);
        return;
    }
    result = instances->createInstance(Dxc::CLSID_DxcUtils, Dxc::IID_IDxcUtils, instances->utils.putVoid());
    // The compiler is kept even when this fails, so version() can still answer while available()
    // is false.
    if (FAILED(result)) printFailure("DxcCreateInstance(DxcUtils)", result);
}

DxcCompiler::~DxcCompiler() = default;

// Both are needed: the utilities wrap source and library bytes in blobs, and the compiler takes
// those blobs.
bool DxcCompiler::available() const { return instances->compiler && instances->utils; }

std::string DxcCompiler::version() const {
    if (!instances->compiler) return {};
    ComRef<Dxc::IDxcVersionInfo> info;
    UINT32 major = 0, minor = 0;
    // The interface is asked of the compiler at each call; a compiler that does not offer it
    // yields an empty version, not an error.
    if (FAILED(instances->compiler->QueryInterface(Dxc::IID_IDxcVersionInfo, info.putVoid())) || !info ||
        FAILED(info->GetVersion(&major, &minor))) {
        return {};
    }
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    ComRef<Dxc::IDxcVersionInfo2> commit;
    UINT32 commits = 0;
    char* hash = nullptr;
    // The commit is optional: when the second interface or its call fails, the text stays at
    // "major.minor". With version 1.8, 4 commits and hash "2d3b5c" it becomes "1.8+4.2d3b5c".
    if (SUCCEEDED(instances->compiler->QueryInterface(Dxc::IID_IDxcVersionInfo2, commit.putVoid())) && commit &&
        SUCCEEDED(commit->GetCommitInfo(&commits, &hash)) && hash != nullptr) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "+" + std::string.
        text += '+';
        text += std::to_string(commits);
        text += '.';
        text += hash;
        // The hash was allocated for the caller, who frees it once it has been copied into the
        // text.
        CoTaskMemFree(hash);
    }
    return text;
}

void DxcCompiler::compile(const std::string& source, const std::wstring& entryPoint, const std::wstring& profile,
                          brell::RenderShaderFormat format, DxcBlob& output) {
    // Cleared before anything can fail, so an early return or an exception never leaves an earlier
    // shader in the output.
    output.bytes.clear();
    if (!available()) return;
    ComRef<Dxc::IDxcBlobEncoding> sourceBlob;
    // Pinned means the blob points at the source's own bytes without copying them, so `source`
    // must stay unchanged until Compile has returned.
    HRESULT result = instances->utils->CreateBlobFromPinned(source.data(), static_cast<UINT32>(source.size()), 0,
                                                            sourceBlob.put());
    if (FAILED(result)) {
        printFailure("CreateBlobFromPinned", result);
        return;
    }
    const std::vector<std::wstring> arguments = compileArguments(profile, format);
    if (arguments.empty()) return;
    // These point into the strings of `arguments`, which must therefore outlive the call and not
    // be changed meanwhile.
    std::vector<LPCWSTR> argumentPointers;
    argumentPointers.reserve(arguments.size());
    for (const std::wstring& argument : arguments) argumentPointers.push_back(argument.c_str());

    ComRef<Dxc::IDxcOperationResult> operation;
    result = instances->compiler->Compile(sourceBlob.get(), L"", entryPoint.c_str(), profile.c_str(),
                                          argumentPointers.data(), static_cast<UINT32>(argumentPointers.size()),
                                          nullptr, 0, nullptr, operation.put());
    // Only a call that itself fails is printed here. A source that does not compile comes back as
    // an operation with a failed status, for which takeResult throws.
    if (FAILED(result) || !operation) {
        printFailure("Compile", result);
        return;
    }
    takeResult(operation.get(), output);
}

void DxcCompiler::link(const std::wstring& entryPoint, const std::wstring& profile, const DxcBlob* const* libraries,
                       const wchar_t* const* libraryNames, uint32_t libraryCount, DxcBlob& output) {
    output.bytes.clear();
    if (!available()) return;
    ComRef<Dxc::IDxcLinker> linker;
    // A fresh linker for each link, so libraries registered for one shader cannot clash with those
    // of the next.
    HRESULT result = instances->createInstance(Dxc::CLSID_DxcLinker, Dxc::IID_IDxcLinker, linker.putVoid());
    if (FAILED(result)) {
        printFailure("DxcCreateInstance(DxcLinker)", result);
        return;
    }
    // The linker takes COM blobs: each library is wrapped in place, and stays alive until the link is done.
    std::vector<ComRef<Dxc::IDxcBlobEncoding>> libraryBlobs(libraryCount);
    for (uint32_t i = 0; i < libraryCount; i++) {
        const std::vector<uint8_t>& bytes = libraries[i]->bytes;
        // The blob refers to the caller's bytes, so the libraries must not change during the link.
        result = instances->utils->CreateBlobFromPinned(bytes.data(), static_cast<UINT32>(bytes.size()), 0,
                                                        libraryBlobs[i].put());
        if (FAILED(result)) {
            printFailure("CreateBlobFromPinned", result);
            return;
        }
        // Registered under the names later passed to Link, which finds the libraries by them. One
        // refusal abandons the whole link, leaving the output empty.
        result = linker->RegisterLibrary(libraryNames[i], libraryBlobs[i].get());
        if (FAILED(result)) {
            printFailure("RegisterLibrary", result);
            return;
        }
    }
    ComRef<Dxc::IDxcOperationResult> operation;
    result = linker->Link(entryPoint.c_str(), profile.c_str(), libraryNames, libraryCount, nullptr, 0, operation.put());
    if (FAILED(result) || !operation) {
        printFailure("Link", result);
        return;
    }
    takeResult(operation.get(), output);
}

}  // namespace Zorv
