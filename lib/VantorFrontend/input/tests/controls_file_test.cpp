/*
 * Checks how the controls file is read into an InputStore and written back out. A test usually
 * writes JSON into its own temporary directory, loads it into a fresh store, and compares the
 * bindings, profiles and controller links with what the text or the built-in defaults call for.
 * Replacing the stores stands in for a program restart, so a save followed by a load can be
 * checked as a round trip. Failed loads matter as much as good ones: the return value, the message
 * on stderr and the files left on disk are all part of what is checked. In the cases below, the
 * built-in profiles end up usable even when the load returns false.
 */
#include "vantorinput/controls_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "input_printers.h"
#include "testsupport/temp_dir.h"
#include "vantorinput/input_store.h"

namespace vantorinput {
namespace {

using nlohmann::json;

// The ids in these shorthands are the same numbers the file stores as input_id. For an axis the
// sign is part of the id and gives the direction.
constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
constexpr InputField button(int32_t id) { return {InputType::ControllerDigital, id}; }
constexpr InputField axis(int32_t id) { return {InputType::ControllerAnalog, id}; }

// A fresh pair of tables, as the program has at start-up.
struct Stores {
    // Must stay above the store, which is constructed from it: members are initialised in the
    // order they are declared.
    DefaultMappings defaults;
    InputStore store{defaults};
};

// Each test gets its own directory and its own stores, so neither files nor profiles carry over
// from one test to the next. Tests that loop over several texts have to renew the stores
// themselves.
class ControlsFileTest : public testing::Test {
protected:
    // Takes the text as a view with a length, so it can hold NUL bytes as well as broken JSON. The
    // name is a parameter so that a test can also place the backup, controls.json.bak.
    std::filesystem::path write(std::string_view text, const char* name = "controls.json") {
        return dir.write_file(name, text);
    }

    // Loads the controls file into the fresh stores.
    bool load() { return load_input_profiles(store(), path); }

    InputStore& store() { return stores->store; }
    // Looks the profile up by key on each call, because a profile's index depends on the order in
    // which the store received it.
    InputField binding(const std::string& profile_key, GameInput input, std::size_t slot) {
        return store().get_input_binding(store().find_input_profile(profile_key), input, slot);
    }

    // Compares both slots of every game input with the default list for the device. A list shorter
    // than two must leave the remaining slots empty: with one entry, slot 0 equals that entry and
    // slot 1 equals InputField{}. The profile key and the game input's number are printed on a
    // mismatch.
    void expect_defaults(const std::string& profile_key, InputDevice device) {
        // A separate table, so the expected values do not come from the stores being tested.
        DefaultMappings reference;
        for (std::size_t i = 0; i < game_input_count; ++i) {
            const auto input = static_cast<GameInput>(i);
            const std::vector<InputField>& list = reference.get(device, input);
            EXPECT_EQ(binding(profile_key, input, 0), list.size() > 0 ? list[0] : InputField{})
                << profile_key << " " << i;
            EXPECT_EQ(binding(profile_key, input, 1), list.size() > 1 ? list[1] : InputField{})
                << profile_key << " " << i;
        }
    }

    // Declared before the path, which is built from it.
    testsupport::TempDir dir;
    std::filesystem::path path = dir / "controls.json";
    // Held by pointer so that a test can replace the whole pair at once, as a restart would.
    std::unique_ptr<Stores> stores = std::make_unique<Stores>();
};

TEST_F(ControlsFileTest, a_saved_file_loads_into_fresh_stores_as_the_same_profiles_and_links) {
    // The call is needed for its side effect as well as its result: it returns false without a
    // file, but still adds the built-in profiles that the steps below rely on.
    ASSERT_FALSE(load());  // no file yet: built-ins with defaults
    // Refers into the current stores and dangles once they are replaced below; only the snapshot
    // and the plain indices may be used after that.
    InputStore& before = store();
    const int32_t custom = before.add_input_profile("my_pad", "My Pad", InputDevice::Controller, true);
    const int32_t player = before.get_or_create_keyboard_mp_profile(1);
    // A negative axis in the second slot checks that both the sign and the slot position survive
    // the file.
    before.set_input_binding(custom, GameInput::Z, 1, axis(-5));
    before.set_input_binding(player, GameInput::START, 0, key(40));
    // A cleared binding has to come back empty; a load that treated it as absent would fill in the
    // default.
    before.clear_input_binding(before.get_sp_keyboard_profile_index(), GameInput::B);
    before.link_connected_controller(make_controller_guid("AB12", 1356, 2508, 256, 7), false);
    // An identity with an empty serial has to survive the round trip as well.
    before.add_known_controller(make_controller_guid("", 1118, 736, 1, 2), custom);
    ASSERT_TRUE(save_input_profiles(before, path));
    const InputStoreSnapshot saved = before.snapshot();

    stores = std::make_unique<Stores>();
    ASSERT_TRUE(load());
    const InputStoreSnapshot loaded = store().snapshot();

    ASSERT_EQ(loaded.profiles.size(), saved.profiles.size());
    for (std::size_t i = 0; i < saved.profiles.size(); ++i) {
        EXPECT_EQ(loaded.profiles[i].key, saved.profiles[i].key);
        EXPECT_EQ(loaded.profiles[i].name, saved.profiles[i].name);
        EXPECT_EQ(loaded.profiles[i].device, saved.profiles[i].device);
        EXPECT_EQ(loaded.profiles[i].custom, saved.profiles[i].custom);
        EXPECT_EQ(loaded.profiles[i].mappings, saved.profiles[i].mappings) << saved.profiles[i].key;
    }
    ASSERT_EQ(loaded.controllers.size(), saved.controllers.size());
    for (std::size_t i = 0; i < saved.controllers.size(); ++i) {
        EXPECT_EQ(loaded.controllers[i].guid, saved.controllers[i].guid);
        // The file links a controller to a profile by key, so equal indices also show that the
        // profiles came back in the same order.
        EXPECT_EQ(loaded.controllers[i].profile_index, saved.controllers[i].profile_index);
    }
    // The index was handed out by the old store and is still right for the new one, because
    // loading keeps the order of the profiles.
    EXPECT_EQ(store().get_custom_profile_indices(InputDevice::Controller), std::vector<int32_t>{custom});
}

TEST_F(ControlsFileTest, the_file_is_sorted_four_space_json_of_version_3_with_every_binding) {
    // Deliberately sparse: one profile, one game input, one slot and no "custom". The save has to
    // write out everything that is left out here.
    write(R"json({"version": 3, "controllers": [],
              "profiles": [{"key": "keyboard_sp", "name": "Keyboard (SP)", "device": "Keyboard",
                            "mappings": {"A": [{"input_type": 1, "input_id": 27}]}}]})json");
    load();
    ASSERT_TRUE(save_input_profiles(store(), path));
    const std::string text = testsupport::read_file(path);

    // Parsing and writing again in the canonical form changes nothing.
    EXPECT_EQ(text, json::parse(text).dump(4));
    EXPECT_THAT(text, testing::StartsWith("{\n    \"controllers\": [],\n    \"profiles\": [\n        {\n"));
    EXPECT_THAT(text, testing::EndsWith("\n    \"version\": 3\n}"));

    const json root = json::parse(text);
    ASSERT_EQ(root["profiles"].size(), 2u);
    const json& keyboard = root["profiles"][0];
    EXPECT_EQ(keyboard["custom"], false);
    EXPECT_EQ(keyboard["device"], "Keyboard");
    EXPECT_EQ(keyboard["mappings"].size(), game_input_count);
    // The file gave only slot 0. The empty slot 1 is written out as type 0 and id 0 instead of
    // being dropped, so a later load finds it empty.
    EXPECT_EQ(keyboard["mappings"]["A"], json::parse(R"json([{"input_id": 27, "input_type": 1},
                                                        {"input_id": 0, "input_type": 0}])json"));
    // "B" was not in the file at all, so its default is what gets saved.
    EXPECT_EQ(keyboard["mappings"]["B"][0], json::parse(R"json({"input_id": 225, "input_type": 1})json"));
    EXPECT_EQ(root["profiles"][1]["device"], "Controller");
}

TEST_F(ControlsFileTest, version_less_files_give_the_built_in_profiles_defaults_where_they_lack_bindings) {
    // An empty object, a root that is not an object, and members of the wrong type: each counts as
    // a readable file without a version, so the load succeeds.
    for (const char* text : {"{}", "[1, 2]", R"json({"keyboard": 5, "controller": []})json"}) {
        // Without fresh stores, profiles from the previous text would still be there and could
        // hide a failure to create them.
        stores = std::make_unique<Stores>();
        write(text);
        EXPECT_TRUE(load()) << text;
        expect_defaults("keyboard_sp", InputDevice::Keyboard);
        expect_defaults("controller_sp", InputDevice::Controller);
        EXPECT_EQ(store().get_input_profile_count(), 2u);
    }
}

TEST_F(ControlsFileTest, a_version_less_keyboard_object_fills_only_keyboard_sp) {
    write(R"json({"keyboard": {"A": [{"input_type": 1, "input_id": 27}, {"input_type": 1, "input_id": 44}]}})json");
    EXPECT_TRUE(load());
    EXPECT_EQ(binding("keyboard_sp", GameInput::A, 0), key(27));
    EXPECT_EQ(binding("keyboard_sp", GameInput::A, 1), key(44));
    // Only "A" was given, so "B" falls back to its default, input by input and not for the profile
    // as a whole.
    EXPECT_EQ(binding("keyboard_sp", GameInput::B, 0), key(225));
    expect_defaults("controller_sp", InputDevice::Controller);
}

TEST_F(ControlsFileTest, the_backup_stands_in_for_a_missing_or_unparsable_file) {
    const char* backup = R"json({"keyboard": {"A": [{"input_type": 1, "input_id": 27}]}})json";
    // The three cases are a missing file, one cut off in the middle and an empty one. The cast is
    // needed because a braced list of a bare nullptr and string literals has no single element
    // type to deduce.
    for (const char* file : {static_cast<const char*>(nullptr), "{\"keyboard\": ", ""}) {
        stores = std::make_unique<Stores>();
        // Clears the previous round's file, and is all it takes to set up the missing case.
        std::filesystem::remove(path);
        if (file != nullptr) {
            write(file);
        }
        write(backup, "controls.json.bak");
        EXPECT_TRUE(load());
        // The binding from the backup shows that the backup was really read; a fall back to
        // defaults could also have left a working profile.
        EXPECT_EQ(binding("keyboard_sp", GameInput::A, 0), key(27)) << (file ? file : "(missing)json");
    }
}

TEST_F(ControlsFileTest, neither_file_nor_backup_readable_gives_defaults_and_false) {
    write("not json");
    write("{", "controls.json.bak");
    // Keeps the expected complaints out of the test output. Their wording is checked in the next
    // test.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load());
    testing::internal::GetCapturedStderr();
    // False means that nothing could be read, not that the store is unusable: both built-in
    // profiles are there with their defaults.
    expect_defaults("keyboard_sp", InputDevice::Keyboard);
    expect_defaults("controller_sp", InputDevice::Controller);
}

TEST_F(ControlsFileTest, a_broken_file_without_backup_is_kept_aside_with_one_line_naming_it) {
    const std::string broken[] = {
        "", R"json({"version": 3, "profiles": [{"key": "kb")json", std::string("\x1F\x8B\x08\0\0\0", 6),
        // Valid JSON, nested past what a file of the program may be.
        R"json({"version": 3, "profiles": )json" + std::string(100'000, '[') + std::string(100'000, ']') + "}"};
    for (const std::string& text : broken) {
        stores = std::make_unique<Stores>();
        // Every round expects the file to be set aside under exactly this name, so the one from
        // the round before is removed first.
        std::filesystem::remove(dir / "controls.json.broken1");
        write(text);

        testing::internal::CaptureStderr();
        EXPECT_FALSE(load());
        const std::string log = testing::internal::GetCapturedStderr();

        // Counting newlines holds the load to a single line per broken file, and the checks below
        // pin its start and end.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_THAT(log, testing::StartsWith("[input] " + path.string() + " is "));
        EXPECT_THAT(log, testing::EndsWith("; kept it as controls.json.broken1; no backup; using the default bindings\n"));
        // The user's text is kept byte for byte, and the next check shows that it was moved and
        // not copied.
        EXPECT_EQ(testsupport::read_file(dir / "controls.json.broken1"), text);
        EXPECT_FALSE(std::filesystem::exists(path));
        expect_defaults("keyboard_sp", InputDevice::Keyboard);
    }
}

TEST_F(ControlsFileTest, enumerations_out_of_their_range_take_their_defaults_with_a_line) {
    write(R"json({"version": 3, "controllers": [], "profiles": [
        {"key": "kb", "name": "Kb", "device": "Keyboard", "mappings": {
            "A": [{"input_type": 99, "input_id": 27}], "B": [{"input_type": 1, "input_id": 30}]}},
        {"key": "pad", "name": "Pad", "device": "Gamepad", "mappings": {}}
    ]})json");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load());
    const std::string messages = testing::internal::GetCapturedStderr();

    DefaultMappings reference;
    // Only the input with the unknown type goes back to its default; "B" in the same profile keeps
    // the key from the file.
    EXPECT_EQ(binding("kb", GameInput::A, 0), reference.get(InputDevice::Keyboard, GameInput::A)[0]);
    EXPECT_EQ(binding("kb", GameInput::B, 0), key(30));
    EXPECT_EQ(store().get_input_profile(store().find_input_profile("pad"))->device, InputDevice::Controller);
    EXPECT_THAT(messages, testing::HasSubstr("profile \"kb\": a binding of \"A\" has \"input_type\" 99, which names "
                                             "no kind of input; using the defaults"));
    // Profiles are counted from zero in messages, so the second element is "profile 1".
    EXPECT_THAT(messages, testing::HasSubstr("profile 1: \"device\" \"Gamepad\" names no device; reading it as "
                                             "Controller"));

    ASSERT_TRUE(save_input_profiles(store(), path));
    // Searches the whole saved text, so it also depends on no default binding or profile name
    // containing the digits 99.
    EXPECT_EQ(testsupport::read_file(path).find("99"), std::string::npos) << "the unknown type is not saved back";
}

TEST_F(ControlsFileTest, text_after_the_first_value_is_not_read) {
    write(R"json({"keyboard": {"A": [{"input_type": 1, "input_id": 27}]}} trailing)json");
    // There is no backup in this test, so the binding can only have come from the text before the
    // trailing word.
    EXPECT_TRUE(load());
    EXPECT_EQ(binding("keyboard_sp", GameInput::A, 0), key(27));
}

TEST_F(ControlsFileTest, a_file_without_the_built_in_profiles_still_leaves_them_their_defaults) {
    for (const char* text : {R"json({"version": 3, "profiles": [], "controllers": []})json",
                             R"json({"version": 3})json", R"json({"version": 3, "profiles": {}})json"}) {
        stores = std::make_unique<Stores>();
        write(text);
        // The result is left unchecked because it differs: true for the first text, false for the
        // other two, which lack a required array. The defaults have to be there either way.
        load();
        EXPECT_EQ(binding("keyboard_sp", GameInput::TOGGLE_MENU, 0), key(41)) << text;
        EXPECT_EQ(binding("controller_sp", GameInput::ACCEPT_MENU, 0), button(0)) << text;
    }
}

// A file with a version needs both "profiles" and "controllers", and each has to be an array. An
// empty array is enough, but an empty object is not. Files without a version are exempt and load
// as true without either.
TEST_F(ControlsFileTest, the_load_is_false_without_a_profiles_or_controllers_array) {
    struct Case {
        const char* text;
        bool result;
    };
    const Case cases[] = {
        {R"json({"version": 3, "profiles": [], "controllers": []})json", true},
        {R"json({"version": 3, "controllers": []})json", false},
        {R"json({"version": 3, "profiles": []})json", false},
        {R"json({"version": 3, "profiles": [], "controllers": {}})json", false},
    };
    for (const Case& c : cases) {
        stores = std::make_unique<Stores>();
        write(c.text);
        EXPECT_EQ(load(), c.result) << c.text;
    }
}

// A device that is present but unknown is read as Controller, while a missing device drops the
// profile. An empty name counts as no name. Missing mappings are no reason to drop a profile; it
// then takes the defaults of its device.
TEST_F(ControlsFileTest, profile_elements_need_a_key_a_name_and_a_device) {
    write(R"json({"version": 3, "controllers": [], "profiles": [
        {"key": "gamepad", "name": "Gamepad", "device": "Gamepad", "custom": true, "mappings": {}},
        {"key": "no_device", "name": "No device", "mappings": {}},
        {"key": "no_name", "name": "", "device": "Keyboard", "mappings": {}},
        {"key": "kb", "name": "Kb", "device": "Keyboard"}]})json");
    EXPECT_TRUE(load());
    EXPECT_EQ(store().get_input_profile(store().find_input_profile("gamepad"))->device, InputDevice::Controller);
    expect_defaults("gamepad", InputDevice::Controller);
    EXPECT_EQ(store().find_input_profile("no_device"), no_profile);
    EXPECT_EQ(store().find_input_profile("no_name"), no_profile);
    expect_defaults("kb", InputDevice::Keyboard);
}

// An array is taken as the full statement of a binding, so the slots it does not reach are empty:
// "A" loses its default second slot and "B" is cleared. Anything that is not an array, like the
// object for "Z", or a missing input, like "R", takes the defaults. Of the three entries for "L"
// only the first two have a slot to go to.
TEST_F(ControlsFileTest, binding_arrays_set_the_slots_they_hold_and_other_forms_take_defaults) {
    write(R"json({"version": 3, "controllers": [], "profiles": [
        {"key": "kb", "name": "Kb", "device": "Keyboard", "mappings": {
            "A": [{"input_type": 1, "input_id": 27}],
            "B": [],
            "Z": {"input_type": 1, "input_id": 27},
            "L": [{"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6}, {"input_type": 1, "input_id": 7}]
        }}]})json");
    EXPECT_TRUE(load());
    EXPECT_EQ(binding("kb", GameInput::A, 0), key(27));
    EXPECT_EQ(binding("kb", GameInput::A, 1), InputField{});
    EXPECT_EQ(binding("kb", GameInput::B, 0), InputField{});
    EXPECT_EQ(binding("kb", GameInput::Z, 0), key(20));
    EXPECT_EQ(binding("kb", GameInput::L, 1), key(6));
    EXPECT_EQ(binding("kb", GameInput::R, 0), key(21));
}

TEST_F(ControlsFileTest, values_of_the_wrong_type_skip_their_entry_or_take_defaults_with_a_message) {
    // Each entry goes wrong in its own way: "A" has a type given as text, "B" a fractional id, "Z"
    // an id too large for 32 bits, "L" an element that is not an object, and "R" a second element
    // without an id. The version is text too, yet the profiles are still read as a list.
    write(R"json({"version": "three", "profiles": [
        7,
        {"key": 5, "name": "Number key", "device": "Keyboard"},
        {"key": "kb", "name": "Kb", "device": 1, "custom": "yes", "mappings": {
            "A": [{"input_type": "1", "input_id": 27}],
            "B": [{"input_type": 1, "input_id": 27.5}],
            "Z": [{"input_type": 1, "input_id": 99999999999}],
            "L": [17],
            "R": [{"input_type": 1, "input_id": 30}, {"input_type": 1}]
        }},
        {"key": "bad_mappings", "name": "Bad", "device": "Keyboard", "mappings": [1, 2]}
    ], "controllers": [
        "pad",
        {"guid": [], "profile": "kb"},
        {"guid": {"serial": "S", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": 5},
        {"guid": {"serial": 9, "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "kb"},
        {"guid": {"serial": "S", "vendor": -1, "product": 2, "version": 3, "crc16": 4}, "profile": "kb"},
        {"guid": {"serial": "S", "vendor": 1, "product": 2, "version": 3}, "profile": "kb"},
        {"guid": {"serial": "ok", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "kb"}
    ]})json");
    testing::internal::CaptureStderr();
    bool result = false;
    // The assignment sits inside the macro so that one call can be checked both for not throwing
    // and for its result.
    EXPECT_NO_THROW(result = load());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result);

    // The bare 7 and the profile with a numeric key are skipped. The other two stay, since a
    // usable key, name and device entry are enough.
    EXPECT_EQ(store().get_input_profile_count(), 4u);  // two built-ins, "kb", "bad_mappings"
    const InputProfile kb = *store().get_input_profile(store().find_input_profile("kb"));
    // A device of the wrong type is read as Controller, just like an unknown name, so the defaults
    // expected below are those of a controller.
    EXPECT_EQ(kb.device, InputDevice::Controller);
    EXPECT_FALSE(kb.custom);
    DefaultMappings reference;
    // "R" is the telling case: its first element is valid, but the second is not, so the whole
    // input takes its defaults and the good element is not kept.
    for (GameInput input : {GameInput::A, GameInput::B, GameInput::Z, GameInput::L, GameInput::R}) {
        const std::vector<InputField>& list = reference.get(InputDevice::Controller, input);
        EXPECT_EQ(kb.mappings[static_cast<std::size_t>(input)][0], list[0]) << static_cast<int>(input);
    }
    expect_defaults("bad_mappings", InputDevice::Keyboard);

    const std::vector<ControllerEntry> controllers = store().get_known_controllers();
    // Six of the seven entries are unusable, each for its own reason, such as a negative vendor or
    // a missing crc16. One bad entry does not stop the ones after it from being read.
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0].guid.serial, "ok");
    EXPECT_EQ(controllers[0].guid, make_controller_guid("ok", 1, 2, 3, 4));

    EXPECT_THAT(messages, testing::HasSubstr("[input] " + path.string() + ": profile 0 is not an object"));
    EXPECT_THAT(messages, testing::HasSubstr("\"custom\" is not a boolean"));
    EXPECT_THAT(messages, testing::HasSubstr("controller 0 is not an object"));
}

TEST_F(ControlsFileTest, controller_links_need_a_known_profile_and_repeats_keep_the_first_identity) {
    write(R"json({"version": 3, "profiles": [
        {"key": "a", "name": "A", "device": "Controller", "mappings": {}},
        {"key": "b", "name": "B", "device": "Controller", "mappings": {}}
    ], "controllers": [
        {"guid": {"serial": "first", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "a"},
        {"guid": {"serial": "none", "vendor": 9, "product": 9, "version": 9, "crc16": 9}, "profile": "missing"},
        {"guid": {"serial": "second", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "b"}
    ]})json");
    EXPECT_TRUE(load());
    const std::vector<ControllerEntry> controllers = store().get_known_controllers();
    // The link to a missing profile is dropped. The other two differ only in serial, so the four
    // numbers decide that they are the same controller.
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0].guid.serial, "first");
    // A repeat keeps the serial of the first entry but takes the profile of the later one: "first"
    // ends up linked to "b".
    EXPECT_EQ(controllers[0].profile_index, store().find_input_profile("b"));
}

TEST_F(ControlsFileTest, a_save_that_cannot_open_its_temporary_file_returns_false_and_touches_nothing) {
    // A save does not create missing directories; it just reports failure.
    EXPECT_FALSE(save_input_profiles(store(), dir / "missing" / "controls.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    write("previous");
    write("older", "controls.json.bak");
    // A directory of that name cannot be opened as a file. The current file and the backup both
    // surviving shows that the temporary file has to be opened before either of them is touched.
    std::filesystem::create_directory(dir / "controls.json.temp");  // stands in the way of the temporary file
    EXPECT_FALSE(save_input_profiles(store(), path));
    EXPECT_EQ(testsupport::read_file(path), "previous");
    EXPECT_EQ(testsupport::read_file(dir / "controls.json.bak"), "older");
}

TEST_F(ControlsFileTest, a_second_save_keeps_the_first_as_backup) {
    // Returns false here, as there is no file yet; it is called to put the built-in profiles into
    // the store.
    load();
    ASSERT_TRUE(save_input_profiles(store(), path));
    const std::string first = testsupport::read_file(path);
    // Some change is needed between the saves, or the new file and the backup would be identical
    // and the checks could not tell them apart.
    store().add_input_profile("new", "New", InputDevice::Keyboard, true);
    ASSERT_TRUE(save_input_profiles(store(), path));
    EXPECT_EQ(testsupport::read_file(dir / "controls.json.bak"), first);
    EXPECT_NE(testsupport::read_file(path), first);
    // The temporary file must not be left behind after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir / "controls.json.temp"));
}

TEST_F(ControlsFileTest, a_serial_that_is_not_utf8_is_saved_replaced) {
    load();
    // 0xFF and 0xFE cannot occur in UTF-8, and the JSON library throws on such text by default
    // when it dumps. One serial from a device must not make the whole save fail.
    store().add_known_controller(make_controller_guid("\xFF\xFEpad", 1, 2, 3, 4),
                                 store().get_sp_controller_profile_index());
    bool saved = false;
    EXPECT_NO_THROW(saved = save_input_profiles(store(), path));
    ASSERT_TRUE(saved);
    const json root = json::parse(testsupport::read_file(path));
    // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8, so two bytes give two
    // replacements and "pad" is left as it was.
    EXPECT_EQ(root["controllers"][0]["guid"]["serial"], "\xEF\xBF\xBD\xEF\xBF\xBDpad");
}

}  // namespace
}  // namespace vantorinput
