// The exports through which a mod reads its configuration and version, moves the game's save
// file, asks for paths and asks about its dependencies. Arguments come in a0 to a2 as console
// addresses; results go to v0 (sign-extended) or f0. Strings handed back are blocks of the mod
// heap, which the mod frees with vantor_free_config_string.

#include <cstdio>
#include <limits>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "halvane/callbacks.h"
#include "vantor/exports.h"
#include "vantor/file_io.h"
#include "vantor/heap.h"
#include "vantor/mods.h"
#include "vantor/rdram.h"
#include "vantor/save.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

// Longer than any option id or file name a mod has reason to pass.
constexpr std::size_t max_string_argument = 4096;

[[noreturn]] void argument_fault(const char* function, const std::string& message) {
    halvane::report_error("Fatal error in mod - " + std::string{function} + ": " + message);
    halvane::exit_program("lib/N64Oxcart/libvantor/src/mods/mod_exports", __LINE__, function, 1);
}

// The NUL-terminated console string at `address`, which must end inside console memory and within
// max_string_argument bytes: a mod's bad pointer gets an error, not a read past console memory.
std::string read_string_argument(const std::uint8_t* rdram, std::uint32_t address, const char* function) {
    std::string text;
    for (std::uint32_t at = address;; ++at) {
        if (!rdram_range_valid(at, 1) || text.size() == max_string_argument) {
            char message[96];
            std::snprintf(message, sizeof message, "the string at 0x%08X is not terminated within %zu bytes", address,
                          max_string_argument);
            argument_fault(function, message);
        }
        const std::uint8_t byte = read_u8(rdram, at);
        if (byte == 0) {
            return text;
        }
        text.push_back(static_cast<char>(byte));
    }
}

std::uint32_t a0(const RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r4); }

std::int64_t console_address(const std::uint8_t* rdram, const void* block) {
    const auto offset = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(block) - rdram);
    return static_cast<std::int32_t>(kseg0_base + offset);
}

// A heap block holding the text and its NUL; v0 gets its address, or 0 when the heap is full.
void return_string(std::uint8_t* rdram, RegisterContext* ctx, std::string_view text) {
    const auto size = static_cast<std::uint32_t>((text.size() & ~std::size_t{15}) + 16);
    void* block = heap_allocate(rdram, size);
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    const std::int64_t address = console_address(rdram, block);
    copy_to_rdram(rdram, static_cast<std::uint32_t>(address), text.data(), text.size());
    write_u8(rdram, static_cast<std::uint32_t>(address) + static_cast<std::uint32_t>(text.size()), 0);
    ctx->r2 = address;
}

// Absolute where the system can say so, else as it stands.
void return_path(std::uint8_t* rdram, RegisterContext* ctx, const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    const std::u8string text = (error ? path : absolute).u8string();
    return_string(rdram, ctx, {reinterpret_cast<const char*>(text.data()), text.size()});
}

config::ConfigValue option_value(const std::uint8_t* rdram, const RegisterContext* ctx, std::uint64_t mod_index,
                                 const char* function) {
    return get_mod_config_value(mod_index, read_string_argument(rdram, a0(ctx), function));
}

// A double to a signed 32-bit integer, toward zero; NaN and values out of range give the most
// negative one.
std::int32_t truncate_to_s32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

void get_config_u32(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    const config::ConfigValue value = option_value(rdram, ctx, mod_index, "vantor_get_config_u32");
    ctx->r2 = std::visit(
        [](const auto& v) -> std::int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint32_t>) {
                return static_cast<std::int32_t>(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return truncate_to_s32(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? 1 : 0;
            } else {
                return 0;
            }
        },
        value);
}

void get_config_double(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    const config::ConfigValue value = option_value(rdram, ctx, mod_index, "vantor_get_config_double");
    ctx->f0.d = std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, double>) {
                return static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? 1.0 : 0.0;
            } else {
                return 0.0;
            }
        },
        value);
}

void get_config_string(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    const config::ConfigValue value = option_value(rdram, ctx, mod_index, "vantor_get_config_string");
    if (const auto* text = std::get_if<std::string>(&value); text != nullptr) {
        return_string(rdram, ctx, *text);
    } else {
        ctx->r2 = 0;
    }
}

void get_mod_version_words(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    const Version version = get_mod_version(mod_index);
    write_u32(rdram, a0(ctx), static_cast<std::uint32_t>(version.major));
    write_u32(rdram, static_cast<std::uint32_t>(ctx->r5), static_cast<std::uint32_t>(version.minor));
    write_u32(rdram, static_cast<std::uint32_t>(ctx->r6), static_cast<std::uint32_t>(version.patch));
}

void change_save_file(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    const std::string name = read_string_argument(rdram, a0(ctx), "vantor_change_save_file");
    // The name becomes a file in the mod's own save folder, and nothing outside it.
    if (!is_plain_file_name(name) || name.find("..") != std::string::npos ||
        !switch_save_file(get_mod_id(mod_index), name)) {
        argument_fault("vantor_change_save_file", "\"" + name + "\" is not a plain file name");
    }
}

void get_save_file_path_string(std::uint8_t* rdram, RegisterContext* ctx) {
    return_path(rdram, ctx, get_save_file_path());
}

void get_mod_folder_path_string(std::uint8_t* rdram, RegisterContext* ctx) {
    return_path(rdram, ctx, get_mods_folder());
}

void get_mod_file_path_string(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    return_path(rdram, ctx, get_mod_file_path(mod_index));
}

void dependency_status(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index) {
    ctx->r2 = is_dependency_met(mod_index, read_string_argument(rdram, a0(ctx), "vantor_is_dependency_met"));
}

}  // namespace

void register_mod_exports() {
    register_ext_export("vantor_get_config_u32", get_config_u32);
    register_ext_export("vantor_get_config_double", get_config_double);
    register_ext_export("vantor_get_config_string", get_config_string);
    // The same release as "vantor_free": address 0 is ignored, anything but a live block refused.
    register_base_export("vantor_free_config_string", vantor_free);
    register_ext_export("vantor_get_mod_version", get_mod_version_words);
    register_ext_export("vantor_change_save_file", change_save_file);
    register_base_export("vantor_get_save_file_path", get_save_file_path_string);
    register_base_export("vantor_get_mod_folder_path", get_mod_folder_path_string);
    register_ext_export("vantor_get_mod_file_path", get_mod_file_path_string);
    register_ext_export("vantor_is_dependency_met", dependency_status);
}

}  // namespace vantor::mods
