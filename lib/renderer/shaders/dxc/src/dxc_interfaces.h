#pragma once

// The DirectX Shader Compiler's COM interfaces, as far as the wrapper calls them. Neither Debian nor
// mingw-w64 ships a header for them, so they are declared here from the compiler's published ABI: the
// methods of each interface in their vtable order (a method the wrapper never calls still holds its
// slot when a later one is called), and the published class and interface ids. Windows only.

#include <windows.h>
#include <unknwn.h>

namespace Zorv::Dxc {

struct Define {
    LPCWSTR name;
    LPCWSTR value;
};

struct IDxcBlob : IUnknown {
    virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};

struct IDxcBlobEncoding : IDxcBlob {
    virtual HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* codePage) = 0;
};

// Unused here: the wrapper passes no include handler.
struct IDxcIncludeHandler : IUnknown {};

struct IDxcOperationResult : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResult(IDxcBlob** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorBuffer(IDxcBlobEncoding** errors) = 0;
};

struct IDxcCompiler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Compile(IDxcBlob* source, LPCWSTR sourceName, LPCWSTR entryPoint,
                                              LPCWSTR targetProfile, LPCWSTR* arguments, UINT32 argumentCount,
                                              const Define* defines, UINT32 defineCount,
                                              IDxcIncludeHandler* includeHandler, IDxcOperationResult** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Preprocess(IDxcBlob* source, LPCWSTR sourceName, LPCWSTR* arguments,
                                                 UINT32 argumentCount, const Define* defines, UINT32 defineCount,
                                                 IDxcIncludeHandler* includeHandler,
                                                 IDxcOperationResult** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disassemble(IDxcBlob* source, IDxcBlobEncoding** disassembly) = 0;
};

struct IDxcLinker : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterLibrary(LPCWSTR name, IDxcBlob* library) = 0;
    virtual HRESULT STDMETHODCALLTYPE Link(LPCWSTR entryPoint, LPCWSTR targetProfile, const LPCWSTR* libraryNames,
                                           UINT32 libraryCount, const LPCWSTR* arguments, UINT32 argumentCount,
                                           IDxcOperationResult** result) = 0;
};

// Only the first two of its methods are called; the ones after them are not declared.
struct IDxcUtils : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob* blob, UINT32 offset, UINT32 length,
                                                         IDxcBlob** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromPinned(LPCVOID data, UINT32 size, UINT32 codePage,
                                                           IDxcBlobEncoding** result) = 0;
};

// Reached through the compiler's QueryInterface; the second adds the commit the compiler was built from,
// its text allocated with CoTaskMemAlloc.
struct IDxcVersionInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVersion(UINT32* major, UINT32* minor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlags(UINT32* flags) = 0;
};

struct IDxcVersionInfo2 : IDxcVersionInfo {
    virtual HRESULT STDMETHODCALLTYPE GetCommitInfo(UINT32* commitCount, char** commitHash) = 0;
};

using CreateInstanceProc = HRESULT(__stdcall*)(REFCLSID classId, REFIID interfaceId, LPVOID* object);

inline constexpr GUID CLSID_DxcCompiler = {0x73e22d93, 0xe6ce, 0x47f3, {0xb5, 0xbf, 0xf0, 0x66, 0x4f, 0x39, 0xc1, 0xb0}};
inline constexpr GUID CLSID_DxcUtils = {0x6245d6af, 0x66e0, 0x48fd, {0x80, 0xb4, 0x4d, 0x27, 0x17, 0x96, 0x74, 0x8c}};
inline constexpr GUID CLSID_DxcLinker = {0xef6a8087, 0xb0ea, 0x4d56, {0x9e, 0x45, 0xd0, 0x7e, 0x1a, 0x8b, 0x78, 0x06}};
inline constexpr GUID IID_IDxcCompiler = {0x8c210bf3, 0x011f, 0x4422, {0x8d, 0x70, 0x6f, 0x9a, 0xcb, 0x8d, 0xb6, 0x17}};
inline constexpr GUID IID_IDxcUtils = {0x4605c4cb, 0x2019, 0x492a, {0xad, 0xa4, 0x65, 0xf2, 0x0b, 0xb7, 0xd6, 0x7f}};
inline constexpr GUID IID_IDxcLinker = {0xf1b5be2a, 0x62dd, 0x4327, {0xa1, 0xc2, 0x42, 0xac, 0x1e, 0x1e, 0x78, 0xe6}};
inline constexpr GUID IID_IDxcVersionInfo = {0xb04f5b50, 0x2059, 0x4f12, {0xa8, 0xff, 0xa1, 0xe0, 0xcd, 0xe1, 0xcc, 0x7e}};
inline constexpr GUID IID_IDxcVersionInfo2 = {0xfb6904c4, 0x42f0, 0x4b62, {0x9c, 0x46, 0x98, 0x3a, 0xf7, 0xda, 0x7c, 0x83}};

// The compiler's library, loaded from the program's folder or the system's search path.
inline constexpr wchar_t LibraryName[] = L"dxcompiler.dll";

}  // namespace Zorv::Dxc
