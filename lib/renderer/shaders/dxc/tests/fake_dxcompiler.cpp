// A stand-in for the DirectX Shader Compiler's library with the same entry point and interfaces. Its
// outputs spell out what it was given, so that the tests can read back every argument the wrapper
// passed; a source containing "#error" fails to compile, "#silent" fails without an error buffer.
// FAKE_DXC_FAIL=compiler, utils or linker makes creating that instance fail. The compiler tells
// its version as FAKE_DXC_VERSION says ("major.minor", or "major.minor+count.hash" to tell a
// commit too; none when it is unset), and puts FAKE_DXC_MARK into what it compiles.

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "dxc_interfaces.h"

namespace {

using namespace Zorv::Dxc;

template <typename Interface>
class Object : public Interface {
public:
    virtual ~Object() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        // Refuses every interface, even IUnknown; only Compiler overrides this, to offer its
        // version.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        // The destructor is virtual, so this frees the derived object together with its strings
        // and maps.
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at one: the reference of whoever receives the new object, whose single Release then
    // destroys it.
    ULONG references = 1;
};

// Either a view of pinned bytes or bytes of its own.
class Blob final : public Object<IDxcBlobEncoding> {
public:
    // Keeps only the pointer, so the caller's bytes must outlive the blob.
    Blob(const void* data, size_t size) : data(data), size(size) {}
    // Relies on `owned` being declared before `data` and `size`: members are initialised in that
    // order, and both are taken from the string after it has been moved in.
    explicit Blob(std::string bytes) : owned(std::move(bytes)), data(owned.data()), size(owned.size()) {}
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return const_cast<void*>(data); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size; }
    HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* codePage) override {
        *known = FALSE;
        *codePage = 0;
        return S_OK;
    }

private:
    std::string owned;
    const void* data;
    size_t size;
};

// The outcome of a compile or link. The getters succeed even for a failed operation, whose failure
// is told only by the stored status, so a caller must read GetStatus first.
class Result final : public Object<IDxcOperationResult> {
public:
    Result(HRESULT status, std::string text, bool hasErrors = true)
        : status(status), text(std::move(text)), hasErrors(hasErrors) {}
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* out) override {
        *out = status;
        return S_OK;
    }
    // Each call makes a new blob with its own copy of the text, whose one reference passes to the
    // caller. A failed operation gives null along with S_OK.
    HRESULT STDMETHODCALLTYPE GetResult(IDxcBlob** out) override {
        *out = SUCCEEDED(status) ? new Blob(text) : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetErrorBuffer(IDxcBlobEncoding** out) override {
        *out = nullptr;
        // Stands for an error buffer that cannot be read, as opposed to one that is empty.
        if (!hasErrors) return E_FAIL;
        // No terminating zero, and bytes after an inner one, as a compiler's buffer may have.
        *out = new Blob(std::string(text) + std::string(1, '\0') + "after the zero");
        return S_OK;
    }

private:
    HRESULT status;
    std::string text;
    bool hasErrors;
};

// Keeps the low byte of each character, which is enough for the ASCII names and options of the
// tests. Null gives an empty string, so it reads the same as an empty argument.
std::string narrow(LPCWSTR text) {
    std::string out;
    for (; text != nullptr && *text != 0; text++) out.push_back(static_cast<char>(*text));
    return out;
}

// Goes by the blob's size, so zero bytes inside it are kept.
std::string bytesOf(IDxcBlob* blob) {
    return std::string(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize());
}

// The process's environment block: the test sets it, and this library's C run-time has its own copy.
std::string setting(const char* name) {
    char value[64] = {};
    // Returns the length without the terminator when the value fits, the size needed when it does
    // not, and 0 when it is unset. Up to 63 characters are read; a 64-character value returns 65
    // and counts as unset.
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// Answers both version interfaces from the text it was made with, parsed anew at each call.
class VersionInfo final : public Object<IDxcVersionInfo2> {
public:
    explicit VersionInfo(std::string version) : version(std::move(version)) {}
    HRESULT STDMETHODCALLTYPE GetVersion(UINT32* major, UINT32* minor) override {
        unsigned a = 0, b = 0;
        // Reads 1 and 8 from "1.8+4.2d3b5c"; a number that cannot be read stays 0.
        std::sscanf(version.c_str(), "%u.%u", &a, &b);
        *major = a;
        *minor = b;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFlags(UINT32* flags) override {
        *flags = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCommitInfo(UINT32* count, char** hash) override {
        unsigned commits = 0;
        char text[32] = {};
        // The version numbers are matched but not stored, so only the count and the hash are
        // counted: "1.8+4.2d3b5c" gives 4 and "2d3b5c". The width of 31 leaves room for the
        // terminator in `text`.
        if (std::sscanf(version.c_str(), "%*u.%*u+%u.%31s", &commits, text) != 2) return E_FAIL;
        *count = commits;
        *hash = static_cast<char*>(CoTaskMemAlloc(std::strlen(text) + 1));
        // The copy comes from CoTaskMemAlloc because the caller releases it with CoTaskMemFree;
        // the extra byte allocated holds the terminator.
        std::strcpy(*hash, text);
        return S_OK;
    }

private:
    std::string version;
};

// Compiles nothing: the source text decides between failure and success, and a success echoes the
// call.
class Compiler final : public Object<IDxcCompiler> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override {
        *object = nullptr;
        // Read at each query rather than at creation, so the variable counts as it stands when the
        // version is asked for.
        const std::string version = setting("FAKE_DXC_VERSION");
        const bool second = IsEqualGUID(interfaceId, IID_IDxcVersionInfo2);
        if (version.empty() || (!IsEqualGUID(interfaceId, IID_IDxcVersionInfo) && !second)) return E_NOINTERFACE;
        // With "1.7" the first interface is offered and the second refused, as by a compiler that
        // knows no commit. When either is granted the same pointer serves, since the second
        // interface extends the first.
        if (second && version.find('+') == std::string::npos) return E_NOINTERFACE;
        *object = static_cast<IDxcVersionInfo2*>(new VersionInfo(version));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Compile(IDxcBlob* source, LPCWSTR sourceName, LPCWSTR entryPoint, LPCWSTR profile,
                                      LPCWSTR* arguments, UINT32 argumentCount, const Define*, UINT32 defineCount,
                                      IDxcIncludeHandler* includeHandler, IDxcOperationResult** result) override {
        const std::string text = bytesOf(source);
        // Tested before "#error", so a source with both markers fails without a buffer.
        if (text.find("#silent") != std::string::npos) {
            *result = new Result(E_FAIL, "", false);
            return S_OK;
        }
        if (text.find("#error") != std::string::npos) {
            *result = new Result(E_FAIL, "source(1,1): " + text);
            return S_OK;
        }
        std::string out = "compiled name='" + narrow(sourceName) + "' entry=" + narrow(entryPoint) +
                          " profile=" + narrow(profile) + " args=";
        // A semicolon follows each argument, the last included: two options read as
        // "-Qstrip_debug;-Qstrip_reflect;".
        for (UINT32 i = 0; i < argumentCount; i++) out += narrow(arguments[i]) + ";";
        out += " defines=" + std::to_string(defineCount) + " include=" + (includeHandler ? "yes" : "no");
        out += " source=" + text;
        // Added only when the variable is set, so unmarked output ends with the source.
        if (const std::string mark = setting("FAKE_DXC_MARK"); !mark.empty()) out += " mark=" + mark;
        *result = new Result(S_OK, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Preprocess(IDxcBlob*, LPCWSTR, LPCWSTR*, UINT32, const Define*, UINT32,
                                         IDxcIncludeHandler*, IDxcOperationResult**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Disassemble(IDxcBlob*, IDxcBlobEncoding**) override { return E_NOTIMPL; }
};

class Utils final : public Object<IDxcUtils> {
public:
    // Not called by the wrapper, but it must hold its vtable slot ahead of CreateBlobFromPinned.
    HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob*, UINT32, UINT32, IDxcBlob**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobFromPinned(LPCVOID data, UINT32 size, UINT32 codePage,
                                                   IDxcBlobEncoding** result) override {
        // Refusing other code pages makes a test fail if the wrapper ever passes one.
        if (codePage != 0) return E_INVALIDARG;
        *result = new Blob(data, size);
        return S_OK;
    }
};

// Libraries are registered first and looked up by name in Link, so the order of the two calls
// matters.
class Linker final : public Object<IDxcLinker> {
public:
    HRESULT STDMETHODCALLTYPE RegisterLibrary(LPCWSTR name, IDxcBlob* library) override {
        if (name == nullptr || *name == 0) return E_INVALIDARG;
        // Takes a copy of the bytes, so the blob may go afterwards. Registering a name again
        // replaces its library.
        libraries[narrow(name)] = bytesOf(library);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Link(LPCWSTR entryPoint, LPCWSTR profile, const LPCWSTR* names, UINT32 count,
                                   const LPCWSTR*, UINT32 argumentCount, IDxcOperationResult** result) override {
        std::string out = "linked entry=" + narrow(entryPoint) + " profile=" + narrow(profile) +
                          " args=" + std::to_string(argumentCount);
        // Follows the caller's names, not the map, which is sorted; the output thus shows the
        // order that was passed.
        for (UINT32 i = 0; i < count; i++) {
            auto library = libraries.find(narrow(names[i]));
            // An unregistered name is a link error: the call succeeds and the failure, with its
            // text, is in the result.
            if (library == libraries.end()) {
                *result = new Result(E_FAIL, "undefined library " + narrow(names[i]));
                return S_OK;
            }
            out += " " + library->first + "=" + library->second;
        }
        *result = new Result(S_OK, out);
        return S_OK;
    }

private:
    std::map<std::string, std::string> libraries;
};

// The whole value must match, so one setting makes a single kind of instance fail.
bool failing(const char* instance) { return setting("FAKE_DXC_FAIL") == instance; }

}  // namespace

// The entry point the wrapper looks up by name. The class and the interface must match as a pair,
// and the output is null unless an instance was made. The failure setting is read at each call,
// and each kind fails with a code of its own, so a printed message tells which one it was.
extern "C" __declspec(dllexport) HRESULT __stdcall DxcCreateInstance(REFCLSID classId, REFIID interfaceId,
                                                                      LPVOID* object) {
    *object = nullptr;
    if (IsEqualGUID(classId, CLSID_DxcCompiler) && IsEqualGUID(interfaceId, IID_IDxcCompiler)) {
        if (failing("compiler")) return E_OUTOFMEMORY;
        *object = static_cast<IDxcCompiler*>(new Compiler);
    } else if (IsEqualGUID(classId, CLSID_DxcUtils) && IsEqualGUID(interfaceId, IID_IDxcUtils)) {
        if (failing("utils")) return E_FAIL;
        *object = static_cast<IDxcUtils*>(new Utils);
    } else if (IsEqualGUID(classId, CLSID_DxcLinker) && IsEqualGUID(interfaceId, IID_IDxcLinker)) {
        if (failing("linker")) return E_ACCESSDENIED;
        *object = static_cast<IDxcLinker*>(new Linker);
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    return S_OK;
}
