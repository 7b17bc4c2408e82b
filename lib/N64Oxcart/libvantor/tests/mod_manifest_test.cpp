// Reading "mod.json": every fault gives its code and the key or text at fault, and a good manifest
// fills the record and the mod's configuration.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "vantor/config/config.h"
#include "vantor/mods/manifest.h"

namespace {

using nlohmann::json;
using vantor::Version;
using vantor::config::Config;
using vantor::mods::ModDependency;
using vantor::mods::ModManifest;
using vantor::mods::ModOpenError;
using vantor::mods::parse_mod_manifest;

// The tests add, replace or remove one key of this document, so a fault comes from that one
// change. nlohmann reads a braced list as an object when each item is a pair led by a string and
// as an array otherwise, so {"A"} is a list of one name.
json minimal_manifest() {
    return {{"game_id", "velorix"}, {"id", "m"},        {"display_name", "M"},
            {"version", "1.0.0"},   {"authors", {"A"}}, {"minimum_vantor_version", "0.1.0"}};
}

// A view and not a copy, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Parsed {
    ModOpenError error;
    std::string param;
};

Parsed parse_text(const std::string& text, ModManifest& manifest, Config* config) {
    // Set beforehand so that a fault which never writes the parameter shows up as "left over" in
    // the comparison. For Good the value is dropped, whatever the parser did with it.
    std::string param = "left over";
    const ModOpenError error = parse_mod_manifest(manifest, bytes_of(text), param, config);
    return {error, error == ModOpenError::Good ? std::string{} : param};
}

// Goes through text, so the parser does its own reading. A json object holds a key once and dumps
// its keys in byte order, so tests of repeated keys, key order or broken text call parse_text
// instead.
Parsed parse(const json& document, ModManifest& manifest, Config* config) {
    return parse_text(document.dump(), manifest, config);
}

// One option under "config_schema".
json with_options(json options) {
    json document = minimal_manifest();
    document["config_schema"] = {{"options", std::move(options)}};
    return document;
}

// The id doubles as the name. The order of the choices matters, as it gives each its value: {"a",
// "b"} makes a 0 and b 1.
json enum_option(const std::string& id, std::vector<std::string> choices) {
    return {{"id", id}, {"name", id}, {"type", "Enum"}, {"options", std::move(choices)}};
}

struct FaultCase {
    const char* name;
    // A function and not a ready document, so the JSON is built when the test runs and not while
    // the table is registered.
    std::function<json()> document;
    ModOpenError error;
    std::string param;
};

class ManifestFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ManifestFault, gives_its_code_and_parameter) {
    ModManifest manifest;
    // A store is passed because rules are checked only against one; with null, a rule naming an
    // unknown option would come back Good.
    Config config;
    const Parsed parsed = parse(GetParam().document(), manifest, &config);
    EXPECT_EQ(parsed.error, GetParam().error);
    EXPECT_EQ(parsed.param, GetParam().param);
}

// Assigning through the key replaces a value or adds a new key, so this serves required and
// optional fields alike. A nullptr stores a JSON null, which is not the same as leaving the key
// out.
json changed(const char* key, json value) {
    json document = minimal_manifest();
    document[key] = std::move(value);
    return document;
}

// Erasing a key that is not there does nothing, so a misspelt key would leave a good manifest and
// the row would fail with Good.
json without(const char* key) {
    json document = minimal_manifest();
    document.erase(key);
    return document;
}

using enum ModOpenError;

// The parameter is the key for a missing field or a wrong type, but the text itself for a bad
// version or dependency: "1.2" comes back as "1.2", not as "version". Inside an option it is the
// key at fault, without the option's id. The row names end the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestFault,
    ::testing::Values(
        FaultCase{"game_id_missing", [] { return without("game_id"); }, MissingManifestField, "game_id"},
        FaultCase{"game_id_number", [] { return changed("game_id", 5); }, IncorrectManifestFieldType, "game_id"},
        FaultCase{"display_name_missing", [] { return without("display_name"); }, MissingManifestField, "display_name"},
        FaultCase{"description_null", [] { return changed("description", nullptr); }, IncorrectManifestFieldType,
                  "description"},
        FaultCase{"version_of_two_numbers", [] { return changed("version", "1.2"); }, InvalidVersionString, "1.2"},
        FaultCase{"patch_above_65535", [] { return changed("version", "1.2.65536"); }, InvalidVersionString,
                  "1.2.65536"},
        FaultCase{"authors_mixed",
                  [] {
                      return changed("authors", {"a", 1});
                  },
                  IncorrectManifestFieldType, "authors"},
        FaultCase{"authors_missing", [] { return without("authors"); }, MissingManifestField, "authors"},
        FaultCase{"minimum_version_missing", [] { return without("minimum_vantor_version"); }, MissingManifestField,
                  "minimum_vantor_version"},
        FaultCase{"minimum_version_bad", [] { return changed("minimum_vantor_version", "x"); },
                  InvalidMinimumVersionString, "x"},
        FaultCase{"enabled_by_default_text", [] { return changed("enabled_by_default", "yes"); },
                  IncorrectManifestFieldType, "enabled_by_default"},
        FaultCase{"dependencies_not_an_array", [] { return changed("dependencies", "lib"); },
                  IncorrectManifestFieldType, "dependencies"},
        FaultCase{"dependency_starting_with_a_digit", [] { return changed("dependencies", {"9lib"}); },
                  InvalidDependencyString, "9lib"},
        FaultCase{"dependency_with_two_number_version", [] { return changed("dependencies", {"lib:1.0"}); },
                  InvalidDependencyString, "lib:1.0"},
        FaultCase{"optional_dependency_without_id",
                  [] {
                      return changed("optional_dependencies", {"ok", ":1.0.0"});
                  },
                  InvalidDependencyString, ":1.0.0"},
        FaultCase{"native_library_of_numbers",
                  [] {
                      // The double braces make an object, {"lib": [1]}. Its shape is right down to
                      // the function names, which must be strings, and the fault names the outer
                      // key, not the library.
                      return changed("native_libraries", {{"lib", {1}}});
                  },
                  IncorrectManifestFieldType, "native_libraries"},
        FaultCase{"native_libraries_array", [] { return changed("native_libraries", json::array()); },
                  IncorrectManifestFieldType, "native_libraries"},
        FaultCase{"config_schema_array", [] { return changed("config_schema", json::array()); },
                  IncorrectManifestFieldType, "config_schema"},
        FaultCase{"config_schema_empty", [] { return changed("config_schema", json::object()); },
                  MissingConfigSchemaField, "options"},
        FaultCase{"options_object",
                  [] {
                      return changed("config_schema", {{"options", json::object()}});
                  },
                  IncorrectManifestFieldType, "options"},
        FaultCase{"option_not_an_object", [] { return with_options({5}); }, MissingConfigSchemaField, "id"},
        FaultCase{"option_id_number",
                  [] {
                      return with_options({{{"id", 1}, {"name", "n"}, {"type", "Bool"}}});
                  },
                  IncorrectConfigSchemaType, "id"},
        FaultCase{"option_without_type",
                  [] {
                      return with_options({{{"id", "o"}, {"name", "n"}}});
                  },
                  MissingConfigSchemaField, "type"},
        FaultCase{"type_in_lower_case",
                  [] {
                      return with_options({{{"id", "o"}, {"name", "n"}, {"type", "bool"}}});
                  },
                  IncorrectConfigSchemaType, "type"},
        FaultCase{"enum_words_differing_in_case",
                  [] {
                      // The words are equal once case is ignored, so a default or a rule naming
                      // "fast" could not tell which choice it means. Type words are stricter: the
                      // row above refuses "bool" for "Bool".
                      return with_options({enum_option("o", {"Fast", "fast"})});
                  },
                  DuplicateEnumStrings, "options"},
        FaultCase{"enum_default_naming_no_choice",
                  [] {
                      json option = enum_option("o", {"a", "b"});
                      // Text that names neither a nor b is a bad default. A default of the wrong
                      // JSON type has another code, as in the bool row below.
                      option["default"] = "c";
                      return with_options({option});
                  },
                  InvalidConfigSchemaDefault, "default"},
        FaultCase{"number_with_fractional_precision",
                  [] {
                      // A fraction is refused as a wrong type and not rounded, while a whole
                      // number too large for 32 bits is accepted and cut down, as the schema test
                      // below shows.
                      return with_options({{{"id", "o"}, {"name", "n"}, {"type", "Number"}, {"precision", 1.5}}});
                  },
                  IncorrectConfigSchemaType, "precision"},
        FaultCase{"bool_default_text",
                  [] {
                      return with_options({{{"id", "o"}, {"name", "n"}, {"type", "Bool"}, {"default", "yes"}}});
                  },
                  IncorrectConfigSchemaType, "default"},
        FaultCase{"rule_matching_only_unknown_words",
                  [] {
                      json dependent = enum_option("d", {"x"});
                      // Option c exists and is an enum, so the id is fine, but neither p nor q is
                      // one of its choices, which leaves the rule no value to act on. One known
                      // word at the front would be enough for it to pass.
                      dependent["disabled_from"] = {{"id", "c"}, {"matches", {"p", "q"}}};
                      return with_options({enum_option("c", {"a", "b"}), dependent});
                  },
                  InvalidDisableOptionDependency, "disabled_from"},
        FaultCase{"rule_naming_an_unknown_option",
                  [] {
                      json dependent = enum_option("d", {"x"});
                      dependent["disabled_from"] = {{"id", "nothing"}, {"matches", {"a"}}};
                      return with_options({dependent});
                  },
                  InvalidDisableOptionDependency, "disabled_from"},
        FaultCase{"hidden_rule_naming_a_number_option",
                  [] {
                      json dependent = enum_option("d", {"x"});
                      // A number option cannot control a rule, even when the value to match is a
                      // number. n stands before d in the list, so the order is not what fails
                      // here.
                      dependent["hidden_from"] = {{"id", "n"}, {"matches", {1}}};
                      return with_options({{{"id", "n"}, {"name", "n"}, {"type", "Number"}}, dependent});
                  },
                  InvalidHiddenOptionDependency, "hidden_from"},
        FaultCase{"bool_rule_matching_a_string",
                  [] {
                      json dependent = enum_option("d", {"x"});
                      dependent["hidden_from"] = {{"id", "b"}, {"matches", "true"}};
                      return with_options({{{"id", "b"}, {"name", "b"}, {"type", "Bool"}}, dependent});
                  },
                  InvalidHiddenOptionDependency, "hidden_from"},
        FaultCase{"rule_not_an_object",
                  [] {
                      json dependent = enum_option("d", {"x"});
                      dependent["disabled_from"] = "c";
                      return with_options({dependent});
                  },
                  InvalidDisableOptionDependency, "disabled_from"}),
    [](const auto& info) { return std::string{info.param.name}; });

// Ids name files and folders, so nothing in them may lead out of the folder they are put in.
class UnsafeModId : public ::testing::TestWithParam<std::string> {};

TEST_P(UnsafeModId, is_refused_as_an_invalid_schema) {
    ModManifest manifest;
    const Parsed parsed = parse(changed("id", GetParam()), manifest, nullptr);
    EXPECT_EQ(parsed.error, InvalidManifestSchema);
    EXPECT_EQ(parsed.param, "id");
}

// The length 3 keeps the null inside the string; built from the bare literal, it would end there
// and be the plain id "a". With no name function given, gtest numbers the cases, which suits
// values that could not stand in a test name.
INSTANTIATE_TEST_SUITE_P(Table, UnsafeModId,
                         ::testing::Values("", "a/b", "a\\b", "..", "x..y", ".hidden", std::string("a\0b", 3), "c:d"));

TEST(ManifestText, that_is_not_strict_json_fails_to_parse_and_a_non_object_is_an_invalid_schema) {
    // Shared by the four calls, as only their codes are compared. The last text is strict JSON and
    // fails for another reason: its outermost value is an array.
    ModManifest manifest;
    EXPECT_EQ(parse_text("", manifest, nullptr).error, FailedToParseManifest);
    EXPECT_EQ(parse_text("// a comment\n" + minimal_manifest().dump(), manifest, nullptr).error, FailedToParseManifest);
    EXPECT_EQ(parse_text(minimal_manifest().dump() + " {}", manifest, nullptr).error, FailedToParseManifest);
    EXPECT_EQ(parse_text("[1, 2]", manifest, nullptr).error, InvalidManifestSchema);
}

// An unknown key is ignored whatever it holds, but no document may nest deeper than any file of
// the program.
TEST(ManifestText, nested_deeper_than_any_file_may_be_fails_to_parse_with_the_reason) {
    // The manifest's own braces are level 1, so 63 arrays inside them make 64, the deepest
    // allowed. 100,000 is far enough beyond that to exhaust the stack of a reader that recursed on
    // each level before checking.
    for (const std::size_t depth : {63, 100'000}) {
        std::string text = minimal_manifest().dump();
        // Position 1 is just after the opening brace, and the trailing comma joins the new key to
        // the rest. Editing the text avoids building a json value 100,000 levels deep.
        text.insert(1, R"("notes": )" + std::string(depth, '[') + std::string(depth, ']') + ", ");
        ModManifest manifest;
        const Parsed parsed = parse_text(text, manifest, nullptr);
        if (depth == 63) {
            EXPECT_EQ(parsed.error, Good);
        } else {
            EXPECT_EQ(parsed.error, FailedToParseManifest);
            EXPECT_EQ(parsed.param, "mod.json is nested deeper than the 64 levels such a file may have");
        }
    }
}

TEST(ManifestText, keeps_the_last_value_of_a_repeated_key) {
    ModManifest manifest;
    std::string text = minimal_manifest().dump();
    // The dumped manifest already holds the id "m", so the text now has the key twice, with
    // "first" ahead of "m". One json object could not hold both.
    text.insert(1, R"("id": "first", )");
    ASSERT_EQ(parse_text(text, manifest, nullptr).error, Good);
    EXPECT_EQ(manifest.mod_id, "m");
}

TEST(Manifest, fills_every_field_with_dependencies_in_file_order_and_libraries_by_name) {
    json document = minimal_manifest();
    // What follows the patch number is kept with its leading sign: this reads as 1, 2, 3 and
    // "-beta", and the next line as 0, 1, 0 and "+x".
    document["version"] = "1.2.3-beta";
    document["minimum_vantor_version"] = "0.1.0+x";
    document["description"] = "long";
    document["short_description"] = "short";
    document["custom_gamemode"] = true;
    document["dependencies"] = {"lib", "core:1.0.0", "*"};
    document["optional_dependencies"] = {"lib:2.0.0", "."};
    // Written b before a; plain JSON objects keep their keys in byte order.
    const std::string text = R"({"native_libraries": {"b": ["f", "g"], "a": []}, )" + document.dump().substr(1);

    ModManifest manifest;
    ASSERT_EQ(parse_text(text, manifest, nullptr).error, Good);
    EXPECT_EQ(manifest.game_ids, std::vector<std::string>{"velorix"});
    EXPECT_EQ(manifest.mod_id, "m");
    EXPECT_EQ(manifest.display_name, "M");
    EXPECT_EQ(manifest.description, "long");
    EXPECT_EQ(manifest.short_description, "short");
    EXPECT_EQ(manifest.authors, std::vector<std::string>{"A"});
    EXPECT_EQ(manifest.version, (Version{1, 2, 3, "-beta"}));
    EXPECT_EQ(manifest.minimum_vantor_version, (Version{0, 1, 0, "+x"}));
    EXPECT_TRUE(manifest.enabled_by_default);
    EXPECT_TRUE(manifest.custom_gamemode);

    // Three required and two optional entries share one list, the required ones first. The
    // assertion ends the test on a wrong size, before the loop could read past the end.
    ASSERT_EQ(manifest.dependencies.size(), 5u);
    const std::vector<std::tuple<std::string, Version, bool>> expected{{"lib", {}, false},
                                                                       {"core", {1, 0, 0, ""}, false},
                                                                       {"*", {}, false},
                                                                       {"lib", {2, 0, 0, ""}, true},
                                                                       {".", {}, true}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(manifest.dependencies[i].mod_id, std::get<0>(expected[i])) << i;
        EXPECT_EQ(manifest.dependencies[i].version, std::get<1>(expected[i])) << i;
        EXPECT_EQ(manifest.dependencies[i].optional, std::get<2>(expected[i])) << i;
    }
    // Entry 3 is lib as well, but a later entry does not replace the first in the index, so a
    // lookup by id finds the required one.
    EXPECT_EQ(manifest.dependencies_by_id.at("lib"), 0u);
    EXPECT_EQ(manifest.dependencies_by_id.at("."), 4u);

    ASSERT_EQ(manifest.native_libraries.size(), 2u);
    EXPECT_EQ(manifest.native_libraries[0].name, "a");
    EXPECT_TRUE(manifest.native_libraries[0].function_names.empty());
    EXPECT_EQ(manifest.native_libraries[1].name, "b");
    EXPECT_EQ(manifest.native_libraries[1].function_names, (std::vector<std::string>{"f", "g"}));
}

TEST(Manifest, leaves_optional_fields_at_their_defaults_and_accepts_empty_authors) {
    json document = minimal_manifest();
    document["authors"] = json::array();
    ModManifest manifest;
    ASSERT_EQ(parse(document, manifest, nullptr).error, Good);
    EXPECT_TRUE(manifest.description.empty());
    EXPECT_TRUE(manifest.short_description.empty());
    EXPECT_TRUE(manifest.authors.empty());
    // The two flags have opposite defaults: a mod that says nothing is enabled and has no custom
    // game mode.
    EXPECT_TRUE(manifest.enabled_by_default);
    EXPECT_FALSE(manifest.custom_gamemode);
    EXPECT_TRUE(manifest.dependencies.empty());
}

TEST(DependencyString, reads_an_id_and_an_optional_version) {
    struct Case {
        std::string text;
        bool valid;
        std::string id;
        Version version;
    };
    // An id starts with a letter or an underscore and goes on with letters, digits and
    // underscores, or is "*" or "." alone, so "9lib", "li-b" and "**" fail. The first colon ends
    // the id, and a full version must follow it: "lib:" and "lib:1.0" both fail.
    const std::vector<Case> cases{
        {"lib", true, "lib", {}},
        {"_lib2:1.0.0", true, "_lib2", {1, 0, 0, ""}},
        {"lib:1.0.0-rc:2", true, "lib", {1, 0, 0, "-rc:2"}},  // later colons belong to the version
        {"*", true, "*", {}},
        {".", true, ".", {}},
        {"9lib", false, {}, {}},
        {"", false, {}, {}},
        {":1.0.0", false, {}, {}},
        {"lib:", false, {}, {}},
        {"lib:1.0", false, {}, {}},
        {"li-b", false, {}, {}},
        {"**", false, {}, {}},
    };
    for (const Case& c : cases) {
        // Filled with values that no valid row expects, so a write before a refusal would show. A
        // refused string must leave the id and version as they were. The optional flag stays true
        // either way, since the string does not carry it and the caller has to set it.
        ModDependency dependency{"untouched", {9, 9, 9, ""}, true};
        EXPECT_EQ(vantor::mods::parse_dependency_string(c.text, dependency), c.valid) << c.text;
        const ModDependency expected =
            c.valid ? ModDependency{c.id, c.version, true} : ModDependency{"untouched", {9, 9, 9, ""}, true};
        EXPECT_EQ(dependency.mod_id, expected.mod_id) << c.text;
        EXPECT_EQ(dependency.version, expected.version) << c.text;
        EXPECT_TRUE(dependency.optional) << c.text;
    }
}

TEST(ManifestConfigSchema, adds_each_option_with_its_choices_and_defaults) {
    json fast = enum_option("speed", {"Slow", "Fast"});
    fast["default"] = "fast";  // matches a choice without regard to case
    fast["description"] = "How fast";
    const json document = with_options({
        fast,
        {{"id", "count"}, {"name", "Count"}, {"type", "Number"}},
        {{"id", "scale"},
         {"name", "Scale"},
         {"type", "Number"},
         {"min", 1},
         {"max", 2.5},
         {"step", 0.5},
         {"precision", 4294967298u},
         {"percent", true},
         {"default", 2}},
        {{"id", "title"}, {"name", "Title"}, {"type", "String"}, {"default", "hi"}},
        {{"id", "on"}, {"name", "On"}, {"type", "Bool"}, {"default", true}},
        {{"id", "empty"}, {"name", "Empty"}, {"type", "Enum"}},
    });
    ModManifest manifest;
    Config config;
    ASSERT_EQ(parse(document, manifest, &config).error, Good);

    const vantor::config::ConfigSchema schema = config.get_schema();
    ASSERT_EQ(schema.options.size(), 6u);
    const auto& speed = std::get<vantor::config::EnumOptionData>(schema.options[0].data);
    ASSERT_EQ(speed.choices.size(), 2u);
    EXPECT_EQ(speed.choices[1].key, "Fast");
    EXPECT_EQ(speed.choices[1].name, "Fast");
    // A choice's value is its place in the list, counted from 0. The default is stored as that
    // number too, so "fast" ends up as 1 and not as text.
    EXPECT_EQ(speed.choices[1].value, 1u);
    EXPECT_EQ(speed.default_value, 1u);
    EXPECT_EQ(schema.options[0].description, "How fast");
    EXPECT_FALSE(schema.options[0].hidden);

    const auto& count = std::get<vantor::config::NumberOptionData>(schema.options[1].data);
    // The option gave only its id, name and type, so the limits, step, precision and default all
    // come out as 0.
    EXPECT_EQ(count.min, 0.0);
    EXPECT_EQ(count.max, 0.0);
    EXPECT_EQ(count.step, 0.0);
    EXPECT_EQ(count.precision, 0);
    EXPECT_FALSE(count.percent);
    EXPECT_EQ(count.default_value, 0.0);

    const auto& scale = std::get<vantor::config::NumberOptionData>(schema.options[2].data);
    EXPECT_EQ(scale.min, 1.0);
    EXPECT_EQ(scale.max, 2.5);
    EXPECT_EQ(scale.step, 0.5);
    // 4294967298 is 4294967296 + 2, or 2 to the power 32 plus 2, so the cut leaves 2.
    EXPECT_EQ(scale.precision, 2);  // the low 32 bits
    EXPECT_TRUE(scale.percent);
    EXPECT_EQ(scale.default_value, 2.0);

    // Nothing has set these options, so the store answers with the defaults from the manifest.
    EXPECT_EQ(config.get_option_value("title"), vantor::config::ConfigValue{std::string{"hi"}});
    EXPECT_EQ(config.get_option_value("on"), vantor::config::ConfigValue{true});
    EXPECT_TRUE(std::get<vantor::config::EnumOptionData>(schema.options[5].data).choices.empty());
}

TEST(ManifestConfigSchema, rule_values_end_at_the_first_unknown_word) {
    json dependent = {{"id", "d"}, {"name", "D"}, {"type", "Bool"}};
    // The words are looked up in order without regard to case: "A" gives the value 0, "unknown"
    // ends the list and "b" is not reached. The rule keeps just 0, and one value is enough for it
    // to be accepted.
    dependent["disabled_from"] = {{"id", "mode"}, {"matches", {"A", "unknown", "b"}}};
    // A single value may stand here in place of a list.
    dependent["hidden_from"] = {{"id", "flag"}, {"matches", true}};
    // The rule names options that come after it in the list.
    const json document = with_options(
        {dependent, enum_option("mode", {"a", "b"}), {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}}});
    ModManifest manifest;
    Config config;
    ASSERT_EQ(parse(document, manifest, &config).error, Good);

    // An enum is set by the number of its choice. The 0 given to is_option_disabled is something
    // else: the place of d in the option list.
    config.set_option_value("mode", std::uint32_t{0});
    EXPECT_TRUE(config.is_option_disabled(0));
    // Value 1 is b, which would disable d if the words after the unknown one still counted.
    config.set_option_value("mode", std::uint32_t{1});
    EXPECT_FALSE(config.is_option_disabled(0));

    config.set_option_value("flag", true);
    EXPECT_TRUE(config.is_option_hidden(0));
    config.set_option_value("flag", false);
    EXPECT_FALSE(config.is_option_hidden(0));
}

TEST(ManifestConfigSchema, without_a_store_checks_options_but_not_rules) {
    json dependent = enum_option("d", {"x"});
    // The rule names an option that does not exist and has no "matches", yet the manifest passes,
    // because there is no store to check it against. With a store, the unknown id would give
    // InvalidDisableOptionDependency.
    dependent["disabled_from"] = {{"id", "nothing"}};
    ModManifest manifest;
    EXPECT_EQ(parse(with_options({dependent}), manifest, nullptr).error, Good);
    EXPECT_EQ(parse(with_options({enum_option("e", {"a", "A"})}), manifest, nullptr).error, DuplicateEnumStrings);
}

TEST(ModOpenErrorText, names_each_code_and_falls_back_for_others) {
    using vantor::mods::describe_mod_open_error;
    EXPECT_EQ(describe_mod_open_error(Good), "Good");
    EXPECT_EQ(describe_mod_open_error(InvalidZip), "Mod is an invalid zip file");
    EXPECT_EQ(describe_mod_open_error(NoManifest), "Mod is missing a mod.json");
    EXPECT_EQ(describe_mod_open_error(DuplicateMod), "Duplicate mod found");
    EXPECT_EQ(describe_mod_open_error(DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    // A number outside the named codes still gets a text with the number in it, and -3 shows that
    // it is printed with its sign.
    EXPECT_EQ(describe_mod_open_error(static_cast<ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(describe_mod_open_error(static_cast<ModOpenError>(-3)), "Unknown mod opening error: -3");
}

}  // namespace
