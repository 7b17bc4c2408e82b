#pragma once

// The executable code of a loaded mod behind one interface: a native library built ahead of time
// from the mod's code, or the mod's MIPS code translated at load time. The loader links a mod
// only through its handle: imports, calls into game functions, section addresses, and the host
// entry of each mod function. Also the native libraries a manifest lists, and two lookups of an
// opened mod that answer through its handle.
//
// Handles are built and linked on the game start thread before any game thread runs; afterwards
// they do not change and hold no locks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "N64Vantor/live_generator.h"
#include "platform/dynamic_library.h"
#include "vantor/mods/events.h"

namespace N64Vantor {
class CodeContext;
}

namespace vantor::mods {

struct NativeLibraryManifest;
struct OpenedMod;

// Why a mod's code could not be loaded or linked; the loader shows the code's text.
enum class ModCodeError : std::int32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadNativeCode = 6,
    FailedToLoadNativeLibrary = 7,
    FailedToFindNativeExport = 8,
    FailedToVantorize = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    BaseVantorConflict = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoSpecifiedApiVersion = 22,
    UnsupportedApiVersion = 23,
};

// What the loader hands to a new handle: the mod's first global event index and the runtime
// functions and tables its code calls.
struct ModCodeLinks {
    std::uint32_t first_event_index = 0;
    void (*trigger_event)(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t event_index) = nullptr;
    GameFunction* (*get_function)(std::uint32_t address) = nullptr;
    void (*cop0_status_write)(RegisterContext* ctx, std::uint32_t value) = nullptr;
    std::int64_t (*cop0_status_read)(RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* function_name, std::uint32_t address, std::uint32_t jump_table) = nullptr;
    void (*do_break)(std::uint32_t address) = nullptr;
    std::int32_t* game_section_addresses = nullptr;  // one load address per game section
};

// One opened native module, released when destroyed. The path is made absolute first (throwing
// std::filesystem::filesystem_error when it cannot be), so the module finds the libraries it
// needs through its own run path.
class NativeLibrary {
public:
    explicit NativeLibrary(const std::filesystem::path& path);

    bool is_open() const { return module_.is_loaded(); }
    // The value of "vantor_api_version", or -1 when the module has none (or did not open).
    std::int32_t api_version() const { return api_version_; }
    void* symbol(const char* name) const { return module_.symbol(name); }

private:
    platform::DynamicLibrary module_;
    std::int32_t api_version_ = -1;
};

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool is_valid() const = 0;
    virtual std::int32_t api_version() const = 0;
    // No index is checked: the loader passes only indices of the mod's own symbol data.
    virtual void bind_import(std::size_t import_index, ModFunctionValue function) = 0;
    // Points every call of the mod into a game function at its host function; InvalidReferenceSymbol,
    // with "section: <hex> func offset: 0x<hex>" in `detail`, at the first that has none.
    virtual ModCodeError link_reference_symbols(const N64Vantor::CodeContext& context, std::string& detail) = 0;
    virtual std::uint32_t first_event_index() const = 0;
    virtual void set_section_address(std::size_t section, std::int32_t address) = 0;
    virtual ModFunctionValue function_at(std::size_t function_index) const = 0;
};

// A library built from the mod's code ahead of time, meeting the program through fixed symbols:
// "vantor_api_version", one function per mod function (its export name, else "mod_func_<index>"),
// and eleven data symbols that the program fills. Valid only when the module opened and every
// function and data symbol is there; an invalid handle has written nothing into the module.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const N64Vantor::CodeContext& context,
                             const ModCodeLinks& links);

    bool is_valid() const override { return library_.is_open() && valid_; }
    std::int32_t api_version() const override { return library_.api_version(); }
    void bind_import(std::size_t import_index, ModFunctionValue function) override;
    ModCodeError link_reference_symbols(const N64Vantor::CodeContext& context, std::string& detail) override;
    std::uint32_t first_event_index() const override;
    void set_section_address(std::size_t section, std::int32_t address) override;
    ModFunctionValue function_at(std::size_t function_index) const override;

private:
    bool valid_ = true;
    NativeLibrary library_;
    std::vector<GameFunction*> functions_;  // by mod function index
    GameFunction** imported_funcs_ = nullptr;
    GameFunction** reference_symbol_funcs_ = nullptr;
    std::uint32_t* base_event_index_ = nullptr;
    decltype(ModCodeLinks::trigger_event)* trigger_event_ = nullptr;
    decltype(ModCodeLinks::get_function)* get_function_ = nullptr;
    decltype(ModCodeLinks::cop0_status_write)* cop0_status_write_ = nullptr;
    decltype(ModCodeLinks::cop0_status_read)* cop0_status_read_ = nullptr;
    decltype(ModCodeLinks::switch_error)* switch_error_ = nullptr;
    decltype(ModCodeLinks::do_break)* do_break_ = nullptr;
    std::int32_t** reference_section_addresses_ = nullptr;
    std::int32_t* section_addresses_ = nullptr;
};

// Hook maps of a live handle: function index of the context -> hook slot.
using FunctionHookSlots = std::unordered_map<std::uint64_t, std::uint64_t>;

// The mod's MIPS functions translated at load time. With `shared_sections` (the game's own code,
// regenerated so that hooks run inside it) the code takes its section addresses from the game's
// table through `section_indices`, and has no table of its own.
class LiveVantorizerCodeHandle final : public ModCodeHandle {
public:
    LiveVantorizerCodeHandle(const N64Vantor::CodeContext& context, const ModCodeLinks& links,
                             const FunctionHookSlots& entry_hooks, const FunctionHookSlots& return_hooks,
                             std::vector<std::uint64_t> section_indices, bool shared_sections);

    bool is_valid() const override { return valid_; }
    std::int32_t api_version() const override { return 1; }
    void bind_import(std::size_t import_index, ModFunctionValue function) override;
    // The context is not read: the generated code knows its own calls.
    ModCodeError link_reference_symbols(const N64Vantor::CodeContext& context, std::string& detail) override;
    std::uint32_t first_event_index() const override { return first_event_index_; }
    void set_section_address(std::size_t section, std::int32_t address) override;
    ModFunctionValue function_at(std::size_t function_index) const override;

private:
    std::uint32_t first_event_index_ = 0;
    N64Vantor::LiveGeneratedCode code_;
    bool valid_ = false;
    std::unique_ptr<std::int32_t[]> section_addresses_;  // null with shared sections
};

// The native library of a mod named "x.offline.nvm": "x.offline" with the platform's library
// extension, beside it.
std::filesystem::path offline_library_path(const std::filesystem::path& mod_path);

// Opens the native libraries the mod's manifest lists, in manifest order, and records their
// functions in the mod's `native_exports`, which it empties first (once, so that every library's
// functions stay importable). Stops at the first failure: FailedToLoadNativeLibrary (detail: the
// file name), the API version codes, DuplicateExport (the function name, also across libraries)
// or FailedToFindNativeExport ("<library>:<function>"). Libraries opened so far stay with the mod.
ModCodeError load_native_libraries(OpenedMod& mod, std::string& detail);
// One of them, without emptying `native_exports`.
ModCodeError load_native_library(OpenedMod& mod, const NativeLibraryManifest& library, std::string& detail);

// Stands in for a function imported from an optional dependency that is not there: `value` holds
// the import's index in its high 32 bits and the importing mod's index in the low ones. Reports
// which function of which dependency was called and ends the program with status 1.
[[noreturn]] void unmet_dependency_handler(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t value);

// A function the mod exports by name: its own export first, then its native libraries' functions.
bool find_export_function(const OpenedMod& mod, std::string_view name, ModFunctionValue& out);
// The global index of the mod's event of that name.
bool find_event_index(const OpenedMod& mod, std::string_view name, std::uint64_t& out);

}  // namespace vantor::mods
