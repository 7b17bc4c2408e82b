// Enabling mods: the mods they need come with them, restrictions while a game runs, the
// blocked-mods table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "vantor/mods.h"

namespace {

namespace fs = std::filesystem;
using mod_test::manifest;
using ::testing::UnorderedElementsAre;
using vantor::Version;
using vantor::mods::BlockedMod;

// Keeps the tests short by enabling without asking for a save, so the mods.json file stays out of
// the way. The manager holds two lists, the mods the player switched on and those marked because
// another mod needs them; one mod may be in both.
class ModEnabling : public mod_test::ModFolderTest {
protected:
    void enable(const std::string& id, bool on = true) { manager.enable_mod(id, on, false); }
    std::vector<std::string> enabled() const { return {manager.enabled_mods.begin(), manager.enabled_mods.end()}; }
    std::vector<std::string> auto_enabled() const {
        return {manager.auto_enabled_mods.begin(), manager.auto_enabled_mods.end()};
    }
};

// p needs q, and q needs r, so enabling p must reach r through q. The mod s is merely optional for
// q and stays off.
TEST_F(ModEnabling, brings_the_mods_a_mod_needs_through_chains_and_cycles_but_not_optional_ones) {
    add_mod("p", {"q:1.0.0"});
    add_mod("q", {"r"}, {"s"});
    add_mod("r");
    add_mod("s");
    add_mod("c1", {"c2"});
    add_mod("c2", {"c1"});
    add_mod("lone", {}, {"r"});
    add_mod("gap", {"missing"});

    enable("p");
    EXPECT_THAT(enabled(), UnorderedElementsAre("p"));
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("q", "r"));
    // Switching off the one mod that needed them releases the whole chain.
    enable("p", false);
    EXPECT_TRUE(manager.enabled_mods.empty());
    EXPECT_TRUE(manager.auto_enabled_mods.empty());

    enable("c1");
    // c1 is in its own chain, since c2 needs it back. The walk must stop at mods it has already
    // seen, and c1 ends up marked as needed besides being enabled by the player.
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("c1", "c2"));
    enable("c1", false);

    enable("lone");
    EXPECT_TRUE(manager.auto_enabled_mods.empty());
    // A dependency that is not installed is still marked; loading reports it.
    enable("gap");
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("missing"));
}

TEST_F(ModEnabling, disabling_keeps_what_other_enabled_mods_still_need) {
    add_mod("p", {"q"});
    add_mod("s", {"q"});
    add_mod("q", {"r"});
    add_mod("r");
    enable("p");
    enable("s");
    // q is already on because p and s need it. Enabling it by hand adds it to the player's list as
    // well, so it no longer depends on p or s.
    enable("q");
    enable("p", false);
    EXPECT_THAT(enabled(), UnorderedElementsAre("s", "q"));
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("q", "r"));
    // Still needed by s, so still auto-enabled though the player disabled it.
    enable("q", false);
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("q", "r"));
    // s was the last enabled mod that needed q. Marks are dropped down the chain, so r goes with
    // it.
    enable("s", false);
    EXPECT_TRUE(manager.auto_enabled_mods.empty());
}

TEST_F(ModEnabling, asks_for_a_save_whenever_it_gets_past_its_checks) {
    add_mod("p");
    manager.enable_mod("nobody", true, true);
    // A requested save is written once this quiet time has passed on the test's clock. Moving the
    // clock forward makes a queued save happen without waiting.
    clock.advance(vantor::mods::mod_save_quiet_time);
    EXPECT_FALSE(fs::exists(folder / "mods.json")) << "an unknown id queues no save";

    // The mod does become enabled here, so the absence of the file comes from the last argument,
    // not from a failed check.
    manager.enable_mod("p", true, false);
    clock.advance(vantor::mods::mod_save_quiet_time);
    EXPECT_FALSE(fs::exists(folder / "mods.json"));

    // Already enabled: nothing changes, but the list is written.
    manager.enable_mod("p", true, true);
    clock.advance(vantor::mods::mod_save_quiet_time);
    EXPECT_TRUE(fs::exists(folder / "mods.json"));
}

// Records the content-type hooks that run.
std::vector<std::string> hook_calls;
// The hooks are plain functions that cannot reach the fixture, so they write to a list outside it.
// That list outlives a single test and has to be cleared before use.
void record_enabled(vantor::mods::ModManager&, vantor::mods::OpenedMod& mod) {
    hook_calls.push_back("on " + mod.manifest.mod_id);
}
void record_disabled(vantor::mods::ModManager&, vantor::mods::OpenedMod& mod) {
    hook_calls.push_back("off " + mod.manifest.mod_id);
}

TEST_F(ModEnabling, while_a_game_runs_only_switchable_mods_of_that_game_change_and_their_hooks_run) {
    // The content type must be registered before the mods are added, because opening a mod is when
    // its files are probed for known types. The flag set to true allows switching while a game
    // runs.
    manager.content_types.push_back({"hooked.bin", true, record_enabled, record_disabled, nullptr});
    manager.add_game("other");
    nlohmann::json t = manifest("t");
    t["dependencies"] = {"u"};
    add_manifest_mod(t, {{"hooked.bin", ""}});
    add_manifest_mod(manifest("u"), {{"hooked.bin", ""}});
    add_manifest_mod(manifest("code"), {{"mod_syms.bin", ""}});
    add_manifest_mod(manifest("elsewhere", "other"), {{"hooked.bin", ""}});
    hook_calls.clear();

    // No game: no hooks.
    enable("t");
    enable("t", false);
    EXPECT_TRUE(hook_calls.empty());

    // From here on, game 0 is running. "code" is refused because its symbol file cannot be
    // switched at run time, and "elsewhere" because it belongs to game 1.
    manager.active_game = 0;
    enable("code");
    enable("elsewhere");
    EXPECT_TRUE(manager.enabled_mods.empty());

    enable("t");
    // The hook of the mod itself runs first, then that of the mod it brings in. Disabling follows
    // the same order.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"on t", "on u"}));
    enable("t");  // already enabled: no hooks again
    enable("t", false);
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"on t", "on u", "off t", "off u"}));
    EXPECT_TRUE(manager.auto_enabled_mods.empty());
}

// What the renderer is told of texture packs.
std::vector<std::string> pack_calls;
void record_pack_enable(const std::string& id) { pack_calls.push_back("enable " + id); }
void record_pack_disable(const std::string& id) { pack_calls.push_back("disable " + id); }
void record_pack_reorder() { pack_calls.push_back("reorder"); }

TEST_F(ModEnabling, a_mod_holding_a_texture_pack_tells_the_renderer_when_it_is_loaded_switched_or_moved) {
    manager.texture_pack_callbacks = {record_pack_enable, record_pack_disable, record_pack_reorder};
    // Mods any program version loads.
    nlohmann::json pack_manifest = manifest("pack");
    pack_manifest["minimum_vantor_version"] = "0.0.0";
    nlohmann::json plain_manifest = manifest("plain");
    plain_manifest["minimum_vantor_version"] = "0.0.0";
    add_manifest_mod(pack_manifest, {{"zorv.json", "{}"}});
    add_manifest_mod(plain_manifest);
    const std::size_t pack = manager.opened_mod_indices.at("pack");
    // The file zorv.json is what makes the mod a texture pack, and such packs may be switched
    // while a game runs.
    EXPECT_EQ(manager.opened_mods[pack].content_types, std::vector<std::size_t>{manager.texture_pack_content_type});
    EXPECT_TRUE(manager.opened_mods[pack].runtime_toggleable);
    pack_calls.clear();

    // Without a running game the renderer hears of the pack when the mod is loaded.
    enable("pack");
    enable("plain");
    EXPECT_TRUE(pack_calls.empty());
    std::string text;
    // Both mods are prepared, but the renderer is told of the pack alone.
    for (vantor::mods::OpenedMod& mod : manager.opened_mods) ASSERT_EQ(manager.prepare_mod_for_load(mod, text), 0);
    EXPECT_EQ(pack_calls, std::vector<std::string>{"enable pack"});

    manager.active_game = 0;
    enable("pack", false);
    enable("plain", false);
    enable("pack");
    // Moving the pack sends a reorder, since the order decides how packs overlay each other.
    // Switching the plain mod above added no call.
    manager.set_mod_position(mod_test::game, "pack", 1);
    EXPECT_EQ(pack_calls, (std::vector<std::string>{"enable pack", "disable pack", "enable pack", "reorder"}));
}

TEST_F(ModEnabling, blocked_versions_are_neither_enabled_nor_brought_in) {
    // An entry blocks its version and the lower ones: 1.2.3 covers 1.1.9 and 1.2.3-beta, but not
    // 1.2.4. Reason 0 blocks nothing, even for a lower version. Three times -1 with no suffix
    // blocks every version; with a suffix it is compared as an ordinary version, which 2.0.0
    // exceeds.
    const struct {
        BlockedMod entry;
        const char* version;
        bool blocked;
    } cases[] = {
        {{2, {1, 2, 3, ""}}, "1.2.3", true},        {{2, {1, 2, 3, ""}}, "1.1.9", true},
        {{2, {1, 2, 3, ""}}, "1.2.3-beta", true},   {{2, {1, 2, 3, ""}}, "1.2.4", false},
        {{2, {1, 2, 3, ""}}, "2.0.0", false},       {{0, {1, 2, 3, ""}}, "1.0.0", false},
        {{3, {-1, -1, -1, ""}}, "65535.0.0", true}, {{3, {-1, -1, -1, "-x"}}, "2.0.0", false},
    };
    for (const auto& c : cases) {
        Version version;
        ASSERT_TRUE(Version::from_string(c.version, version));
        manager.blocked_mods.insert_or_assign("m", c.entry);
        EXPECT_EQ(manager.is_mod_version_blocked("m", version), c.blocked) << c.version;
        EXPECT_FALSE(manager.is_mod_version_blocked("other", version));
    }
    // The loop replaced the entry for "m" each round, so the reason of the last case is left. A
    // mod with no entry gives 0.
    EXPECT_EQ(manager.get_mod_block_reason("m"), 3);
    EXPECT_EQ(manager.get_mod_block_reason("other"), 0);

    add_mod("p", {"q:1.0.0"});  // p is 1.2.3
    add_mod("q");
    add_mod("r", {"q:1.0.0"});
    add_mod("s", {"q:2.0.0"});
    manager.blocked_mods.insert_or_assign("p", BlockedMod{2, {1, 2, 3, ""}});
    // q is blocked up to 1.5.0. r asks for 1.0.0, which falls under the block, so r is enabled
    // without q. s asks for 2.0.0, which lies above it, so q is brought in.
    manager.blocked_mods.insert_or_assign("q", BlockedMod{2, {1, 5, 0, ""}});
    enable("p");
    EXPECT_TRUE(manager.enabled_mods.empty());
    // The version a mod asks for counts, not the installed one.
    enable("r");
    EXPECT_THAT(enabled(), UnorderedElementsAre("r"));
    EXPECT_TRUE(manager.auto_enabled_mods.empty());
    enable("s");
    EXPECT_THAT(auto_enabled(), UnorderedElementsAre("q"));
}

TEST(ModBlockReasons, have_their_texts) {
    using vantor::mods::describe_mod_block_reason;
    EXPECT_EQ(describe_mod_block_reason(1), "This mod has already been integrated into the game");
    EXPECT_EQ(describe_mod_block_reason(2), "This version of the mod is known to cause issues. Please update it");
    EXPECT_EQ(describe_mod_block_reason(3), "This mod is known to cause issues. Please uninstall it");
    // 0 is also what the manager returns for a mod with no entry. Numbers without a text of their
    // own, such as 7, get the same fallback.
    EXPECT_EQ(describe_mod_block_reason(0), "Reason is unknown");
    EXPECT_EQ(describe_mod_block_reason(7), "Reason is unknown");
}

}  // namespace
