#pragma once

// The mod manager: every bit of mod state of the process. It knows which kinds of files a mod
// container may hold, the games mods can be for, the mods opened from the "mods" folder with
// their manifests and configurations, which are enabled, their load order, and what is loaded
// into the running game. The program's one manager is `vantor::mods::manager()` (vantor/mods.h),
// read and changed only under the global mod mutex.
//
// Locks, always taken in this order: the global mod mutex, then `mutex`, then `config_mutex`.
// `mutex` guards the opened mods, their id and file-name maps, the load order and positions and
// the id sets and the latest game mode against the save thread, which reads them under it.
// `config_mutex` guards the configuration stores of the opened mods. Neither is recursive. Files
// are written with no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "N64Vantor/code_context.h"
#include "N64Vantor/live_generator.h"
#include "vantor/code_queries.h"
#include "vantor/config/config.h"
#include "vantor/mods/manifest.h"
#include "vantor/mods/mod_config.h"
#include "vantor/register_context.h"

namespace vantor {
struct GameEntry;
}

namespace vantor::mods {

class ModCodeHandle;
enum class ModCodeError : std::int32_t;
class ModManager;
class NativeLibrary;
struct OpenedMod;

// Console address the mods' code and data are placed from.
inline constexpr std::uint32_t mod_load_address = 0x81000000u;

// `prepare_mod_for_load`'s code for a mod whose minimum program version is newer than ours.
inline constexpr std::int32_t mod_needs_newer_runtime = 2;

// Why a mod may not be enabled or installed (`BlockedMod::reason`).
inline constexpr std::int32_t block_reason_none = 0;  // the entry blocks nothing
inline constexpr std::int32_t block_reason_integrated = 1;
inline constexpr std::int32_t block_reason_update = 2;
inline constexpr std::int32_t block_reason_uninstall = 3;

using IdSet = std::unordered_set<std::string, config::IdHash, std::equal_to<>>;
using ModHook = void (*)(ModManager& manager, OpenedMod& mod);
using ReorderHook = void (*)(ModManager& manager);

// A kind of file a mod container may hold, marked by the entry's name.
struct ModContentType {
    std::string name;
    bool allow_runtime_toggle = true;  // false: a mod holding it cannot be switched while a game runs
    ModHook on_enabled = nullptr;      // enabled while a game runs, and prepared for loading
    ModHook on_disabled = nullptr;     // disabled while a game runs
    ReorderHook on_reordered = nullptr;
};

// What the renderer does with the texture packs of mods ("zorv.json" at a mod's root): told when a
// mod holding one is enabled or disabled while a game runs or is prepared for loading, and when
// such a mod moves in the load order. Installed by the program; null members are skipped.
struct TexturePackCallbacks {
    void (*enable)(const std::string& mod_id) = nullptr;
    void (*disable)(const std::string& mod_id) = nullptr;
    void (*reorder)() = nullptr;
};

// How files with one extension in the "mods" folder are opened.
struct ContainerExtension {
    std::vector<std::size_t> content_types;  // to look for; empty means all
    bool requires_manifest = true;
};

// One mod opened from the "mods" folder. Moved, never copied; destroying it closes its files.
struct OpenedMod {
    OpenedMod(ModManifest manifest, config::Config config, std::vector<std::uint64_t> game_indices,
              std::vector<std::size_t> content_types, std::vector<std::uint8_t> thumbnail, bool runtime_toggleable);
    OpenedMod(OpenedMod&&) noexcept;
    OpenedMod& operator=(OpenedMod&&) noexcept;
    ~OpenedMod();

    ModManifest manifest;  // first, so it is destroyed last
    config::Config config;
    std::unique_ptr<ModCodeHandle> code_handle;   // once its code is loaded
    N64Vantor::CodeContext code_context;          // filled from its symbol file at load time
    std::vector<std::int32_t> section_addresses;  // console addresses of its loaded code sections
    std::vector<std::size_t> content_types;       // indices of the content types found in it
    std::vector<std::uint8_t> thumbnail;          // the image file's bytes; empty when none
    config::IdMap<std::size_t> exports;           // export name -> function index
    config::IdMap<GameFunction*> native_exports;  // functions of its manifest's native libraries
    config::IdMap<std::size_t> events;            // event name -> index among its own events
    std::vector<std::unique_ptr<NativeLibrary>> native_libraries;
    std::vector<std::uint64_t> game_indices;  // of the games it is for, in manifest order
    bool runtime_toggleable = true;
};

// An entry of the blocked-mods table: the mod's versions up to `version` may be neither enabled
// nor installed. A version of three 0xFFFFFFFF (-1) and no label blocks every version.
struct BlockedMod {
    std::int32_t reason = block_reason_none;
    Version version;
};

// A mod of the "mods" folder that could not be opened.
struct ModOpenFailure {
    std::filesystem::path path;  // for a mod held in memory, its id
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

// Why loading the enabled mods failed, for one mod.
enum class ModLoadFailureCode : std::uint32_t {
    Good = 0,
    InvalidGame = 1,
    MinimumVersionFailed = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    FailedToLoadPatch = 7,
};

struct ModLoadError {
    std::string mod_id;  // the game's mod id for InvalidGame; empty for the game-function hooks
    ModLoadFailureCode error = ModLoadFailureCode::Good;
    std::string detail;  // may be empty
};

// One point of a game function that mods hook: its entry, or its returns.
struct HookTarget {
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookTarget&) const = default;
};

struct HookTargetHash {
    std::size_t operator()(const HookTarget& target) const {
        return std::hash<std::uint64_t>{}((std::uint64_t{target.section_rom} << 32) | target.function_vram |
                                          static_cast<std::uint64_t>(target.at_return));
    }
};

// A hook point that no replacing mod runs itself, for the hook wrappers.
struct GameHookEntry {
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    std::uint64_t slot = 0;
};

// The bytes a jump into mod code overwrote at a game function's host entry.
inline constexpr std::size_t saved_entry_size = 16;
struct ReplacedFunction {
    std::array<std::uint8_t, saved_entry_size> original_code{};
    std::string mod_id;  // of the replacing mod; empty for a hook wrapper
};

class ModManager {
public:
    // Registers the content types "mod_syms.bin", "patch.bps" and "zorv.json" (a texture pack)
    // and the extension "nvm", and
    // starts the save thread on `save_clock`, which must outlive the manager (std::system_error
    // when the thread cannot be started).
    explicit ModManager(ModSaveClock& save_clock = real_save_clock());
    // Lets the save thread write what it has gathered and waits for it.
    ~ModManager();
    ModManager(const ModManager&) = delete;
    ModManager& operator=(const ModManager&) = delete;

    // A game that mods can be for, with the next index; an id already known keeps its index.
    void add_game(std::string_view mod_game_id);
    void set_mod_list_path(std::filesystem::path path);
    void set_mod_config_folder(std::filesystem::path path);

    // `extension` without its dot. False for an unknown content type, an extension holding a
    // dot, or one already registered.
    bool register_container_extension(std::string_view extension, std::vector<std::size_t> content_type_indices,
                                      bool requires_manifest);

    // Closes every mod, then opens the folder's mods and the mods held in memory, printing
    // "Opening mod" and "Skipping non-mod" lines. Returns the mods that failed to open, among them
    // the entries that cannot be read at all (a link that loops); nothing an entry holds throws.
    // A folder that cannot be listed opens no mod, with a line on standard output and error.
    std::vector<ModOpenFailure> scan_mods_folder(const std::filesystem::path& folder);
    // Destroys every opened mod and empties the enabled sets; what is loaded into the running game
    // is left alone, so callers must not close while `mods_loaded()`.
    void close_all_mods();

    // One entry of the folder: opened, skipped with its line, or the failure.
    std::optional<ModOpenFailure> scan_entry(const std::filesystem::directory_entry& entry);

    // Opening one mod; `content_type_indices` are the types to look for (empty: all). On success
    // the mod has been added through add_opened_mod; on failure `error_param` names the fault.
    ModOpenError open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                    const std::vector<std::size_t>& content_type_indices, bool requires_manifest);
    // `bytes` are a zip archive that must outlive the opened mod.
    ModOpenError open_mod_from_memory(std::span<const std::uint8_t> bytes, std::string& error_param,
                                      const std::vector<std::size_t>& content_type_indices, bool requires_manifest);
    // The shared half: `manifest` holds the root path and the file handle.
    ModOpenError open_mod_from_handle(ModManifest manifest, std::string& error_param,
                                      const std::vector<std::size_t>& content_type_indices, bool requires_manifest);
    void add_opened_mod(ModManifest manifest, config::Config config, std::vector<std::uint64_t> game_indices,
                        std::vector<std::size_t> content_type_indices, std::vector<std::uint8_t> thumbnail);

    // At the start of loading one mod: 0, or mod_needs_newer_runtime with the mod's minimum
    // version in `text`. Calls the on_enabled hooks of the mod's content types when it may load.
    std::int32_t prepare_mod_for_load(OpenedMod& mod, std::string& text);

    bool mods_loaded() const { return active_game != -1; }

    // Enables or disables an opened mod; enabling also enables the mods it needs, disabling
    // keeps those that other enabled mods still need. Ignored for an unknown id, a blocked
    // version, and while a game runs for a mod that cannot be switched then or is not for that
    // game. Otherwise, with `queue_save`, asks the save thread to write the mod list, also when
    // nothing changed. Takes `mutex`.
    void enable_mod(std::string_view mod_id, bool enable, bool queue_save);
    bool is_mod_version_blocked(std::string_view mod_id, const Version& version) const;
    bool is_mod_enabled(std::string_view mod_id) const { return enabled_mods.contains(mod_id); }
    bool is_mod_auto_enabled(std::string_view mod_id) const { return auto_enabled_mods.contains(mod_id); }
    std::int32_t get_mod_block_reason(std::string_view mod_id) const;

    // After a scan: reads the mod list file, orders the opened mods by it (mods it does not list
    // first, in scan order) and enables the listed ones and the new ones that are enabled by
    // default. A missing or broken file counts as empty. Takes `mutex`; queues no save.
    void apply_mod_list();

    // Moves the mod to `position` among the mods of the game (all mods for an empty game id), or
    // to the end when fewer mods are for it; other games' mods keep their places. Asks the save
    // thread to write the mod list. Nothing for an unknown id. Takes `mutex`.
    void set_mod_position(std::string_view mod_game_id, std::string_view mod_id, std::uint64_t position);
    // The opened mod's place in the load order, once the mod list has been applied.
    std::size_t get_mod_position(std::size_t mod_index) const { return mod_positions.at(mod_index); }
    // Whether the mod is for the game; every mod is for the empty game id, none for an unknown one.
    bool supports_game(const OpenedMod& mod, std::string_view mod_game_id) const;

    // Takes `mutex`; asks the save thread to write the mod list.
    void set_latest_game_mode(std::string_view game_mode);

    // Every request to the save thread goes through here.
    void queue_message(ModConfigQueueMessage message);
    // Lets the save thread write what it has gathered, and waits until it has ended. Later
    // requests are not written.
    void stop_save_thread();

    // Loads the enabled mods of the game from `load_address`, all or nothing, and returns the
    // load errors; `bytes_used` receives the RDRAM bytes the mods occupy from there. Any error
    // leaves the game's code as it was before the call (see reset_loaded_state).
    std::vector<ModLoadError> load_enabled_mods(const GameEntry& game, std::string_view game_mode, std::uint8_t* rdram,
                                                std::uint32_t load_address, std::uint32_t& bytes_used);
    // Undoes a load: every game entry a mod or a hook wrapper overwrote gets its bytes back, the
    // console addresses bound to mod functions are unbound, the trampolines are released and
    // the event and hook tables emptied. The code handles stay, so nothing that ran into them
    // is left dangling.
    void reset_loaded_state();

    // The steps of a load, in its order.
    void verify_dependencies(OpenedMod& mod, std::vector<std::pair<ModLoadFailureCode, std::string>>& errors);
    ModCodeError place_mod_sections(std::uint8_t* rdram, const SectionRomMap& game_sections, OpenedMod& mod,
                                    std::uint32_t load_address, bool hooks_available, std::uint32_t& ram_used,
                                    std::string& detail);
    // Translates the hooked game functions again with their hook calls and points their host
    // entries at the new code. `hooks` are sorted by section ROM address, then by VRAM. At most
    // one error, with an empty mod id.
    std::vector<ModLoadError> wrap_hooked_game_functions(const std::vector<GameHookEntry>& hooks,
                                                         const SectionRomMap& game_sections,
                                                         const PatchFunctionMap& patched_functions,
                                                         std::span<const std::uint8_t> code_image);
    ModCodeError create_mod_code(OpenedMod& mod, std::int32_t first_event_index, std::string& detail);
    ModCodeError bind_mod_links(OpenedMod& mod, std::uint64_t mod_index, const PatchFunctionMap& patched_functions,
                                std::string& detail);

    // Empty for an id no opened mod has.
    std::optional<ModDetails> find_mod_details(std::string_view mod_id) const;

    // Registries, filled by the constructor.
    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ContainerExtension> container_extensions;  // ".nvm"; case-sensitive
    std::size_t symbol_file_content_type = 0;
    std::size_t rom_patch_content_type = 0;
    std::size_t texture_pack_content_type = 0;
    TexturePackCallbacks texture_pack_callbacks;

    // Games, by mod game id; a game's index is the number of games added before it.
    config::IdMap<std::uint64_t> game_indices;

    // Packed mods held in memory, by mod id (none in this program).
    config::IdMap<std::span<const std::uint8_t>> memory_mods;

    // The opened mods; a mod's index is its position, stable until the next close.
    std::vector<OpenedMod> opened_mods;
    config::IdMap<std::size_t> opened_mod_indices;
    std::unordered_map<std::filesystem::path::string_type, std::size_t> opened_mod_file_names;  // last path component
    std::vector<std::size_t> mod_order;      // opened-mod indices in load order
    std::vector<std::size_t> mod_positions;  // by opened-mod index: its place in mod_order
    IdSet opened_mod_ids;                    // since the last close, failed opens included
    IdSet enabled_mods;                      // by the player
    IdSet auto_enabled_mods;                 // needed by an enabled mod; may name mods that are not opened
    config::IdMap<BlockedMod> blocked_mods;
    mutable std::mutex mutex;

    // The mods loaded into the running game.
    std::int64_t active_game = -1;  // index of its game; -1 when no mods are loaded
    config::IdMap<std::size_t> loaded_mod_indices;
    std::vector<std::size_t> symbol_file_mods;  // loaded mods with a symbol file, in load order
    std::uint64_t event_count = 0;              // the game's events, then each code mod's
    std::unordered_map<HookTarget, std::uint64_t, HookTargetHash> hook_slots;
    std::vector<bool> used_hook_slots;  // run by a replacing mod's own code, not by a wrapper
    std::unordered_map<GameFunction*, ReplacedFunction> patched_code;     // replaced by mods
    std::unordered_map<GameFunction*, ReplacedFunction> wrapped_entries;  // redirected to hook wrappers
    std::vector<std::uint32_t> bound_addresses;                           // console addresses bound to mod functions
    std::vector<N64Vantor::GeneratedTrampoline> export_trampolines;
    std::array<std::unique_ptr<ModCodeHandle>, 2> regenerated_code;  // hook wrappers: game code, patch code

    // Files.
    std::filesystem::path mod_list_path;
    std::filesystem::path mod_config_folder;
    std::mutex config_mutex;
    std::string latest_game_mode;

    // Declared before the thread, which uses them from the moment it starts.
    ModSaveClock& save_clock;
    ModConfigQueue save_queue;
    std::thread save_thread;

private:
    // enable_mod with `mutex` held.
    void enable_locked(std::string_view mod_id, bool enable, bool queue_save);
    // Adds the required dependencies of `mod_id`, and theirs, to `into`, calling their on_enabled
    // hooks when asked. Dependency cycles end, as a mod already in `into` is not walked again.
    void collect_dependencies(std::string_view mod_id, IdSet& into, bool call_hooks_of_new);
    void rebuild_mod_positions();
};

// The on_enabled hook of "mod_syms.bin": lists a loaded mod among the mods with a symbol file.
void on_symbol_file_enabled(ModManager& manager, OpenedMod& mod);

}  // namespace vantor::mods
