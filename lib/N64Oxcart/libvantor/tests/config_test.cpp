/*
 * Checks a Config store: option values, pending edits, change callbacks, rules that disable or
 * hide one option by the value of another, queued UI updates, and use from several threads. Many
 * tests share a page of three options whose callbacks record into one list, so a test acts on the
 * store and then compares stored state with recorded calls. The page comes in two forms: sets take
 * effect at once, or wait until applied or reverted. Options are set by id but often read by
 * index, which follows the order of adding: mode 0, fps 1, vsync 2.
 */
#include "vantor/config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace vantor::config;
using ::testing::ElementsAre;

// Values equal positions here (0, 1, 2), so a lookup by value and a lookup by key give the same
// number for the same choice.
const std::vector<EnumChoice> modes{{0, "Original", "Original"}, {1, "Modern", "Modern"}, {2, "Custom", "Custom"}};

struct Call {
    ConfigValue new_value;
    ConfigValue old_value;
    OptionChangeContext context;
    // Lets ElementsAre compare whole calls. A Call that holds a NaN is not equal even to itself,
    // so such calls can only be counted.
    bool operator==(const Call&) const = default;
};

// A page with an enum "mode", a number "fps" and a bool "vsync", recording the callbacks of all three.
class ConfigPage : public ::testing::Test {
protected:
    // With confirm true, sets become pending changes; with false they are stored at once. The
    // order of the adds below fixes the indices that tests pass to the index-based getters.
    explicit ConfigPage(bool confirm = false) : config{"Graphics", "graphics", confirm} {
        config.add_enum_option("mode", "Mode", "", modes, 0);
        config.add_number_option("fps", "Frame rate", "", 30.0, 240.0, 1.0, 0, false, 60.0);
        config.add_bool_option("vsync", "V-Sync", "", true);
        for (const char* id : {"mode", "fps", "vsync"}) {
            // The id is captured by value because the loop variable changes; the pointer stays
            // valid since it points to a string literal. The arguments arrive as new value, then
            // old value.
            config.add_change_callback(id, [this, id](ConfigValue n, ConfigValue o, OptionChangeContext c) {
                calls.push_back({id, Call{std::move(n), std::move(o), c}});
            });
        }
    }

    // Returns copies in the order the calls came, so a test can check the sequence for one option
    // without the calls of the others getting in the way.
    std::vector<Call> calls_of(const std::string& id) const {
        std::vector<Call> result;
        for (const auto& [call_id, call] : calls) {
            if (call_id == id) {
                result.push_back(call);
            }
        }
        return result;
    }

    Config config;
    std::vector<std::pair<std::string, Call>> calls;
};

// Same options and recorders, but edits wait: get_option_value keeps the stored value while
// get_temp_option_value shows the edited one.
class ConfirmedPage : public ConfigPage {
protected:
    ConfirmedPage() : ConfigPage(true) {}
};

TEST(ConfigValues, values_compare_by_alternative_and_contents) {
    EXPECT_EQ(ConfigValue{}, ConfigValue{});
    EXPECT_EQ(ConfigValue{std::uint32_t{2}}, ConfigValue{std::uint32_t{2}});
    // Both hold a one, but as different alternatives, so a value of the wrong type never passes
    // for the right one.
    EXPECT_NE(ConfigValue{std::uint32_t{1}}, ConfigValue{1.0});
    EXPECT_NE(ConfigValue{std::nan("")}, ConfigValue{std::nan("")});
}

TEST_F(ConfigPage, options_start_at_their_defaults_and_unknown_ids_read_empty) {
    EXPECT_EQ(config.get_option_value("mode"), ConfigValue{std::uint32_t{0}});
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{60.0});
    EXPECT_EQ(config.get_option_value("vsync"), ConfigValue{true});
    EXPECT_EQ(config.get_option_value("missing"), ConfigValue{});
    EXPECT_EQ(config.get_temp_option_value("fps"), ConfigValue{60.0});  // no pending values without confirmation

    // Setting an unknown id neither throws nor creates the option, unlike add_change_callback and
    // get_option_by_id, which throw for one.
    config.set_option_value("missing", 5.0);
    EXPECT_FALSE(config.has_option("missing"));
}

TEST_F(ConfigPage, setting_a_value_takes_effect_at_once_and_reports_it_applied) {
    config.set_option_value("fps", 120.0);

    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{120.0});
    EXPECT_THAT(calls_of("fps"), ElementsAre(Call{120.0, 60.0, OptionChangeContext::Applied}));
    EXPECT_FALSE(config.has_pending_changes());
}

TEST_F(ConfigPage, setting_the_stored_value_calls_nothing_but_rederives_dependents) {
    config.add_disabled_from_rule("vsync", "mode", 2);
    config.set_option_value("mode", std::uint32_t{2});
    // Overrides by hand what the rule just set, so that the state checked at the end can only come
    // from the rule running again.
    config.set_option_disabled("vsync", false);
    calls.clear();

    // Mode is already 2, so no callback runs, yet the rule is evaluated again and vsync goes from
    // enabled back to disabled.
    config.set_option_value("mode", std::uint32_t{2});

    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(config.is_option_disabled(2));
}

// A set is skipped as unchanged only when old and new compare equal. NaN fails that comparison, so
// the second set counts as a change too and the count is 2, not 1.
TEST_F(ConfigPage, a_nan_never_equals_itself_so_each_set_calls_back) {
    config.set_option_value("fps", std::nan(""));
    config.set_option_value("fps", std::nan(""));

    EXPECT_EQ(calls_of("fps").size(), 2u);
}

// This page has no pending values, so an apply has nothing to copy: it must leave the 144 alone
// and report nothing.
TEST_F(ConfigPage, applying_one_option_without_confirmation_keeps_its_value) {
    config.set_option_value("fps", 144.0);
    calls.clear();

    config.apply_option_change("fps");

    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{144.0});
    EXPECT_TRUE(calls.empty());
}

TEST_F(ConfirmedPage, edits_wait_as_pending_changes_until_applied) {
    config.set_option_value("fps", 120.0);

    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{60.0});
    EXPECT_EQ(config.get_temp_option_value("fps"), ConfigValue{120.0});
    EXPECT_TRUE(config.has_pending_changes());
    EXPECT_THAT(calls_of("fps"), ElementsAre(Call{120.0, 60.0, OptionChangeContext::Pending}));

    config.apply_option_change("fps");

    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{120.0});
    EXPECT_FALSE(config.has_pending_changes());
    // The Applied call carries the stored value being replaced, 60, and not the pending 120. It is
    // read with back() because the Pending call from the set comes before it.
    EXPECT_EQ(calls_of("fps").back(), (Call{120.0, 60.0, OptionChangeContext::Applied}));
}

// Pending is judged by comparing with the stored value, not by whether an edit took place: 60 to
// 120 and back to 60 counts as no change.
TEST_F(ConfirmedPage, setting_the_old_value_back_leaves_no_pending_change) {
    config.set_option_value("fps", 120.0);
    config.set_option_value("fps", 60.0);

    EXPECT_FALSE(config.has_pending_changes());
}

TEST_F(ConfirmedPage, reverting_calls_back_only_for_changed_options_and_refreshes_every_row) {
    config.set_option_value("fps", 120.0);
    // Empties the queue so that the updates checked below come from the revert alone.
    std::ignore = config.take_ui_updates();
    calls.clear();

    config.revert_changes();

    // The revert is reported as a Pending change in the other direction: new value 60, old value
    // 120.
    EXPECT_THAT(calls_of("fps"), ElementsAre(Call{60.0, 120.0, OptionChangeContext::Pending}));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(config.get_temp_option_value("fps"), ConfigValue{60.0});
    EXPECT_FALSE(config.has_pending_changes());
    const auto updates = config.take_ui_updates();
    // Only fps changed, but each of the three options gets one Value update, in index order, so
    // the whole page is redrawn from stored values.
    ASSERT_EQ(updates.size(), 3u);
    for (std::size_t i = 0; i < updates.size(); ++i) {
        EXPECT_EQ(updates[i].option_index, i);
        EXPECT_THAT(updates[i].kinds, ElementsAre(OptionUpdateKind::Value));
    }
}

TEST_F(ConfirmedPage, rules_follow_the_pending_value_and_its_revert) {
    config.add_disabled_from_rule("vsync", "mode", 2);

    // The stored mode is still 0 here. The rule looks at the pending 2, so the page shows the
    // effect of an edit before it is applied.
    config.set_option_value("mode", std::uint32_t{2});
    EXPECT_TRUE(config.is_option_disabled(2));

    config.revert_changes();
    EXPECT_FALSE(config.is_option_disabled(2));
}

TEST(ConfigSchemaErrors, bad_indices_ids_and_data_are_refused_with_their_texts) {
    Config config{"General", "general", false};
    config.add_bool_option("a", "A", "", false);
    config.add_bool_option("b", "B", "", false);

    try {
        // Two options take indices 0 and 1, so 2 is the first index past the end.
        config.get_option(2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option index out of range: 2");
    }
    try {
        config.get_option_by_id("c");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option ID not found: c");
    }
    EXPECT_THROW(config.add_change_callback("c", {}), std::out_of_range);
    // The declared type says Number but the data is for a bool. The mismatch is refused before
    // anything is stored, which the has_option check below confirms.
    EXPECT_THROW(config.add_option({"n", "N", "", false, ConfigOptionType::Number, BoolOptionData{}}),
                 std::invalid_argument);
    EXPECT_FALSE(config.has_option("n"));
}

// The caller gives only the default; range, step, precision and the percent flag are filled in by
// add_percent_option.
TEST(ConfigSchemaErrors, percent_options_are_whole_numbers_from_0_to_100) {
    Config config{"Sound", "sound", false};
    config.add_percent_option("main_volume", "Main volume", "", 100.0);

    const auto data = std::get<NumberOptionData>(config.get_option_by_id("main_volume").data);
    EXPECT_EQ(data.min, 0.0);
    EXPECT_EQ(data.max, 100.0);
    EXPECT_EQ(data.step, 1.0);
    EXPECT_EQ(data.precision, 0);
    EXPECT_TRUE(data.percent);
    EXPECT_EQ(config.get_option_default_value("main_volume"), ConfigValue{100.0});
}

// Both lookups return a position, and the size of the list (3 here) when nothing matches. Callers
// must compare with size() before indexing. Only letter case is ignored: the trailing space in
// "Custom " makes it a different key.
TEST(EnumChoices, keys_are_found_without_regard_to_letter_case) {
    EXPECT_EQ(find_enum_choice(modes, "ORIGINAL"), 0u);
    EXPECT_EQ(find_enum_choice(modes, "custom"), 2u);
    EXPECT_EQ(find_enum_choice(modes, "Custom "), modes.size());
    EXPECT_EQ(find_enum_choice_value(modes, 1), 1u);
    EXPECT_EQ(find_enum_choice_value(modes, 7), modes.size());
}

TEST(EnumChoices, a_choice_may_join_only_when_neither_key_nor_value_is_taken) {
    const std::vector<EnumChoice> one{{0, "a", "a"}};
    EXPECT_TRUE(check_enum_choice({}, "anything", 0));
    // The value 1 is free, but "A" clashes with "a" because keys are compared without case. In the
    // next check the key is free and the value 0 is taken.
    EXPECT_FALSE(check_enum_choice(one, "A", 1));
    EXPECT_FALSE(check_enum_choice(one, "b", 0));
    EXPECT_TRUE(check_enum_choice(one, "b", 1));
}

// ---- Rules and UI updates ----

TEST_F(ConfigPage, a_disabled_from_rule_queues_one_update_when_its_state_changes) {
    config.add_disabled_from_rule("vsync", "mode", 2);

    config.set_option_value("mode", std::uint32_t{2});
    EXPECT_TRUE(config.is_option_disabled(2));
    // One update in total: the changed state of vsync is queued, while setting mode queues nothing
    // for mode itself.
    const auto updates = config.take_ui_updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].option_index, 2u);
    EXPECT_THAT(updates[0].kinds, ElementsAre(OptionUpdateKind::Disabled));

    config.set_option_value("mode", std::uint32_t{2});
    EXPECT_TRUE(config.take_ui_updates().empty());

    config.set_option_value("mode", std::uint32_t{1});
    EXPECT_FALSE(config.is_option_disabled(2));
    EXPECT_EQ(config.take_ui_updates().size(), 1u);
}

TEST_F(ConfigPage, a_second_rule_for_a_dependent_replaces_its_values) {
    config.add_disabled_from_rule("vsync", "mode", 1, 2);
    // Replaces the list {1, 2} with {0}. Were the lists merged, mode 2 would still disable vsync
    // and the first check below would fail.
    config.add_disabled_from_rule("vsync", "mode", 0);

    config.set_option_value("mode", std::uint32_t{2});
    EXPECT_FALSE(config.is_option_disabled(2));
    config.set_option_value("mode", std::uint32_t{0});
    EXPECT_TRUE(config.is_option_disabled(2));
}

// The last argument of the debug option makes it hidden from the start. Neither a rule that no
// longer matches nor a direct set_option_hidden(false) can show it, and since nothing changes, no
// update is queued.
TEST(ConfigRules, a_hidden_from_rule_leaves_an_always_hidden_option_alone) {
    Config config{"General", "general", false};
    config.add_bool_option("debug", "Debug", "", false, true);
    config.add_bool_option("advanced", "Advanced", "", false);
    config.add_hidden_from_rule("debug", "advanced", std::vector<ConfigValue>{false});

    config.set_option_value("advanced", true);
    config.set_option_hidden("debug", false);

    EXPECT_TRUE(config.is_option_hidden(0));
    EXPECT_TRUE(config.take_ui_updates().empty());
}

TEST_F(ConfigPage, a_hidden_from_rule_hides_and_shows_its_dependent) {
    config.add_hidden_from_rule("fps", "vsync", std::vector<ConfigValue>{false});

    config.set_option_value("vsync", false);
    EXPECT_TRUE(config.is_option_hidden(1));
    config.set_option_value("vsync", true);
    EXPECT_FALSE(config.is_option_hidden(1));

    const auto updates = config.take_ui_updates();
    // Hiding and then showing does not cancel out: one update for fps holds both changes. The kind
    // is Hidden for either direction, so a reader has to ask is_option_hidden for the current
    // state.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_THAT(updates[0].kinds, ElementsAre(OptionUpdateKind::Hidden, OptionUpdateKind::Hidden));
}

TEST_F(ConfigPage, updates_between_drains_gather_per_option_in_order_of_first_queueing) {
    config.set_option_detail_text("fps", "Needs a fast display");
    config.set_option_disabled("mode", true);
    // Detail text is queued even when it is the same as before, whereas the repeated
    // set_option_disabled below is dropped. This entry joins the first fps update and does not
    // move it.
    config.set_option_detail_text("fps", "Needs a fast display");
    config.set_enum_value_disabled("mode", 2, true);
    config.set_option_description("vsync", "Waits for the display");
    config.set_option_disabled("mode", true);  // unchanged: nothing queued

    const auto updates = config.take_ui_updates();
    ASSERT_EQ(updates.size(), 3u);
    // Options appear by when they were first queued (fps, mode, vsync), not by index, and the
    // kinds inside each keep their own order.
    EXPECT_EQ(updates[0].option_index, 1u);
    EXPECT_THAT(updates[0].kinds, ElementsAre(OptionUpdateKind::DetailText, OptionUpdateKind::DetailText));
    EXPECT_EQ(updates[1].option_index, 0u);
    EXPECT_THAT(updates[1].kinds, ElementsAre(OptionUpdateKind::Disabled, OptionUpdateKind::DisabledChoices));
    EXPECT_EQ(updates[2].option_index, 2u);
    EXPECT_THAT(updates[2].kinds, ElementsAre(OptionUpdateKind::Description));
    EXPECT_TRUE(config.take_ui_updates().empty());

    EXPECT_EQ(config.get_option_detail_text(1), "Needs a fast display");
    EXPECT_EQ(config.get_option_detail_text(2), "");
    EXPECT_TRUE(config.is_enum_value_disabled(0, 2));
    EXPECT_FALSE(config.is_enum_value_disabled(0, 1));
    EXPECT_EQ(config.get_option(2).description, "Waits for the display");
}

// ---- Threads ----

TEST_F(ConfigPage, callbacks_may_call_back_into_the_store) {
    config.add_change_callback("mode", [this](ConfigValue value, ConfigValue, OptionChangeContext) {
        const auto* mode = std::get_if<std::uint32_t>(&value);
        config.set_option_detail_text("vsync", mode && *mode == 2 ? "Custom mode" : "");
        config.set_option_value("fps", 30.0);
    });

    config.set_option_value("mode", std::uint32_t{2});

    EXPECT_EQ(config.get_option_detail_text(2), "Custom mode");
    EXPECT_EQ(config.get_option_value("fps"), ConfigValue{30.0});
}

TEST(ConfigThreads, readers_see_whole_values_while_another_thread_writes) {
    Config config{"General", "general", false};
    const std::string short_text = "a";
    // The two texts differ in length and in each character, so a read that mixed them would match
    // neither.
    const std::string long_text(200, 'b');
    config.add_option({"name", "Name", "", false, ConfigOptionType::String, StringOptionData{short_text}});

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const auto value = std::get<std::string>(config.get_option_value("name"));
                if (value != short_text && value != long_text) {
                    ++torn;
                }
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        config.set_option_value("name", i % 2 ? long_text : short_text);
    }
    // Must come before the joins, since the readers loop until they see it. The joins in turn must
    // come before the locals captured by reference go out of scope.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn, 0);
}

TEST(ConfigThreads, four_readers_see_only_set_values_while_the_writer_also_grows_the_schema) {
    Config config{"General", "general", false};
    config.add_enum_option("mode", "Mode", "", modes, 0);
    // Must match the writer below: 6000 rounds with one add every 20 gives 300 options, extra0 to
    // extra299.
    constexpr int added = 300;

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        // The reader number is copied because the loop variable changes while the threads run. It
        // shifts the starting id, so the readers tend to look at different options at a given
        // moment.
        readers.emplace_back([&, r] {
            for (int i = 0; !done; ++i) {
                // The value is kept in a local because get_if returns a pointer into it.
                const ConfigValue mode = config.get_option_value("mode");
                const auto* value = std::get_if<std::uint32_t>(&mode);
                // An option being added reads empty until it exists, then its default.
                const ConfigValue extra = config.get_option_value("extra" + std::to_string((i + r) % added));
                const bool extra_ok = extra == ConfigValue{} || extra == ConfigValue{true};
                if (value == nullptr || *value > 2 || !extra_ok) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 6000; ++i) {
        config.set_option_value("mode", static_cast<std::uint32_t>(i % 3));
        // Adds an option between value writes, so lookups by id run while the set of options
        // grows. The last add happens at round 5980 and creates extra299, which the final check
        // reads.
        if (i % 20 == 0) {
            config.add_bool_option("extra" + std::to_string(i / 20), "Extra", "", true);
        }
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(config.get_option_value("extra" + std::to_string(added - 1)), ConfigValue{true});
}

}  // namespace
