// The texture-pack actions the context drains before each graphics task, and the test for the
// mod option that switches a pack.

#include "zorv/texture_packs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvane/callbacks.h"

namespace vantorui::renderer {
namespace {

// At namespace scope because the error callback is a plain function pointer that carries no state.
// The list outlives each test, so it has to be cleared before messages are compared.
std::vector<std::string> shownErrors;
void recordError(const char* message) { shownErrors.emplace_back(message); }

std::filesystem::path packFolderOf(const std::string& modId) { return std::filesystem::path("/mods") / modId; }

// The action queue is shared by the whole process, so it is drained before and after each test;
// otherwise one test's leftovers would change what the next one's first drain returns.
class TexturePackActions : public ::testing::Test {
protected:
    void SetUp() override {
        drain();
        set_mod_path_lookup(&packFolderOf);
    }
    void TearDown() override {
        drain();
        set_mod_path_lookup(nullptr);
    }
    static void drain() {
        // The leftover actions are applied to a throwaway state, so the fixture's `packs` stays
        // untouched.
        TexturePacks scratch;
        take_texture_pack_actions(scratch);
    }

    // Carries the enabled and switched-off sets from one drain to the next within a test.
    TexturePacks packs;
};

// A false result means no reload is due; a result that holds an empty list still asks for a
// reload, with no pack in it.
TEST_F(TexturePackActions, nothing_queued_changes_nothing) { EXPECT_FALSE(take_texture_pack_actions(packs)); }

TEST_F(TexturePackActions, disable_then_enable_in_one_drain_reloads_once_without_the_pack_switched_off) {
    secondary_disable_texture_pack("modA");
    secondary_enable_texture_pack("modA");
    const auto sources = take_texture_pack_actions(packs);
    ASSERT_TRUE(sources);
    // No mod is enabled: the reload is a clear.
    EXPECT_TRUE(sources->empty());
    EXPECT_FALSE(packs.secondaryDisabledTexturePacks.contains("modA"));
    // The first drain emptied the queue, so a second one finds no reason to reload.
    EXPECT_FALSE(take_texture_pack_actions(packs));
}

TEST_F(TexturePackActions, enabled_packs_load_in_id_order_except_those_switched_off) {
    // Queued as C, A, B so that the expected A, C can come only from sorting by id, not from queue
    // order.
    for (const char* id : {"modC", "modA", "modB"}) texture_pack_actions().enqueue(TexturePackEnableAction{id});
    secondary_disable_texture_pack("modB");
    const auto sources = take_texture_pack_actions(packs);
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 2u);
    EXPECT_EQ((*sources)[0].path, "/mods/modA");
    EXPECT_EQ((*sources)[1].path, "/mods/modC");
    EXPECT_TRUE((*sources)[0].baseDirectory.empty());

    // Only modA is named here: modC still loads and modB stays out because `packs` remembers both
    // from the first drain.
    texture_pack_actions().enqueue(TexturePackDisableAction{"modA"});
    texture_pack_actions().enqueue(TexturePackUpdateAction{});
    const auto afterDisable = take_texture_pack_actions(packs);
    ASSERT_TRUE(afterDisable);
    ASSERT_EQ(afterDisable->size(), 1u);
    EXPECT_EQ((*afterDisable)[0].path, "/mods/modC");
}

TEST_F(TexturePackActions, without_the_mod_systems_paths_no_pack_is_loaded) {
    // Undoes the lookup that SetUp installed.
    set_mod_path_lookup(nullptr);
    texture_pack_actions().enqueue(TexturePackEnableAction{"modA"});
    const auto sources = take_texture_pack_actions(packs);
    ASSERT_TRUE(sources);
    EXPECT_TRUE(sources->empty());
    // The pack is still recorded as enabled although it gave no source to load.
    EXPECT_TRUE(packs.enabledTexturePacks.contains("modA"));
}

class TexturePackOption : public ::testing::Test {
protected:
    void SetUp() override {
        shownErrors.clear();
        // Only the error slot is filled, so messages land in `shownErrors`.
        halvane::set_callbacks({}, {}, {}, {}, {}, {}, halvane::error_callbacks{&recordError}, {});
    }
    void TearDown() override { halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, {}); }

    // Builds an option whose data matches its type. `choices` counts for Enum alone: 2 gives the
    // values 0 and 1, named "0" and "1".
    static vantor::config::ConfigOption option(std::string id, vantor::config::ConfigOptionType type,
                                               size_t choices = 0) {
        vantor::config::ConfigOption result;
        result.id = std::move(id);
        result.type = type;
        switch (type) {
            case vantor::config::ConfigOptionType::Enum: {
                vantor::config::EnumOptionData data;
                for (uint32_t i = 0; i < choices; i++)
                    data.choices.push_back({i, std::to_string(i), std::to_string(i)});
                result.data = data;
                break;
            }
            case vantor::config::ConfigOptionType::Number:
                result.data = vantor::config::NumberOptionData{};
                break;
            case vantor::config::ConfigOptionType::String:
                result.data = vantor::config::StringOptionData{};
                break;
            case vantor::config::ConfigOptionType::Bool:
                result.data = vantor::config::BoolOptionData{};
                break;
        }
        return result;
    }
};

// The start shared by both refusal messages; the tests compare the full text, so rewording a
// message means changing it here too.
const std::string opening =
    "Mod has the special config option id for enabling an HD texture pack (\"__vantor_texture_pack_enabled\"), but "
    "the config option ";

TEST_F(TexturePackOption, accepts_a_bool_or_an_enum_of_two_values_with_the_special_id) {
    using Type = vantor::config::ConfigOptionType;
    EXPECT_TRUE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::Bool), true));
    EXPECT_TRUE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::Enum, 2), true));
    EXPECT_FALSE(is_texture_pack_enable_config_option(option("hd_pack", Type::Bool), true));
    // Messages were asked for in all three calls, so this shows that a different id is turned down
    // silently.
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(TexturePackOption, refuses_other_shapes_of_the_special_id_and_says_why_when_asked) {
    using Type = vantor::config::ConfigOptionType;
    EXPECT_FALSE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::String), true));
    EXPECT_FALSE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::Number), true));
    EXPECT_FALSE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::Enum, 3), true));
    // The messages come in call order: String and Number fail on the type, the Enum of 3 on its
    // number of values.
    EXPECT_EQ(shownErrors, (std::vector<std::string>{opening + "is not an enum.", opening + "is not an enum.",
                                                     opening + "doesn't have exactly 2 values."}));
    // Without this the three messages above would fail the last check.
    shownErrors.clear();
    EXPECT_FALSE(is_texture_pack_enable_config_option(option(texture_pack_option_id, Type::String), false));
    EXPECT_TRUE(shownErrors.empty());
}

}  // namespace
}  // namespace vantorui::renderer
