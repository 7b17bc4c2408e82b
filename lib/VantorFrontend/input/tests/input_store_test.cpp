/*
 * Exercises the store of input profiles: adding and finding them by key, writing and resetting
 * bindings, choosing a profile per player, and linking controllers. Profiles are addressed by the
 * index that adding them returns; unknown profiles and slots are ignored or read as empty, while
 * an unknown input throws. A controller reaches its bindings through the known-controller list,
 * which maps the hash of its numbers to a profile index. Its profile key, which also contains the
 * serial, finds a profile that was loaded earlier.
 */
#include "vantorinput/input_store.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "input_printers.h"
#include "vantorinput/profiles.h"

namespace vantorinput {
namespace {

constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
constexpr InputField button(int32_t id) { return {InputType::ControllerDigital, id}; }

class InputStoreTest : public testing::Test {
protected:
    InputField binding(int32_t profile, GameInput input, std::size_t slot) const {
        return store.get_input_binding(profile, input, slot);
    }

    // Has to stay declared before store: members are built in order and destroyed in reverse, so
    // the defaults outlive the store that was given them. The store reads this same object, so a
    // test can change a list after the store was built and see it in a reset.
    DefaultMappings defaults;
    InputStore store{defaults};
};

using ProfileStoreTest = InputStoreTest;

TEST_F(ProfileStoreTest, adding_an_existing_key_returns_its_index_and_changes_nothing) {
    const int32_t index = store.add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
    store.set_input_binding(index, GameInput::A, 0, key(27));

    // The key alone decides the match; the other name and device are dropped, and the custom list
    // gets no second entry.
    EXPECT_EQ(store.add_input_profile("mine", "Other", InputDevice::Controller, true), index);

    const InputProfile profile = *store.get_input_profile(index);
    EXPECT_EQ(profile.name, "Mine");
    EXPECT_EQ(profile.device, InputDevice::Keyboard);
    EXPECT_TRUE(profile.custom);
    EXPECT_EQ(profile.mappings[4][0], key(27));
    EXPECT_EQ(store.get_input_profile_count(), 1u);
    EXPECT_EQ(store.get_custom_profile_indices(InputDevice::Keyboard), std::vector<int32_t>{index});
    EXPECT_TRUE(store.get_custom_profile_indices(InputDevice::Controller).empty());
}

TEST_F(ProfileStoreTest, custom_profiles_are_listed_per_device_and_device_2_nowhere) {
    const int32_t pad = store.add_input_profile("pad", "Pad", InputDevice::Controller, true);
    store.add_input_profile("odd", "Odd", InputDevice::None, true);
    store.add_input_profile("plain", "Plain", InputDevice::Controller, false);
    EXPECT_EQ(store.get_custom_profile_indices(InputDevice::Controller), std::vector<int32_t>{pad});
    EXPECT_TRUE(store.get_custom_profile_indices(InputDevice::Keyboard).empty());
    EXPECT_TRUE(store.get_custom_profile_indices(InputDevice::None).empty());
    // Indices are handed out from 0 in the order of adding, so the second profile is 1. Being
    // listed for no device does not hide it from a lookup by key.
    EXPECT_EQ(store.find_input_profile("odd"), 1);
    EXPECT_EQ(store.find_input_profile("absent"), no_profile);
}

TEST_F(ProfileStoreTest, slots_past_1_and_unknown_profiles_read_empty_and_are_never_written) {
    const int32_t index = store.add_input_profile("p", "P", InputDevice::Keyboard, false);
    store.set_input_binding(index, GameInput::A, 2, key(4));
    store.set_input_binding(index + 1, GameInput::A, 0, key(4));

    EXPECT_EQ(binding(index, GameInput::A, 2), InputField{});
    // Comparing the whole table also shows that the slot 2 write did not land in another input's
    // row.
    EXPECT_EQ(store.get_input_profile(index)->mappings, InputProfile{}.mappings);
    EXPECT_EQ(binding(index + 1, GameInput::A, 0), InputField{});
    EXPECT_EQ(binding(no_profile, GameInput::A, 0), InputField{});
    EXPECT_EQ(store.get_profile_name(no_profile), "");
    EXPECT_FALSE(store.get_input_profile(index + 1).has_value());
}

TEST_F(ProfileStoreTest, an_input_past_23_is_out_of_range_for_every_binding_operation) {
    const int32_t index = store.add_input_profile("p", "P", InputDevice::Keyboard, false);
    EXPECT_THROW(store.get_input_binding(index, GameInput::COUNT, 0), std::out_of_range);
    EXPECT_THROW(store.set_input_binding(index, GameInput::COUNT, 0, key(4)), std::out_of_range);
    EXPECT_THROW(store.clear_input_binding(index, GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(store.reset_input_binding(index, InputDevice::Keyboard, GameInput::COUNT), std::out_of_range);
}

TEST_F(ProfileStoreTest, a_reset_fills_the_slots_its_default_list_has_and_empties_the_rest) {
    // Done before the first reset, since reading the defaults freezes them and this setter would
    // then throw.
    defaults.set_keyboard(GameInput::B, {});
    const int32_t index = store.add_input_profile("p", "P", InputDevice::Controller, false);
    for (GameInput input : {GameInput::A, GameInput::B, GameInput::C_UP}) {
        store.set_input_binding(index, input, 0, key(90));
        store.set_input_binding(index, input, 1, key(91));
    }

    // The device passed in picks the defaults, not the device of the profile: this controller
    // profile takes keyboard lists here. The list for A has one binding, so slot 0 becomes 44 and
    // the old 91 in slot 1 is cleared; C_UP has two and fills both.
    store.reset_input_binding(index, InputDevice::Keyboard, GameInput::A);
    store.reset_input_binding(index, InputDevice::Keyboard, GameInput::B);
    store.reset_input_binding(index, InputDevice::Controller, GameInput::C_UP);

    EXPECT_EQ(binding(index, GameInput::A, 0), key(44));
    EXPECT_EQ(binding(index, GameInput::A, 1), InputField{});
    EXPECT_EQ(binding(index, GameInput::B, 0), InputField{});
    EXPECT_EQ(binding(index, GameInput::B, 1), InputField{});
    EXPECT_EQ(binding(index, GameInput::C_UP, 1), button(8));

    store.clear_input_binding(index, GameInput::C_UP);
    EXPECT_EQ(binding(index, GameInput::C_UP, 0), InputField{});
    EXPECT_EQ(binding(index, GameInput::C_UP, 1), InputField{});
}

// A player counts as committed when its index is below the number of committed players: with 2,
// player 1 is committed; with 1, only player 0 is. The exception concerns keyboard resets of that
// player's own multiplayer profile.
TEST_F(ProfileStoreTest, a_committed_keyboard_players_own_profile_resets_to_empty) {
    struct Case {
        std::size_t committed_players;
        InputDevice device;
        InputField expected_a;
    };
    const Case cases[] = {
        {2, InputDevice::Keyboard, InputField{}},  // player 1 is committed: cleared
        {1, InputDevice::Keyboard, key(44)},       // player 1 is not: keyboard defaults
        {2, InputDevice::Controller, button(0)},   // controller defaults whatever the key
    };
    store.get_or_create_keyboard_mp_profile(0);
    const int32_t index = store.get_or_create_keyboard_mp_profile(1);
    for (const Case& c : cases) {
        // Every case starts from a binding that no case expects, so a reset that did nothing would
        // fail.
        store.set_input_binding(index, GameInput::A, 0, key(90));
        store.reset_profile_bindings(index, c.device, c.committed_players);
        EXPECT_EQ(binding(index, GameInput::A, 0), c.expected_a) << c.committed_players;
    }
}

TEST_F(ProfileStoreTest, keyboard_multiplayer_profiles_are_keyed_from_0_and_named_from_1) {
    EXPECT_EQ(get_keyboard_mp_profile_key(0), "keyboard_mp_player_0");
    EXPECT_EQ(get_keyboard_mp_profile_name(0), "Keyboard (Player 1)");

    const int32_t index = store.get_or_create_keyboard_mp_profile(2);
    const InputProfile profile = *store.get_input_profile(index);
    EXPECT_EQ(profile.key, "keyboard_mp_player_2");
    EXPECT_EQ(profile.name, "Keyboard (Player 3)");
    EXPECT_EQ(profile.device, InputDevice::Keyboard);
    EXPECT_FALSE(profile.custom);
    EXPECT_EQ(profile.mappings, InputProfile{}.mappings);
    EXPECT_EQ(store.get_or_create_keyboard_mp_profile(2), index);
}

TEST_F(ProfileStoreTest, the_player_table_starts_at_profile_0_and_ignores_other_devices) {
    EXPECT_EQ(store.get_sp_keyboard_profile_index(), no_profile);
    EXPECT_EQ(store.get_sp_controller_profile_index(), no_profile);
    // The table holds 0 even though no profile exists yet, so an index read from it does not prove
    // that there is a profile behind it.
    EXPECT_EQ(store.get_player_profile_index(5, InputDevice::Controller), 0);
    EXPECT_EQ(store.get_player_profile_index(5, InputDevice::Keyboard), 0);
    EXPECT_EQ(store.get_player_profile_index(5, InputDevice::None), no_profile);

    store.set_player_profile_index(5, 7, InputDevice::None);
    store.set_player_profile_index(5, 3, InputDevice::Keyboard);
    store.set_player_profile_index(player_slot_count, 3, InputDevice::Keyboard);
    EXPECT_EQ(store.get_player_profile_index(5, InputDevice::Controller), 0);
    EXPECT_EQ(store.get_player_profile_index(5, InputDevice::Keyboard), 3);
    EXPECT_EQ(store.get_player_profile_index(player_slot_count, InputDevice::Keyboard), no_profile);

    // The built-in profiles become 0 for the keyboard and 1 for the controller, and player 0 is
    // pointed at them.
    store.add_builtin_profiles();
    EXPECT_EQ(store.get_sp_keyboard_profile_index(), 0);
    EXPECT_EQ(store.get_sp_controller_profile_index(), 1);
    EXPECT_EQ(store.get_player_profile_index(0, InputDevice::Keyboard), 0);
    EXPECT_EQ(store.get_player_profile_index(0, InputDevice::Controller), 1);
}

TEST_F(ProfileStoreTest, profiles_added_on_one_thread_leave_readers_on_another_intact) {
    const int32_t first = store.add_input_profile("first", "First", InputDevice::Keyboard, false);
    store.set_input_binding(first, GameInput::A, 0, key(4));
    // If the name refers into the store, growing the store by 2000 profiles must not move or free
    // it while this reference is held.
    const std::string& name = store.get_profile_name(first);
    std::atomic<bool> done = false;

    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const int32_t index = store.add_input_profile("p_" + std::to_string(i), "P", InputDevice::Keyboard, true);
            store.set_input_binding(index, GameInput::B, 1, key(i));
        }
        done = true;
    });
    int reads = 0;
    // The second condition guarantees at least one pass when the writer finishes before the loop
    // is reached.
    while (!done || reads == 0) {
        ASSERT_EQ(name, "First");
        ASSERT_EQ(store.get_input_binding(first, GameInput::A, 0), key(4));
        // The count is at least 1 because of the profile added above. The newest profile it covers
        // must already have its name, so the count may only grow once a profile can be read.
        const auto count = static_cast<int32_t>(store.get_input_profile_count());
        ASSERT_EQ(store.get_profile_name(count - 1).empty(), false);
        ++reads;
    }
    writer.join();
    // The first profile is not custom, hence 2000 and not 2001.
    EXPECT_EQ(store.get_custom_profile_indices(InputDevice::Keyboard).size(), 2000u);
}

using ControllerLinkTest = InputStoreTest;

ControllerGuid pad(const std::string& serial, uint32_t version = 256) {
    return make_controller_guid(serial, 1356, 2508, version, 0);
}

TEST(ControllerIdentity, the_hash_covers_the_four_numbers_as_little_endian_words) {
    // Each number takes four bytes, lowest first: 1356 is 0x054C and gives 4C 05 00 00, 2508 is
    // 0x09CC, 256 is 0x0100, and the last word is 0. The serial is left out, so two pads of one
    // model hash alike, while the profile key spells it out.
    const unsigned char bytes[16] = {0x4C, 0x05, 0, 0, 0xCC, 0x09, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    const ControllerGuid guid = pad("AB12");
    EXPECT_EQ(guid.hash, XXH3_64bits(bytes, sizeof bytes));
    EXPECT_EQ(make_controller_profile_key(guid), "SERIAL_AB12_VID_1356_PID_2508_VERSION_256_CRC16_0");
    EXPECT_EQ(make_controller_profile_key(ControllerGuid{}), "SERIAL__VID_0_PID_0_VERSION_0_CRC16_0");
    EXPECT_EQ(get_controller_guid(nullptr), ControllerGuid{});
}

TEST_F(ControllerLinkTest, the_first_pad_of_a_model_gets_the_profile_and_its_twin_shares_it) {
    store.link_connected_controller(pad("AB12"), false);
    store.link_connected_controller(pad("CD34"), false);

    const int32_t index = store.find_input_profile("SERIAL_AB12_VID_1356_PID_2508_VERSION_256_CRC16_0");
    ASSERT_NE(index, no_profile);
    EXPECT_EQ(store.get_profile_name(index), "Controller");
    // The created profile already holds the controller defaults, where A is button 0.
    EXPECT_EQ(store.get_input_binding(index, GameInput::A, 0), button(0));
    EXPECT_EQ(store.get_input_profile_count(), 1u);
    EXPECT_EQ(store.get_controller_profile_index(pad("CD34")), index);
    ASSERT_EQ(store.get_known_controllers().size(), 1u);
    EXPECT_EQ(store.get_known_controllers()[0].guid.serial, "AB12");
}

TEST_F(ControllerLinkTest, single_player_mode_defers_linking_until_the_pending_pads_are_linked) {
    store.link_connected_controller(pad("AB12"), true);
    // Version 257 changes the hash, so this is a second pending pad; queuing it again below adds
    // nothing.
    store.link_connected_controller(pad("AB12", 257), true);
    store.link_connected_controller(pad("AB12", 257), true);
    EXPECT_EQ(store.get_input_profile_count(), 0u);
    EXPECT_EQ(store.get_pending_controller_count(), 2u);
    EXPECT_EQ(store.get_controller_profile_index(pad("AB12")), no_profile);

    store.link_pending_controllers();
    EXPECT_EQ(store.get_pending_controller_count(), 0u);
    EXPECT_EQ(store.get_known_controllers().size(), 2u);
    EXPECT_NE(store.get_controller_profile_index(pad("AB12")), no_profile);
    EXPECT_NE(store.get_controller_profile_index(pad("AB12", 257)), no_profile);

    store.link_pending_controllers();
    EXPECT_EQ(store.get_known_controllers().size(), 2u);
    EXPECT_EQ(store.get_input_profile_count(), 2u);
}

TEST_F(ControllerLinkTest, a_pad_whose_profile_was_loaded_keeps_its_bindings) {
    const ControllerGuid guid = pad("AB12");
    const int32_t loaded =
        store.add_input_profile(make_controller_profile_key(guid), "Controller", InputDevice::Controller, false);
    // Differs from the default for A, button 0, so a link that reset the loaded profile would be
    // noticed.
    store.set_input_binding(loaded, GameInput::A, 0, button(3));

    store.link_connected_controller(guid, false);
    EXPECT_EQ(store.get_controller_profile_index(guid), loaded);
    EXPECT_EQ(store.get_input_binding(loaded, GameInput::A, 0), button(3));
}

TEST_F(ControllerLinkTest, relinking_a_known_hash_replaces_only_the_profile) {
    // The profile indices 4 and 9 are stored as given, although this store has no profiles at all.
    const int32_t entry = store.add_known_controller(pad("AB12"), 4);
    // Another serial with the same numbers has the same hash, so this updates the entry of AB12
    // rather than adding one, and the first serial stays.
    EXPECT_EQ(store.add_known_controller(pad("ZZ"), 9), entry);
    ASSERT_EQ(store.get_known_controllers().size(), 1u);
    EXPECT_EQ(store.get_known_controllers()[0].guid.serial, "AB12");
    EXPECT_EQ(store.get_known_controllers()[0].profile_index, 9);
    EXPECT_EQ(store.find_known_controller(pad("other")), entry);
    EXPECT_EQ(store.find_known_controller(pad("AB12", 1)), -1);
    EXPECT_EQ(store.get_controller_profile_index(ControllerGuid{}), no_profile);
    EXPECT_EQ(get_controller_profile_index(nullptr), no_profile);
}

}  // namespace
}  // namespace vantorinput
