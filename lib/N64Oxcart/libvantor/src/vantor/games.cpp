#include "vantor/games.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "halvane/callbacks.h"
#include "platform/utf.h"
#include "vantor/app_folder.h"
#include "vantor/file_io.h"
#include "vantor/fnv1a.h"
#include "vantor/mods.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t header_name_offset = 0x20;
// The cartridge header that every image starts with.
constexpr std::size_t header_size = 0x40;
// The largest cartridge made; a bigger file is refused before it is read.
constexpr std::size_t largest_cartridge_size = 64 * 1024 * 1024;

// The registry is filled before the runtime starts and never shrinks; entries are nodes, so
// pointers handed out by `find_game` stay valid.
std::mutex game_registry_mutex;
std::unordered_map<std::string, GameEntry, Fnv1aHash, std::equal_to<>> game_registry;

// Filled at runtime start and by the launcher's re-checks; read by the UI.
std::mutex valid_rom_mutex;
std::unordered_set<std::string, Fnv1aHash, std::equal_to<>> valid_roms;

// Replaced only while no game code runs; cartridge DMA reads it in place.
std::vector<std::uint8_t> rom_image;

// A copy the game cannot use is removed, with a line that says why, so that the launcher asks for
// the ROM again. One that cannot be removed is only left unused: the start goes on. A missing file
// is not touched, as a read-only file system refuses even the removal of a file that is not there.
void remove_stored_rom(const fs::path& path, const std::string& problem) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return;
    }
    fs::remove(path, error);
    if (error) {
        std::fprintf(stderr, "Failed to remove the stored ROM %s, which %s: %s\n", platform::path_text(path).c_str(),
                     problem.c_str(), error.message().c_str());
    } else {
        std::fprintf(stderr, "Removed the stored ROM %s, which %s\n", platform::path_text(path).c_str(),
                     problem.c_str());
    }
}

// The game's stored image when its digest matches. The copy is no larger than a cartridge, unless
// someone else put it there: it is refused by its size before a byte is read.
std::optional<std::vector<std::uint8_t>> read_stored_rom(const GameEntry& game) {
    const fs::path path = stored_rom_path(game.game_id);
    std::vector<std::uint8_t> image;
    const FileRead read = read_file_within(path, largest_cartridge_size, image);
    if (read == FileRead::missing) {
        return std::nullopt;
    }
    if (read != FileRead::read) {
        remove_stored_rom(path, file_read_problem(read, largest_cartridge_size, "of the largest cartridge"));
        return std::nullopt;
    }
    if (!mods::rom_digest_matches(image, game.rom_hash)) {
        remove_stored_rom(path, "does not match the game");
        return std::nullopt;
    }
    return image;
}

enum class ByteOrder { native, swapped16, reversed32, unknown };

ByteOrder byte_order_of(std::span<const std::uint8_t> image) {
    const auto starts_with = [&image](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return image[0] == a && image[1] == b && image[2] == c && image[3] == d;
    };
    if (starts_with(0x80, 0x37, 0x12, 0x40)) {
        return ByteOrder::native;
    }
    if (starts_with(0x37, 0x80, 0x40, 0x12)) {
        return ByteOrder::swapped16;
    }
    if (starts_with(0x40, 0x12, 0x37, 0x80)) {
        return ByteOrder::reversed32;
    }
    return ByteOrder::unknown;
}

// In place; the size is a multiple of 4.
void normalise(std::vector<std::uint8_t>& image, ByteOrder order) {
    for (std::size_t i = 0; i < image.size(); i += 4) {
        std::uint8_t* unit = image.data() + i;
        if (order == ByteOrder::swapped16) {
            std::swap(unit[0], unit[1]);
            std::swap(unit[2], unit[3]);
        } else if (order == ByteOrder::reversed32) {
            std::swap(unit[0], unit[3]);
            std::swap(unit[1], unit[2]);
        }
    }
}

bool header_name_matches(std::span<const std::uint8_t> image, std::string_view name) {
    if (name.empty()) {
        return true;
    }
    // An image too short for the header cannot carry the name.
    return image.size() >= header_name_offset + name.size() &&
           std::memcmp(image.data() + header_name_offset, name.data(), name.size()) == 0;
}

// Every write is checked: a full disk or a missing folder must not be reported as a stored ROM.
// The image is checked again at every start, so it keeps no backup copy beside it (earlier
// versions left one; it is removed).
bool store_rom(const fs::path& path, std::span<const std::uint8_t> image) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const FileWrite written = error ? FileWrite{false, error.message()} : mods::write_file_bytes(path, image);
    if (!written) {
        std::fprintf(stderr, "Failed to store the ROM at %s: %s\n", platform::path_text(path).c_str(),
                     written.problem.c_str());
        return false;
    }
    fs::remove(fs::path{path} += ".bak", error);
    return true;
}

// The result for an image whose digest is not the game's.
RomValidation judge_wrong_image(std::span<const std::uint8_t> image, std::size_t file_size, const GameEntry& game) {
    if (!header_name_matches(image, game.internal_name)) {
        return RomValidation::wrong_game;
    }
    // The right game cut short (an interrupted copy) is no other version of it.
    if (game.rom_size != 0 && file_size < game.rom_size) {
        return RomValidation::incomplete;
    }
    return RomValidation::wrong_version;
}

}  // namespace

bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        halvane::report_error("Game display name was not set.");
        halvane::exit_program("lib/N64Oxcart/libvantor/src/vantor", __LINE__, "register_game", 1);
    }
    {
        std::lock_guard lock{game_registry_mutex};
        game_registry.try_emplace(entry.game_id, entry);
    }
    if (!entry.mod_game_id.empty()) {
        std::lock_guard lock{mods::mod_mutex()};
        mods::manager().add_game(entry.mod_game_id);
    }
    return true;
}

const GameEntry* find_game(std::string_view game_id) {
    std::lock_guard lock{game_registry_mutex};
    const auto found = game_registry.find(game_id);
    return found == game_registry.end() ? nullptr : &found->second;
}

std::string_view rom_validation_text(RomValidation result) {
    switch (result) {
        case RomValidation::ok:
            return {};
        case RomValidation::open_failed:
            return "Failed to open ROM file.";
        case RomValidation::not_a_rom:
            return "This is not a valid ROM file.";
        case RomValidation::wrong_game:
            return "This ROM is not the correct game.";
        case RomValidation::not_supported:
            return "This game isn't supported yet.";
        case RomValidation::wrong_version:
            return "This ROM is the correct game, but the wrong version.\n"
                   "This project requires the NTSC-U N64 version of the game.";
        case RomValidation::too_large:
            return "This file is too large to be an N64 ROM.";
        case RomValidation::too_short:
            return "This file is too short to be an N64 ROM.";
        case RomValidation::incomplete:
            return "This ROM is the correct game, but the file is incomplete.\n"
                   "It is shorter than the game's cartridge image; copy it again.";
        case RomValidation::unknown_error:
            break;
    }
    return "An unknown error has occurred.";
}

fs::path stored_rom_path(std::string_view game_id) {
    std::u8string file_name{game_id.begin(), game_id.end()};
    file_name += u8".z64";
    return get_app_folder() / fs::path{file_name};
}

RomValidation select_rom(const fs::path& path, std::string_view game_id) {
    const GameEntry* game = find_game(game_id);
    if (game == nullptr) {
        return RomValidation::unknown_error;
    }
    std::vector<std::uint8_t> image;
    const FileRead read = read_file_within(path, largest_cartridge_size, image);
    if (read == FileRead::too_large) {
        return RomValidation::too_large;
    }
    if (image.empty()) {
        return RomValidation::open_failed;
    }
    const std::size_t file_size = image.size();
    image.resize((file_size + 3) & ~std::size_t{3}, 0);

    const ByteOrder order = byte_order_of(image);
    if (order == ByteOrder::unknown) {
        return RomValidation::not_a_rom;
    }
    if (file_size < header_size) {
        return RomValidation::too_short;
    }
    normalise(image, order);

    if (mods::rom_digest_matches(image, game->rom_hash)) {
        return store_rom(stored_rom_path(game_id), image) ? RomValidation::ok : RomValidation::unknown_error;
    }
    return judge_wrong_image(image, file_size, *game);
}

bool check_stored_rom(const GameEntry& entry) { return read_stored_rom(entry).has_value(); }

void check_stored_roms() {
    std::vector<const GameEntry*> games;
    {
        std::lock_guard lock{game_registry_mutex};
        for (const auto& [id, entry] : game_registry) {
            games.push_back(&entry);
        }
    }
    for (const GameEntry* game : games) {
        if (check_stored_rom(*game)) {
            std::lock_guard lock{valid_rom_mutex};
            valid_roms.insert(game->game_id);
        }
    }
}

bool has_valid_rom(std::string_view game_id) {
    std::lock_guard lock{valid_rom_mutex};
    return valid_roms.find(game_id) != valid_roms.end();
}

bool load_stored_rom(std::string_view game_id) {
    const GameEntry* game = find_game(game_id);
    if (game == nullptr) {
        return false;
    }
    std::optional<std::vector<std::uint8_t>> image = read_stored_rom(*game);
    if (!image) {
        return false;
    }
    set_rom_image(std::move(*image));
    return true;
}

std::span<const std::uint8_t> get_rom_image() { return rom_image; }

void set_rom_image(std::vector<std::uint8_t> image) { rom_image = std::move(image); }

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    read_file_within(path, std::numeric_limits<std::size_t>::max(), bytes);
    return bytes;
}

}  // namespace vantor
