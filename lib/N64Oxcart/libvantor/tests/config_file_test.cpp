/*
 * Checks how a config page travels to its JSON file and back: the exact text written, which values
 * each kind of option takes, and what becomes of damaged files and failed saves. The ConfigFile
 * fixture points the process-wide app folder at a temporary directory; a test then builds a
 * Config, adds its options and only after that loads or applies, since stored members are matched
 * to options already present. Log lines are captured from stderr and compared with the file's path
 * in them. ModConfigFile reuses the fixture for mod configurations, which live in a subfolder and
 * wrap their options in a document naming the mod.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "file_faults.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/config/config.h"
#include "vantor/runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor::config;
using nlohmann::json;
using testsupport::read_file;

// Files hold the choice's text, such as "Original", while the option's value in memory is the
// number, here 0.
const std::vector<EnumChoice> models{{0, "Original", "Original"}, {1, "Modelled", "Modelled"}};

// `depth` arrays inside one another around `inside`.
std::string nested(std::size_t depth, std::string_view inside = "") {
    // nested(2, "1") gives [[1]]; built as text so that a test can go far deeper than the loader
    // accepts.
    return std::string(depth, '[') + std::string{inside} + std::string(depth, ']');
}

class ConfigFile : public ::testing::Test {
protected:
    ConfigFile() {
        vantor::set_app_folder(dir.path());
        // Shows up as "0.1.0-dev" in the files that mod configurations write.
        vantor::set_project_version({0, 1, 0, "-dev"});
    }

    // The options a page in these tests carries.
    static void add_options(Config& config) {
        // The order counts: blur is option 2 for is_option_disabled, and log lines follow this
        // order. The defaults are zoom 1.5, wheels 1, blur false and fps 60, so a test that
        // expects a loaded value picks another one.
        config.add_number_option("zoom", "Zoom", "", 0.0, 100.0, 0.1, 1, false, 1.5);
        config.add_enum_option("wheels", "Wheels", "", models, 1);
        config.add_bool_option("blur", "Motion blur", "", false);
        config.add_number_option("fps", "Frame rate", "", 30.0, 240.0, 1.0, 0, false, 60.0);
    }

    testsupport::TempDir dir;
    // Declared after dir, because its initialiser uses the finished directory.
    fs::path page_file = dir / "graphics.json";
};

TEST_F(ConfigFile, a_page_is_written_with_sorted_keys_4_space_indentation_and_no_trailing_newline) {
    Config config{"Graphics", "graphics", false};
    add_options(config);
    // fps is stored as a whole number and cut, not rounded: 59.9 becomes 59. The same value in
    // zoom keeps its decimal.
    config.set_option_value("fps", 59.9);
    config.set_option_value("zoom", 59.9);
    config.set_option_value("wheels", std::uint32_t{0});

    ASSERT_TRUE(config.apply_changes());

    EXPECT_EQ(read_file(page_file),
              "{\n"
              "    \"blur\": false,\n"
              "    \"fps\": 59,\n"
              "    \"wheels\": \"Original\",\n"
              "    \"zoom\": 59.9\n"
              "}");
}

TEST_F(ConfigFile, an_enum_value_matching_no_choice_is_left_out_and_reads_back_as_the_default) {
    {
        Config config{"Graphics", "graphics", false};
        add_options(config);
        // No choice has the value 7, so there is no text to store for it; the setter itself does
        // not refuse it.
        config.set_option_value("wheels", std::uint32_t{7});
        ASSERT_TRUE(config.apply_changes());
    }
    EXPECT_FALSE(json::parse(read_file(page_file)).contains("wheels"));

    // A second page with the same options, so that what it holds can only come from the file or
    // the defaults.
    Config reread{"Graphics", "graphics", false};
    add_options(reread);
    ASSERT_TRUE(reread.load_config());
    EXPECT_EQ(reread.get_option_value("wheels"), ConfigValue{std::uint32_t{1}});
}

TEST_F(ConfigFile, numbers_beyond_32_bits_are_saturated_when_stored_as_integers) {
    Config config{"Graphics", "graphics", false};
    add_options(config);
    // The setter does not hold the value to the option's range of 30 to 240, so the conversion to
    // an integer has to cope with it; 2147483647 is the largest signed 32-bit number.
    config.set_option_value("fps", 1e12);
    ASSERT_TRUE(config.apply_changes());

    EXPECT_EQ(json::parse(read_file(page_file))["fps"], 2147483647);
}

TEST_F(ConfigFile, members_are_read_by_type_and_bad_ones_take_their_defaults) {
    // One member is good and three are bad: "ORIGINAL" matches its choice whatever the case, while
    // the text "120" is not turned into a number, 250 is above zoom's 100 and 1 is not taken for
    // true. The text after the closing brace must not spoil the page.
    dir.write_file("graphics.json", R"({"wheels": "ORIGINAL", "fps": "120", "zoom": 250, "blur": 1})"
                                    "\ntrailing text is ignored");
    Config config{"Graphics", "graphics", false};
    add_options(config);
    std::vector<std::pair<std::string, OptionChangeContext>> loads;
    for (const char* id : {"zoom", "fps"}) {
        // id is captured by value, as the loop variable is gone when the callback runs; loads
        // lives until the end of the test.
        config.add_change_callback(id, [&loads, id](ConfigValue, ConfigValue, OptionChangeContext context) {
            loads.emplace_back(id, context);
        });
    }
    bool on_load = false;
    config.set_on_load([&] { on_load = true; });

    ASSERT_TRUE(config.load_config());

    EXPECT_EQ(config.get_option_value("wheels"), ConfigValue{std::uint32_t{0}});
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{60.0});
    EXPECT_EQ(config.get_option_value("zoom"), ConfigValue{1.5});  // 250 lies outside its range
    EXPECT_EQ(config.get_option_value("blur"), ConfigValue{false});
    // Both callbacks run with the Load context even though both options fell back to their
    // defaults.
    EXPECT_THAT(loads, ::testing::ElementsAre(std::pair{std::string("zoom"), OptionChangeContext::Load},
                                              std::pair{std::string("fps"), OptionChangeContext::Load}));
    EXPECT_TRUE(on_load);
    EXPECT_TRUE(config.is_loaded());
}

TEST_F(ConfigFile, each_member_of_the_wrong_type_gets_one_line_naming_the_file_the_key_and_the_value) {
    // The members stand in another order than the options, and "unknown" belongs to no option. The
    // doubled backslashes put JSON escapes in the file, not the characters themselves.
    dir.write_file("graphics.json", "{\"wheels\": \"Square\", \"fps\": \"12\\u0007\\u00e9\", \"zoom\": null, "
                                    "\"blur\": [1, 2], \"unknown\": 5}");
    Config config{"Graphics", "graphics", false};
    add_options(config);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config());
    const std::string log = ::testing::internal::GetCapturedStderr();

    const std::string file = "[config] " + page_file.string() + ": ";
    // The lines come in the order in which the options were added, and "unknown" gets none. The
    // control character and the accented letter stay escaped, so the log holds plain ASCII.
    EXPECT_EQ(log, file + "\"zoom\" is null, not a number; using the default\n" +
                       file + "\"wheels\" is \"Square\", not one of its choices; using the default\n" +
                       file + "\"blur\" is [1,2], not true or false; using the default\n" +
                       file + "\"fps\" is \"12\\u0007\\u00e9\", not a number; using the default\n");
    EXPECT_EQ(config.get_option_value("wheels"), ConfigValue{std::uint32_t{1}});
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{60.0});
    EXPECT_EQ(config.get_option_value("zoom"), ConfigValue{1.5});
    EXPECT_EQ(config.get_option_value("blur"), ConfigValue{false});
}

// A member as deep as a file may nest, or of megabytes, is shown in its line only as far as the
// line shows it.
TEST_F(ConfigFile, a_deep_or_long_member_is_written_into_its_line_only_as_far_as_the_line_shows_it) {
    // 4 MiB of one letter, of which the line may show only the start.
    const std::string long_text(std::size_t{4} << 20, 'a');
    // The 63 arrays and the page's own object make 64 levels, the deepest a file may nest, so the
    // page still loads and only the member is refused.
    dir.write_file("graphics.json",
                   R"({"zoom": )" + nested(63, R"("deep")") + R"(, "fps": [")" + long_text + R"(", 1]})");
    Config config{"Graphics", "graphics", false};
    add_options(config);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config());
    const std::string log = ::testing::internal::GetCapturedStderr();

    const std::string file = "[config] " + page_file.string() + ": ";
    // A value is cut after 80 characters. For zoom these are 63 opening brackets, the 6 characters
    // of "deep" with its quotes and 11 closing brackets; for fps the bracket, the quote and 78
    // letters.
    EXPECT_EQ(log, file + "\"zoom\" is " + std::string(63, '[') + "\"deep\"" + std::string(80 - 63 - 6, ']') +
                       "..., not a number; using the default\n" + file + "\"fps\" is [\"" + std::string(78, 'a') +
                       "..., not a number; using the default\n");
}

// A value must lie within what its option can hold: a number within its range and finite, an enum
// value among its choices, each of its option's kind. Any other takes the default with the line
// that names the file, the key and the value, and the next save writes the default.
TEST_F(ConfigFile, values_outside_their_options_range_or_kind_take_the_default_and_are_written_back_in_range) {
    // member is raw text, not a json value, because literals such as 1e400 do not fit in a double.
    // It also serves as the expected spelling in the log line.
    const struct {
        const char* key;
        std::string member;  // the JSON text of the member's value
        json written;        // what the next save stores
        std::string reason;  // of the line; none when the value is taken
    } cases[] = {
        {"volume", "1000000000", 100, "outside 0 to 100"},
        {"volume", "-30", 100, "outside 0 to 100"},
        {"volume", "100.5", 100, "outside 0 to 100"},
        {"volume", "0", 0, ""},
        {"volume", "100", 100, ""},
        // Beyond a double's range: the parser would refuse the whole page for it.
        {"volume", "1e400", 100, "not a finite number"},
        {"volume", "-1.5E+400", 100, "not a finite number"},
        // Inside the member too, each is shown as the file spells it.
        {"volume", "[1e400]", 100, "not a number"},
        {"blur", R"({"a":[2,-1E+999],"b~/c":7e999,"d":9})", false, "not true or false"},
        {"zoom", "1e-400", 0, ""},  // too small for a double: 0, as any parser reads it
        {"fps", "100000", 60, "outside 30 to 240"},
        {"fps", "29.99", 60, "outside 30 to 240"},
        {"fps", "30", 30, ""},
        {"fps", "240", 240, ""},
        {"zoom", "-0.1", 1.5, "outside 0 to 100"},
        {"zoom", "99.9", 99.9, ""},
        {"wheels", "1", "Modelled", "not one of its choices"},
        {"wheels", "true", "Modelled", "not one of its choices"},
        {"wheels", "\"square\"", "Modelled", "not one of its choices"},
        {"wheels", "\"original\"", "Original", ""},
        {"blur", "1", false, "not true or false"},
        {"blur", "\"true\"", false, "not true or false"},
        {"blur", "true", true, ""},
        // A reader of the option's own is held to the same rules.
        {"tint", "3", "Red", "not one of its choices"},
        {"tint", "0", "Blue", ""},
    };
    const std::vector<EnumChoice> tints{{0, "Blue", "Blue"}, {1, "Red", "Red"}};
    for (const auto& test : cases) {
        // Names the row in a failure, which the line number inside the loop cannot do.
        SCOPED_TRACE(std::string(test.key) + " = " + test.member);
        dir.write_file("graphics.json", "{\"" + std::string(test.key) + "\": " + test.member + "}");
        Config config{"Graphics", "graphics", false};
        add_options(config);
        config.add_percent_option("volume", "Volume", "", 100.0);
        config.add_enum_option("tint", "Tint", "", tints, 1);
        // Passes on an unsigned number unchecked, so a stored 3 gets past the reader and has to be
        // stopped by the check against the choices. With only 0 and 1 there, it falls back to 1,
        // written as "Red".
        config.set_option_json_reader("tint", [](const json& stored, std::string_view) {
            return ConfigValue{stored.is_number_unsigned() ? stored.get<std::uint32_t>() : 1u};
        });

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(config.load_config());
        const std::string log = ::testing::internal::GetCapturedStderr();
        // A row without a reason must log nothing at all. For volume with -30 the line ends in:
        // "volume" is -30, outside 0 to 100; using the default.
        EXPECT_EQ(log, test.reason.empty() ? ""
                                           : "[config] " + page_file.string() + ": \"" + test.key + "\" is " +
                                                 test.member + ", " + test.reason + "; using the default\n");

        ASSERT_TRUE(config.apply_changes());
        // json compares numbers by value, so an expected 0 also matches a stored 0.0.
        EXPECT_EQ(json::parse(read_file(page_file))[test.key], test.written);
    }
}

// A number literal beyond a double's range costs its own option only: the others keep the file's
// values, and the page is written back in range.
TEST_F(ConfigFile, a_number_beyond_a_doubles_range_costs_only_its_own_option) {
    // The bad number stands between good members, so a parser that gave up at it would lose wheels
    // and blur as well.
    dir.write_file("graphics.json", R"({"zoom": 12.5, "fps": 1e400, "wheels": "Original", "blur": true})");
    Config config{"Graphics", "graphics", false};
    add_options(config);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config());
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(log, "[config] " + page_file.string() + ": \"fps\" is 1e400, not a finite number; using the default\n");
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{60.0});
    EXPECT_EQ(config.get_option_value("zoom"), ConfigValue{12.5});
    EXPECT_EQ(config.get_option_value("wheels"), ConfigValue{std::uint32_t{0}});
    EXPECT_EQ(config.get_option_value("blur"), ConfigValue{true});
    // Only a page that cannot be read as a whole is set aside; one bad member is not enough.
    EXPECT_FALSE(fs::exists(dir / "graphics.json.broken1")) << "the page is no broken file";

    ASSERT_TRUE(config.apply_changes());
    // The save replaces the literal 1e400 with the default 60, so the next load has nothing to
    // complain about.
    EXPECT_EQ(json::parse(read_file(page_file)),
              json({{"zoom", 12.5}, {"fps", 60}, {"wheels", "Original"}, {"blur", true}}));
}

TEST_F(ConfigFile, a_damaged_file_beside_a_valid_backup_loads_the_backup_and_keeps_it_through_the_next_save) {
    const std::string backup = R"({"fps": 144})";
    int damage = 0;
    // Three kinds of damage: JSON that breaks off, valid JSON that is not an object, and an empty
    // file.
    for (const char* damaged : {"{\"fps\": 12", "[1, 2]", ""}) {
        // The files set aside in earlier rounds are still there, so the number goes up: broken1,
        // broken2, broken3.
        const std::string aside = "graphics.json.broken" + std::to_string(++damage);
        dir.write_file("graphics.json", damaged);
        dir.write_file("graphics.json.bak", backup);
        Config config{"Graphics", "graphics", false};
        add_options(config);

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(config.load_config());
        const std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(config.get_option_value("fps"), ConfigValue{144.0}) << damaged;
        EXPECT_THAT(log, ::testing::StartsWith("[config] " + page_file.string()));
        EXPECT_THAT(log, ::testing::EndsWith("; kept it as " + aside + "; read graphics.json.bak instead\n"));
        EXPECT_EQ(read_file(dir / aside), damaged);
        // The damaged file was moved rather than copied, and loading from the backup does not
        // write a new page.
        EXPECT_FALSE(fs::exists(page_file)) << "no defaults are written";

        // Another value than the backup's 144, so the two files can be told apart after the save.
        config.set_option_value("fps", 90.0);
        ASSERT_TRUE(config.apply_changes());
        EXPECT_EQ(json::parse(read_file(page_file))["fps"], 90);
        EXPECT_EQ(read_file(dir / "graphics.json.bak"), backup) << "the damaged file never becomes the backup";
        fs::remove(page_file);
    }
}

TEST_F(ConfigFile, a_broken_page_without_backup_is_kept_aside_with_one_line_before_its_defaults_are_written) {
    struct Case {
        const char* what;
        std::string text;
        const char* problem;
    };
    // problem is what must follow the path in the log line. The cut-short text has 18 characters,
    // so the parser stops at column 19, just past its end. The binary text is given its length of
    // 10 because it ends in zero bytes, which a plain C string would lose.
    const Case cases[] = {
        {"empty", "", " is empty;"},
        {"cut short", R"({"fps": 12, "zoom")", " is not valid JSON (parse error at line 1, column 19:"},
        {"binary", std::string("\x89PNG\r\n\x1A\n\0\0", 10), " is not valid JSON (parse error at line 1, column 1:"},
        {"not an object", "[1, 2]", " is not a JSON object;"},
        {"nested too deep", R"({"zoom": )" + nested(100'000) + "}",
         " is nested deeper than the 64 levels such a file may have;"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no backup or earlier broken file is found and the number
        // is always 1.
        testsupport::TempDir folder;
        vantor::set_app_folder(folder.path());
        const fs::path page = folder / "graphics.json";
        folder.write_file("graphics.json", c.text);
        Config config{"Graphics", "graphics", false};
        add_options(config);

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(config.load_config()) << c.what;
        const std::string log = ::testing::internal::GetCapturedStderr();

        // One line break means one line, whatever the parser's own message says in the middle of
        // it.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
        EXPECT_THAT(log, ::testing::StartsWith("[config] " + page.string() + c.problem)) << c.what;
        EXPECT_THAT(log, ::testing::EndsWith("; kept it as graphics.json.broken1; no backup; using the defaults\n"))
            << c.what;
        // Compared byte for byte, so the user's text survives even when it is binary or far too
        // deep.
        EXPECT_EQ(read_file(folder / "graphics.json.broken1"), c.text) << c.what;
        // Unlike a load from a backup, falling back to the defaults writes the page at once.
        EXPECT_EQ(json::parse(read_file(page))["fps"], 60) << c.what << ": the defaults are written";
    }
}

TEST_F(ConfigFile, texts_that_are_not_utf8_are_read_and_saved_as_replacement_characters) {
    // The byte FF occurs nowhere in valid UTF-8. It must cost only its own character, not the page
    // with fps 144.
    dir.write_file("graphics.json", "{\"name\": \"Pad \xFF\", \"fps\": 144}");
    Config config{"Graphics", "graphics", false};
    add_options(config);
    config.add_option({"name", "Name", "", false, ConfigOptionType::String, StringOptionData{"none"}});

    ASSERT_TRUE(config.load_config());
    // EF BF BD is U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(config.get_option_value("name"), ConfigValue{std::string("Pad \xEF\xBF\xBD")});
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{144.0}) << "the page is not dropped";

    // The setter takes bytes that are not UTF-8 too, so this time the replacement has to happen on
    // the way to the file.
    config.set_option_value("name", std::string("\xC0 bad"));
    EXPECT_TRUE(config.apply_changes());
    // A save writes the whole page, so one text that could not be written would make every later
    // change fail with it.
    config.set_option_value("fps", 120.0);
    EXPECT_TRUE(config.apply_changes()) << "later saves work as well";
    EXPECT_EQ(json::parse(read_file(page_file))["name"], "\xEF\xBF\xBD bad");
}

TEST_F(ConfigFile, a_page_without_a_usable_file_writes_its_defaults) {
    dir.write_file("graphics.json", "not json");
    Config config{"Graphics", "graphics", true};
    add_options(config);
    // 1 is the default of wheels, so the rule applies as soon as the defaults are in place, with
    // no value read from a file.
    config.add_disabled_from_rule("blur", "wheels", 1);
    int saves = 0;
    bool on_load = false;
    config.set_on_save([&] { ++saves; });
    config.set_on_load([&] { on_load = true; });

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config());
    ::testing::internal::GetCapturedStderr();

    // Compared as parsed documents, so layout does not matter here; fps is stored as 60 and wheels
    // by its text.
    EXPECT_EQ(json::parse(read_file(page_file)), json::parse(R"({"blur": false, "fps": 60, "wheels": "Modelled",
                                                                 "zoom": 1.5})"));
    // Writing the defaults counts as one save and not as a load, yet the page is marked as loaded.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(on_load);
    EXPECT_TRUE(config.is_loaded());
    EXPECT_TRUE(config.is_option_disabled(2));  // rules derived from the defaults
    // The rule's result is part of the starting state, so it is not queued as an update for the
    // UI.
    EXPECT_TRUE(config.take_ui_updates().empty());
}

TEST_F(ConfigFile, loading_derives_the_rules_and_starts_with_an_empty_queue) {
    dir.write_file("graphics.json", R"({"wheels": "Original"})");
    Config config{"Graphics", "graphics", false};
    add_options(config);
    // 0 is the value in the file and not the default 1, so blur is disabled only if the rules are
    // worked out after the values are read.
    config.add_disabled_from_rule("blur", "wheels", 0);

    ASSERT_TRUE(config.load_config());

    EXPECT_TRUE(config.is_option_disabled(2));
    EXPECT_TRUE(config.take_ui_updates().empty());
}

TEST_F(ConfigFile, converters_replace_the_built_in_form_in_both_directions) {
    // A bare number, which the built-in form refuses for an enum. 0 also differs from the default
    // 1, so a reader that was not called would show.
    dir.write_file("graphics.json", R"({"wheels": 0})");
    Config config{"Graphics", "graphics", false};
    add_options(config);
    config.set_option_json_reader("wheels", [](const json& member, std::string_view) {
        return member.is_number() ? ConfigValue{member.get<std::uint32_t>()} : ConfigValue{std::uint32_t{1}};
    });
    // Without this the member would be written as the text "Original"; std::get throws if the
    // value were of another kind.
    config.set_option_json_writer("wheels",
                                  [](const ConfigValue& value) { return json(std::get<std::uint32_t>(value)); });

    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("wheels"), ConfigValue{std::uint32_t{0}});
    EXPECT_EQ(config.to_json()["wheels"], 0);
}

TEST_F(ConfigFile, a_save_into_a_full_disk_fails_and_keeps_the_previous_file) {
    Config config{"Graphics", "graphics", false};
    add_options(config);
    // The first save goes through, so there is a good file that the failing one could harm.
    ASSERT_TRUE(config.apply_changes());
    const std::string before = read_file(page_file);
    // Every write refused as on a full disk.
    vantor::set_file_fault([](vantor::FileStep step) { return step == vantor::FileStep::write; });
    // Set after the first save, so it counts the failing save only.
    int saves = 0;
    config.set_on_save([&] { ++saves; });

    config.set_option_value("fps", 120.0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(config.apply_changes());
    // The fault is process-wide, so it is lifted before the checks; otherwise later saves, those
    // of other tests too, would fail.
    vantor::set_file_fault({});
    // The system's own text for a full disk is put in, as its wording differs between platforms.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to write " + page_file.string() + ": graphics.json.temp cannot be written: " +
                  std::make_error_code(std::errc::no_space_on_device).message() + "; the change is not saved\n");
    EXPECT_EQ(read_file(page_file), before);
    // The save fails at the temporary file, before the present page could be moved to the backup's
    // name.
    EXPECT_FALSE(fs::exists(dir / "graphics.json.bak"));
    // The save callback runs although the save failed, so it is no sign of success.
    EXPECT_EQ(saves, 1);
}

// A folder at the temporary name is not the save's to remove: the line names it and why.
TEST_F(ConfigFile, a_folder_at_the_temporary_name_fails_the_save_with_a_line_that_names_it) {
    Config config{"Graphics", "graphics", false};
    add_options(config);
    ASSERT_TRUE(config.apply_changes());
    const std::string before = read_file(page_file);
    // Stands exactly where the save wants to write its temporary file, the page's name with
    // ".temp" added.
    fs::create_directory(dir / "graphics.json.temp");

    config.set_option_value("fps", 120.0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(config.apply_changes());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to write " + page_file.string() + ": graphics.json.temp is a folder; the change is not saved\n");
    EXPECT_EQ(read_file(page_file), before);
    // The folder has to outlast the save, even though it is empty and could be removed.
    EXPECT_TRUE(fs::is_directory(dir / "graphics.json.temp"));
}

// ---- Mod configurations ----

class ModConfigFile : public ConfigFile {
protected:
    ModConfigFile() {
        // The base constructor has already set the app folder, so this is the folder in which mod
        // files are looked up.
        fs::create_directory(dir / "mod_config");
        config.set_id("nitro.boost");
        config.set_mod_version("1.2.0");
        config.add_option(
            {"boost", "Boost", "", false, ConfigOptionType::Number, NumberOptionData{0, 10, 1, 1, false, 2.5}});
        config.add_option({"tag", "Tag", "", false, ConfigOptionType::String, StringOptionData{"none"}});
    }

    static DocumentCheck accepts_mod(std::string id) {
        // id is captured by value, as the check outlives the call that makes it. is_object comes
        // first because value() throws on any other kind of document; a document without mod_id
        // gives null, which equals no id.
        return [id](const json& document) {
            return document.is_object() && document.value("mod_id", json{}) == id && document.contains("storage") &&
                   document["storage"].is_object();
        };
    }

    Config config;
    // ".json" is added to the whole id; taking ".boost" for an extension and replacing it would
    // give nitro.json.
    fs::path mod_file = dir / "mod_config" / "nitro.boost.json";
};

TEST_F(ModConfigFile, a_missing_file_gives_the_defaults_and_writes_nothing) {
    ASSERT_TRUE(config.load_config(accepts_mod("nitro.boost")));

    EXPECT_EQ(config.get_option_value("boost"), ConfigValue{2.5});
    EXPECT_TRUE(config.is_loaded());
    // A page writes its defaults when its file is missing; a mod configuration must leave the
    // folder empty.
    EXPECT_TRUE(fs::is_empty(dir / "mod_config"));
}

TEST_F(ModConfigFile, a_saved_mod_configuration_records_the_mod_and_reads_back) {
    config.set_option_value("tag", std::string("fast"));
    // to_json gives the options alone; the save wraps them in "storage" beside the mod's id and
    // the two versions.
    ASSERT_TRUE(config.save_config(config.to_json()));

    EXPECT_EQ(json::parse(read_file(mod_file)), json::parse(R"({"mod_id": "nitro.boost", "mod_version": "1.2.0",
        "vantor_version": "0.1.0-dev", "storage": {"boost": 2.5, "tag": "fast"}})"));

    Config reread;
    reread.set_id("nitro.boost");
    // Only tag is added, so the stored boost has no option here and must not get in the way.
    reread.add_option({"tag", "Tag", "", false, ConfigOptionType::String, StringOptionData{"none"}});
    ASSERT_TRUE(reread.load_config(accepts_mod("nitro.boost")));
    EXPECT_EQ(reread.get_option_value("tag"), ConfigValue{std::string("fast")});
}

TEST_F(ModConfigFile, a_rejected_document_changes_nothing) {
    // The document is well formed but names another mod, so only the caller's check can turn it
    // down.
    dir.write_file("mod_config/nitro.boost.json", R"({"mod_id": "other", "storage": {"tag": "stolen"}})");

    EXPECT_FALSE(config.load_config(accepts_mod("nitro.boost")));

    EXPECT_EQ(config.get_option_value("tag"), ConfigValue{std::string("none")});
    // A refusal differs from an unreadable file, which falls back to the defaults and still
    // reports success.
    EXPECT_FALSE(config.is_loaded());
}

TEST_F(ModConfigFile, storage_that_is_not_an_object_counts_as_an_unreadable_file) {
    dir.write_file("mod_config/nitro.boost.json", R"({"mod_id": "nitro.boost", "storage": 3})");

    // No check is passed, so the load itself has to notice that 3 is not an object. It returns
    // true with the defaults in place.
    ASSERT_TRUE(config.load_config());

    EXPECT_EQ(config.get_option_value("tag"), ConfigValue{std::string("none")});
}

TEST_F(ModConfigFile, a_document_nested_too_deep_is_kept_aside_and_the_mod_keeps_its_defaults) {
    dir.write_file("mod_config/nitro.boost.json",
                   R"({"mod_id": "nitro.boost", "storage": {"tag": )" + nested(100'000) + "}}");

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config.load_config(accepts_mod("nitro.boost")));
    const std::string log = ::testing::internal::GetCapturedStderr();

    // The same wording as for a page, with the mod's file name in it.
    EXPECT_EQ(log, "[config] " + mod_file.string() +
                       " is nested deeper than the 64 levels such a file may have; kept it as "
                       "nitro.boost.json.broken1; no backup; using the defaults\n");
    EXPECT_EQ(config.get_option_value("tag"), ConfigValue{std::string("none")});
    // The file was moved aside and no defaults take its place, again unlike a page.
    EXPECT_FALSE(fs::exists(mod_file));
    EXPECT_TRUE(fs::exists(dir / "mod_config" / "nitro.boost.json.broken1"));
}

TEST_F(ModConfigFile, ids_that_would_leave_the_mod_config_folder_are_refused) {
    // The ids cover parent steps, both kinds of separator, an absolute path and the empty id; each
    // of them would name a place other than one file in mod_config.
    for (const char* id : {"../graphics", "..", "a/b", "/etc/passwd", "a\\b", ""}) {
        EXPECT_THROW(config.set_id(id), std::invalid_argument) << id;
    }
    // A refused id leaves the earlier one in force.
    EXPECT_EQ(config.id(), "nitro.boost");

    // Without an id there is no file name, so saving and loading both fail instead of touching a
    // file called ".json".
    Config unnamed;
    EXPECT_FALSE(unnamed.save_config(unnamed.to_json()));
    EXPECT_FALSE(unnamed.load_config());
    EXPECT_TRUE(fs::is_empty(dir / "mod_config"));
}

}  // namespace
