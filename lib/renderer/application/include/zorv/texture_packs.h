#pragma once

// Texture packs of mods as the renderer context applies them: the process's queue of pack
// actions, which any thread fills and the graphics thread drains before each graphics task, the
// sets of packs that the drained actions leave enabled, and the test for the mod option that
// switches a mod's pack.

#include <concurrentqueue/concurrentqueue.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "vantor/config/config.h"
#include "zorv/file_system.h"

namespace Zorv {

// A pack folder or a ".zvk" archive, with the folder inside an archive where the pack starts.
using TexturePackSource = ReplacementDirectory;

}  // namespace Zorv

namespace vantorui::renderer {

struct TexturePackEnableAction {
    std::string modId;
};
struct TexturePackDisableAction {
    std::string modId;
};
struct TexturePackSecondaryEnableAction {
    std::string modId;
};
struct TexturePackSecondaryDisableAction {
    std::string modId;
};
struct TexturePackUpdateAction {};
using TexturePackAction =
    std::variant<TexturePackEnableAction, TexturePackDisableAction, TexturePackSecondaryEnableAction,
                 TexturePackSecondaryDisableAction, TexturePackUpdateAction>;

// The process's queue; never destroyed, so that a thread may still enqueue while the process ends.
moodycamel::ConcurrentQueue<TexturePackAction>& texture_pack_actions();

// The mod holding a texture pack is enabled or disabled, or some such mod moved in the load order
// (the mod system's threads).
void enable_texture_pack(const std::string& mod_id);
void disable_texture_pack(const std::string& mod_id);
void update_texture_packs();
// The mod's texture pack is switched on or off by its texture-pack option (the UI thread).
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);

// The mod system's path of an opened mod (its folder or packed file); empty for an unknown id.
using ModPathLookup = std::filesystem::path (*)(const std::string& mod_id);
// Until a lookup is installed, mods have no path and their packs are left out.
void set_mod_path_lookup(ModPathLookup lookup);
// Joins the mod system to the queue, before any mod is loaded: its texture-pack callbacks enqueue
// the three actions above, and mods' paths come from it.
void install_mod_texture_packs();

struct TexturePacks {
    std::unordered_set<std::string> enabledTexturePacks;
    // Switched off by their texture-pack option.
    std::unordered_set<std::string> secondaryDisabledTexturePacks;

    void apply(const TexturePackAction& action);
    // The ids of the enabled packs not switched off, in ascending byte order.
    std::vector<std::string> activeIds() const;
};

// Applies every queued action to `packs`. When any was dequeued, the sources the texture cache
// must load now (empty: clear its replacements); otherwise nothing.
std::optional<std::vector<Zorv::TexturePackSource>> take_texture_pack_actions(TexturePacks& packs);

// The id of the option that switches a mod's texture pack.
inline constexpr const char* texture_pack_option_id = "__vantor_texture_pack_enabled";

// Whether the option switches its mod's texture pack: a bool, or an enum of exactly two values,
// with the special id. An option with the id and another shape is refused, and with
// `report_errors` the error is shown.
bool is_texture_pack_enable_config_option(const vantor::config::ConfigOption& option, bool report_errors);

}  // namespace vantorui::renderer
