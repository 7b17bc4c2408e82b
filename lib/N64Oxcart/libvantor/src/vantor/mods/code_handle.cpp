// Native libraries, the code handle over a mod's prebuilt library, and the lookups of an opened
// mod through its handle.

#include "vantor/mods/code_handle.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "code_handle_detail.h"
#include "vantor/code_queries.h"
#include "vantor/file_io.h"
#include "vantor/mods.h"

namespace vantor::mods {

namespace fs = std::filesystem;

// Both numbers print in hexadecimal, and only the offset gets a 0x prefix: section 18 with offset
// 6720 gives "section: 12 func offset: 0x1a40". The longest possible text, four digits and eight,
// is 37 characters, so it fits the buffer.
std::string reference_symbol_detail(std::uint16_t section, std::uint32_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "section: %x func offset: 0x%x", section, offset);
    return text;
}

// A library that cannot be loaded does not throw here. The constructor just returns, so whoever
// makes one has to ask is_open() before using it.
NativeLibrary::NativeLibrary(const fs::path& path) {
    // An absolute path keeps the platform's loader from searching its own directories, as it may
    // do for a bare file name.
    if (!module_.load(fs::absolute(path))) {
        return;
    }
    // The symbol is a variable in the library, not a function, so its address is read through.
    // Without it api_version_ keeps the value it started with.
    if (const auto* version = static_cast<const std::int32_t*>(module_.symbol("vantor_api_version"));
        version != nullptr) {
        api_version_ = *version;
    }
}

namespace {

// An unnamed function is looked up by its position, so the one at index 7 is "mod_func_7". The
// library therefore has to number its functions in the order of context.functions.
std::string function_symbol(const N64Vantor::CodeContext& context, std::size_t index) {
    const std::string& name = context.functions[index].name;
    return name.empty() ? "mod_func_" + std::to_string(index) : name;
}

// `found` only ever goes from true to false here, so a run of these calls can be checked once at
// the end. A missing symbol leaves `out` null.
template <typename T>
void find_symbol(const NativeLibrary& library, const char* name, T*& out, bool& found) {
    out = static_cast<T*>(library.symbol(name));
    found = found && out != nullptr;
}

}  // namespace

// Functions are looked up first, then the library's variables, and only then are the links written
// into it. A failure at any earlier step leaves valid_ false and the library's variables as they
// were. functions_ runs parallel to context.functions, which is what function_at() relies on.
DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const fs::path& library_path,
                                                   const N64Vantor::CodeContext& context, const ModCodeLinks& links)
    : library_(library_path) {
    if (!library_.is_open()) {
        valid_ = false;
        return;
    }
    functions_.resize(context.functions.size());
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        functions_[i] = reinterpret_cast<GameFunction*>(library_.symbol(function_symbol(context, i).c_str()));
        if (functions_[i] == nullptr) {
            valid_ = false;
            return;
        }
    }

    // All are looked up, and nothing is written unless every one is there.
    bool found = true;
    // These are addresses of variables inside the library, so writing through them changes what
    // its code sees. The import, reference symbol and section address tables are only located
    // here; bind_import(), link_reference_symbols() and set_section_address() fill them later.
    find_symbol(library_, "imported_funcs", imported_funcs_, found);
    find_symbol(library_, "reference_symbol_funcs", reference_symbol_funcs_, found);
    find_symbol(library_, "base_event_index", base_event_index_, found);
    find_symbol(library_, "vantor_trigger_event", trigger_event_, found);
    find_symbol(library_, "get_function", get_function_, found);
    find_symbol(library_, "cop0_status_write", cop0_status_write_, found);
    find_symbol(library_, "cop0_status_read", cop0_status_read_, found);
    find_symbol(library_, "switch_error", switch_error_, found);
    find_symbol(library_, "do_break", do_break_, found);
    find_symbol(library_, "reference_section_addresses", reference_section_addresses_, found);
    find_symbol(library_, "section_addresses", section_addresses_, found);
    valid_ = found;
    if (!valid_) {
        return;
    }
    *base_event_index_ = links.first_event_index;
    *trigger_event_ = links.trigger_event;
    *get_function_ = links.get_function;
    *cop0_status_write_ = links.cop0_status_write;
    *cop0_status_read_ = links.cop0_status_read;
    *switch_error_ = links.switch_error;
    *do_break_ = links.do_break;
    *reference_section_addresses_ = links.game_section_addresses;
}

// The index is not checked against the table's length, so it must be one of the mod's imports. The
// value must hold a GameFunction pointer, as std::get throws for any other alternative.
void DynamicLibraryCodeHandle::bind_import(std::size_t import_index, ModFunctionValue function) {
    imported_funcs_[import_index] = std::get<GameFunction*>(function);
}

// The table has no keys: slot n belongs to the n-th reference call, counted section by section in
// relocation order. That order has to match the one the library was built with. On failure the
// slots before the unresolved call are already written.
ModCodeError DynamicLibraryCodeHandle::link_reference_symbols(const N64Vantor::CodeContext& context,
                                                              std::string& detail) {
    std::size_t next = 0;
    for (const N64Vantor::CodeSection& section : context.sections) {
        for (const N64Vantor::Relocation& relocation : section.relocations) {
            const bool reference_call = relocation.type == 4 && relocation.targets_reference &&
                                        relocation.target_section != N64Vantor::event_section &&
                                        relocation.target_section != N64Vantor::import_section;
            // A skipped relocation takes no slot. With a game call, an import and another game
            // call in a row, the two game calls get slots 0 and 1, and the import is left to
            // bind_import().
            if (!reference_call) {
                continue;
            }
            GameFunction* function = get_section_function(relocation.target_section, relocation.target_offset);
            if (function == nullptr) {
                detail = reference_symbol_detail(relocation.target_section, relocation.target_offset);
                return ModCodeError::InvalidReferenceSymbol;
            }
            // Repeated calls to one function are not merged; each takes its own slot.
            reference_symbol_funcs_[next++] = function;
        }
    }
    return ModCodeError::Good;
}

// The value is read back from the library's own variable, where the constructor stored it. It is 0
// when that variable was not found.
std::uint32_t DynamicLibraryCodeHandle::first_event_index() const {
    return base_event_index_ != nullptr ? *base_event_index_ : 0;
}

// This writes straight into the library's table with no range check, so the section must be one
// the mod has.
void DynamicLibraryCodeHandle::set_section_address(std::size_t section, std::int32_t address) {
    section_addresses_[section] = address;
}

// The index is a position in the context.functions given to the constructor, and must be below its
// size.
ModFunctionValue DynamicLibraryCodeHandle::function_at(std::size_t function_index) const {
    return functions_[function_index];
}

// Only the last extension is replaced: "pack.v2.zip" becomes "pack.v2" plus the platform's
// extension. The library thus sits beside the mod under the same name.
fs::path offline_library_path(const fs::path& mod_path) {
    fs::path library = mod_path;
    library.replace_extension(platform::native_library_extension);
    return library;
}

// Adds one library and its exports to the mod. A failure undoes nothing: the opened library stays
// in mod.native_libraries, and names found before the failing one stay in mod.native_exports.
// `detail` then names what failed.
ModCodeError load_native_library(OpenedMod& mod, const NativeLibraryManifest& library, std::string& detail) {
    const std::string file_name = library.name + platform::native_library_extension;
    // The name comes from the manifest: it may name a file beside the mod, nothing elsewhere.
    if (!is_plain_file_name(library.name)) {
        detail = file_name;
        return ModCodeError::FailedToLoadNativeLibrary;
    }
    // Going through std::u8string makes the path read the name as UTF-8, whatever narrow encoding
    // the platform uses.
    const fs::path path = mod.manifest.root_path.parent_path() / fs::path{std::u8string{file_name.begin(), file_name.end()}};
    // The mod takes ownership before any check. native_exports will hold bare pointers into this
    // library, so it must stay loaded as long as those entries are used.
    const NativeLibrary& opened = *mod.native_libraries.emplace_back(std::make_unique<NativeLibrary>(path));
    if (!opened.is_open()) {
        detail = file_name;
        return ModCodeError::FailedToLoadNativeLibrary;
    }
    std::string version_text;
    // A nonzero result is cast directly, so check_api_version() must return values of
    // ModCodeError. The detail is the file name alone, or the file name, a colon and the version
    // text when there is one.
    if (const std::int32_t error = check_api_version(opened.api_version(), version_text); error != 0) {
        detail = version_text.empty() ? file_name : file_name + ":" + version_text;
        return static_cast<ModCodeError>(error);
    }
    for (const std::string& name : library.function_names) {
        // The map is shared by all of the mod's native libraries, so a name clashes whether it
        // comes from an earlier library or twice from this one.
        if (mod.native_exports.contains(name)) {
            detail = name;
            return ModCodeError::DuplicateExport;
        }
        auto* function = reinterpret_cast<GameFunction*>(opened.symbol(name.c_str()));
        if (function == nullptr) {
            detail = library.name + ":" + name;
            return ModCodeError::FailedToFindNativeExport;
        }
        mod.native_exports.emplace(name, function);
    }
    return ModCodeError::Good;
}

// Stops at the first library that fails. Clearing the exports first keeps names left by an earlier
// call from being reported as duplicates.
ModCodeError load_native_libraries(OpenedMod& mod, std::string& detail) {
    mod.native_exports.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        if (const ModCodeError error = load_native_library(mod, library, detail); error != ModCodeError::Good) {
            return error;
        }
    }
    return ModCodeError::Good;
}

// An export of the mod's own code wins over a native one of the same name. Without a code handle
// its index cannot be resolved, so the search goes on to the native exports. `out` is untouched
// when nothing is found.
bool find_export_function(const OpenedMod& mod, std::string_view name, ModFunctionValue& out) {
    if (const auto exported = mod.exports.find(name); exported != mod.exports.end() && mod.code_handle != nullptr) {
        out = mod.code_handle->function_at(exported->second);
        return true;
    }
    if (const auto native = mod.native_exports.find(name); native != mod.native_exports.end()) {
        out = native->second;
        return true;
    }
    return false;
}

// A mod numbers its events from zero, and the handle knows where its block starts: event 3 of a
// mod whose first index is 40 is 43. Widening to 64 bits before the addition keeps the sum from
// wrapping at 32.
bool find_event_index(const OpenedMod& mod, std::string_view name, std::uint64_t& out) {
    const auto event = mod.events.find(name);
    if (event == mod.events.end() || mod.code_handle == nullptr) {
        return false;
    }
    out = std::uint64_t{mod.code_handle->first_event_index()} + event->second;
    return true;
}

}  // namespace vantor::mods
