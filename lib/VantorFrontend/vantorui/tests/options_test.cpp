// Option rows over a Config, the page frame, and the options page: what the rows show and
// report, hidden and disabled options, the Apply footer, the description and the Config's refresh
// notices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "ui_fixture.h"
#include "vantor/app_folder.h"
#include "vantor/config/config.h"
#include "vantorui/config_option.h"
#include "vantorui/options_page.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using vantor::config::Config;
using vantor::config::EnumChoice;
using vantordoc::KeyIdentifier;

// Each test describes options in a Config, builds row elements or a whole options page over it in
// a fresh UI context, and drives them with update calls or simulated input. Rows made by the
// fixture only report to callbacks that record into vectors, so those tests see what a row would
// change without the Config moving. A lone row picks up a later Config change when the test calls
// its update method. On the options page, the same changes travel as notices queued in the Config
// and handled when the context processes its updates.
std::vector<EnumChoice> quality_choices() { return {{0, "off", "Off"}, {1, "low", "Low"}, {2, "high", "High"}}; }

class Options : public testing::UiTest {
protected:
    void SetUp() override {
        // The app folder is a temporary one, set before anything runs, because applying a
        // confirming Config writes a file there.
        vantor::set_app_folder(folder.path());
        context = open_new_context();
    }
    // Runs before the fixture's members are destroyed, so the context closes while the shared
    // Config and the vectors the callbacks write to still exist.
    void TearDown() override { close_current_context(); }
    Element* root() { return context.get_root_element(); }

    template <typename Row>
    Row* row(const std::string& id, const Config& from) {
        // A row is tied to its option by position in the schema. The lookup throws for an unknown
        // id, so a mistyped id fails the test instead of building a row for another option.
        const std::size_t index = from.get_schema().id_to_index.at(id);
        // The row gets the Config as const and can't store a value itself. A change goes to the
        // first callback and a focus to the second, and both keep arrival order.
        return context.create_element<Row>(
            root(), id, index, &from,
            [this](const std::string& option_id, ConfigValue value) { changes.emplace_back(option_id, value); },
            [this](const std::string& option_id) { focused.push_back(option_id); });
    }
    template <typename Row>
    Row* row(const std::string& id) {
        return row<Row>(id, config);
    }
    // Gives one flag per choice in radio order, read from the choices themselves, so it shows the
    // combined effect of the Config's per-choice flags and the state of the row.
    static std::vector<bool> enabled_choices(const ConfigOptionEnum* row) {
        std::vector<bool> states;
        for (const RadioOption* option : row->get_radio()->get_options()) {
            states.push_back(option->is_enabled());
        }
        return states;
    }

    testsupport::TempDir folder;
    // The last argument is false, so changes take effect at once. Tests that need pending values
    // make their own Config with true.
    Config config{"Test", "test", false};
    ContextId context;
    std::vector<std::pair<std::string, ConfigValue>> changes;
    std::vector<std::string> focused;
};

// With a step of 0.5 the stored 0.74 is 1.48 steps, which rounds to one step, so the slider holds
// 0.5 and prints it with two decimals as "0.50". A step of 0 means no snapping, and 0.74 stays.
TEST_F(Options, a_number_row_shows_the_stored_value_snapped_to_the_options_step) {
    config.add_number_option("scale", "Scale", "", 0.0, 2.0, 0.5, 2, false, 0.74);
    config.add_number_option("free", "Free", "", 0.0, 2.0, 0.0, 2, false, 0.74);
    config.add_percent_option("volume", "Volume", "", 75.0);
    const auto* scale = row<ConfigOptionNumber>("scale");
    const auto* free = row<ConfigOptionNumber>("free");
    const auto* volume = row<ConfigOptionNumber>("volume");
    context.process_updates();
    EXPECT_EQ(scale->get_slider()->get_value(), 0.5);
    EXPECT_EQ(testing::shown_text(scale->get_slider()->get_children()[0]), "0.50");
    EXPECT_EQ(free->get_slider()->get_value(), 0.74);
    EXPECT_EQ(testing::shown_text(volume->get_slider()->get_children()[0]), "75%");
    // Building a row, even one whose value was snapped, must not count as a change by the user.
    EXPECT_TRUE(changes.empty());
}

TEST_F(Options, an_enum_value_no_choice_has_selects_none_and_a_choice_then_reports_its_value) {
    // The values 0, 4 and 9 differ from the positions 0, 1 and 2, so a row that reported a
    // position instead of a value would be caught.
    config.add_enum_option("quality", "Quality", "", {{0, "off", "Off"}, {4, "low", "Low"}, {9, "high", "High"}}, 4);
    config.set_option_value("quality", 7u);
    auto* quality = row<ConfigOptionEnum>("quality");
    // Three choices have positions 0 to 2, so an index of 3, the number of choices, stands for no
    // selection.
    EXPECT_EQ(quality->get_radio()->get_index(), 3u);
    for (const RadioOption* option : quality->get_radio()->get_options()) {
        EXPECT_FALSE(option->is_style_enabled("checked"));
        // A fixed width gives each choice an area the simulated click can hit. It must be set
        // before the layout below. The cast is needed because the radio hands out const pointers.
        const_cast<RadioOption*>(option)->set_width(100.0f, Unit::Dp);
    }
    lay_out(context);
    click(quality->get_radio()->get_options()[2]);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (std::pair<std::string, ConfigValue>{"quality", 9u}));
    EXPECT_EQ(focused, (std::vector<std::string>{"quality", "quality"}));  // the pointer, then the click's focus
}

// Two sources disable a choice: the whole option and the Config's flag for that choice. Enabling
// the option must lift only the first, so the states go from {true, true, false} to all false and
// back to {true, true, false}.
TEST_F(Options, a_disabled_enum_disables_every_choice_and_enabling_it_leaves_the_configs_disabled_choice) {
    config.add_enum_option("quality", "Quality", "", quality_choices(), 0);
    config.set_enum_value_disabled("quality", 2, true);
    auto* quality = row<ConfigOptionEnum>("quality");
    EXPECT_EQ(enabled_choices(quality), (std::vector<bool>{true, true, false}));
    config.set_option_disabled("quality", true);
    quality->update_disabled();
    EXPECT_EQ(enabled_choices(quality), (std::vector<bool>{false, false, false}));
    config.set_option_disabled("quality", false);
    quality->update_disabled();
    EXPECT_EQ(enabled_choices(quality), (std::vector<bool>{true, true, false}));
    // Hiding and showing the row leaves each choice as it was.
    config.set_option_hidden("quality", true);
    quality->update_hidden_state();
    config.set_option_hidden("quality", false);
    quality->update_hidden_state();
    EXPECT_EQ(enabled_choices(quality), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(quality->get_radio()->get_options()[2]->is_style_enabled("disabled"));
}

// Disabling acts on the slider and not on the row element, which stays enabled. Hiding changes the
// row's display to 0 and showing it puts back 5, and neither may enable the slider again.
TEST_F(Options, a_disabled_number_row_stays_visible_with_a_disabled_slider_through_hiding) {
    config.add_number_option("scale", "Scale", "", 0.0, 2.0, 0.0, 2, false, 1.0);
    auto* scale = row<ConfigOptionNumber>("scale");
    config.set_option_disabled("scale", true);
    scale->update_disabled();
    EXPECT_FALSE(scale->get_slider()->is_enabled());
    EXPECT_TRUE(scale->is_enabled());
    config.set_option_hidden("scale", true);
    scale->update_hidden_state();
    EXPECT_EQ(scale->get_display(), 0u);
    config.set_option_hidden("scale", false);
    scale->update_hidden_state();
    EXPECT_EQ(scale->get_display(), 5u);
    EXPECT_FALSE(scale->get_slider()->is_enabled());
}

TEST_F(Options, a_hidden_row_is_skipped_by_navigation_until_it_is_shown_again) {
    config.add_bool_option("first", "First", "", false);
    config.add_bool_option("middle", "Middle", "", false);
    config.add_bool_option("last", "Last", "", false);
    auto* first = row<ConfigOptionBool>("first");
    auto* middle = row<ConfigOptionBool>("middle");
    auto* last = row<ConfigOptionBool>("last");
    config.set_option_hidden("middle", true);
    middle->update_hidden_state();
    // Navigation is tried only after a new layout, so it works from the positions that follow the
    // hidden state just applied.
    lay_out(context);
    ASSERT_TRUE(first->get_toggle()->focus());
    input.key_down(KeyIdentifier::Down);
    // Focus is held by the underlying document element, hence the comparison with the toggle's
    // base instead of the toggle.
    EXPECT_EQ(input.focused_element(), last->get_toggle()->get_base());

    config.set_option_hidden("middle", false);
    middle->update_hidden_state();
    lay_out(context);
    ASSERT_TRUE(first->get_toggle()->focus());
    input.key_down(KeyIdentifier::Down);
    EXPECT_EQ(input.focused_element(), middle->get_toggle()->get_base());
    // Each focus described its option.
    EXPECT_EQ(focused, (std::vector<std::string>{"first", "last", "first", "middle"}));
}

// In a confirming Config a set value is held as pending beside the stored one. The row prefers the
// pending value, and after a revert the next refresh falls back to "stored". Refreshing from the
// Config reports no change.
TEST_F(Options, a_row_of_a_confirming_config_shows_the_pending_value_while_there_is_one) {
    Config graphics{"Graphics", "graphics", true};
    graphics.add_option({"name", "Name", "", false, vantor::config::ConfigOptionType::String,
                         vantor::config::StringOptionData{"stored"}});
    auto* name = row<ConfigOptionString>("name", graphics);
    EXPECT_EQ(name->get_text_input()->get_input_text(), "stored");
    graphics.set_option_value("name", std::string{"pending"});
    name->update_value_from_config();
    EXPECT_EQ(name->get_text_input()->get_input_text(), "pending");
    graphics.revert_changes();
    name->update_value_from_config();
    EXPECT_EQ(name->get_text_input()->get_input_text(), "stored");
    EXPECT_TRUE(changes.empty());
}

TEST_F(Options, an_option_without_a_name_has_an_empty_label_and_no_top_padding) {
    config.add_bool_option("quiet", "", "", true);
    config.add_bool_option("loud", "Loud", "", true);
    const auto* quiet = row<ConfigOptionBool>("quiet");
    const auto* loud = row<ConfigOptionBool>("loud");
    // The padding is set on the element itself, 0 dp without a name and 12 dp with one, so it can
    // be read before any update runs.
    EXPECT_EQ(*quiet->get_base()->local_property(P::PaddingTop), vantordoc::Property::dp(0.0f));
    EXPECT_EQ(*loud->get_base()->local_property(P::PaddingTop), vantordoc::Property::dp(12.0f));
    EXPECT_TRUE(quiet->get_toggle()->is_checked());
    context.process_updates();
    EXPECT_EQ(testing::shown_text(quiet->get_children()[0]), "");
    EXPECT_EQ(testing::shown_text(loud->get_children()[0]), "Loud");
}

// The page frame --------------------------------------------------------------------------------

TEST_F(Options, a_page_shows_only_its_body_and_the_footer_takes_its_rounded_corners_while_shown) {
    auto* page = context.create_element<ConfigPage>(root(), 0u);
    // Reads a property set directly on the element and dereferences it unchecked, so it may be
    // used only for corners that have been set. An unset property gives null, as the header's top
    // border shows below.
    const auto radius = [](const Element* element, P corner) {
        return element->get_base()->local_property(corner)->number_value();
    };
    EXPECT_EQ(page->get_header()->get_display(), 0u);
    EXPECT_EQ(page->get_footer()->get_display(), 0u);
    EXPECT_EQ(radius(page, P::BorderBottomLeftRadius), 16.0f);
    EXPECT_EQ(page->show_footer(), page->get_footer());
    EXPECT_EQ(page->get_footer()->get_display(), 5u);
    // The 16 dp rounding moves from the page's bottom corners to the footer's, since the footer is
    // then the lowest part. Hiding the footer must give it back to the page.
    for (P corner : {P::BorderBottomLeftRadius, P::BorderBottomRightRadius}) {
        EXPECT_EQ(radius(page, corner), 0.0f);
        EXPECT_EQ(radius(page->get_footer(), corner), 16.0f);
    }
    page->hide_footer();
    EXPECT_EQ(radius(page, P::BorderBottomRightRadius), 16.0f);
    EXPECT_EQ(page->get_footer()->get_display(), 0u);
    // The header's line is at its bottom, the footer's at its top.
    EXPECT_EQ(*page->get_header()->get_base()->local_property(P::BorderBottomWidth), vantordoc::Property::dp(1.1f));
    EXPECT_EQ(page->get_header()->get_base()->local_property(P::BorderTopWidth), nullptr);
    EXPECT_EQ(*page->get_footer()->get_base()->local_property(P::BorderTopWidth), vantordoc::Property::dp(1.1f));
}

// The options page -------------------------------------------------------------------------------

class OptionsPage : public Options {
protected:
    // The page takes a mutable Config because, unlike the fixture's single rows, it stores changes
    // itself. Layout and one round of updates are done here so that tests can point and click
    // straight away.
    ConfigPageOptionsMenu* page_of(Config& shown, int allow_markup = 1) {
        auto* page = context.create_element<ConfigPageOptionsMenu>(root(), &shown, allow_markup);
        lay_out(context);
        context.process_updates();
        return page;
    }
    // Processes updates first, so the text read is the one that follows the latest pointer move or
    // Config notice.
    std::string description(const ConfigPageOptionsMenu* page) {
        context.process_updates();
        return testing::shown_text(page->get_description());
    }
    // The cast is unchecked: the index counts options in the order they were added, and the option
    // there must be a bool.
    static ConfigOptionBool* bool_row(const ConfigPageOptionsMenu* page, std::size_t index) {
        return static_cast<ConfigOptionBool*>(page->get_option_elements()[index]);
    }
};

// The first click makes true pending over the stored false, and the button stores it. The second
// click makes false pending, and the key stores that, so both ways of applying are seen to change
// the value.
TEST_F(OptionsPage, apply_starts_disabled_and_follows_the_pending_changes_by_button_and_by_the_apply_key) {
    Config graphics{"Graphics", "graphics", true};
    graphics.add_bool_option("hpfb", "High precision", "", false);
    auto* page = page_of(graphics);
    Button* apply = page->get_apply_button();
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->is_enabled());
    EXPECT_EQ(page->get_footer()->get_display(), 5u);

    Toggle* toggle = bool_row(page, 0)->get_toggle();
    click(toggle);
    EXPECT_TRUE(graphics.has_pending_changes());
    EXPECT_TRUE(apply->is_enabled());
    lay_out(context);
    click(apply);
    EXPECT_FALSE(graphics.has_pending_changes());
    EXPECT_EQ(graphics.get_option_value("hpfb"), ConfigValue{true});
    EXPECT_FALSE(apply->is_enabled());
    // Applying also saves the Config, under its id, in the app folder that the fixture set.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "graphics.json"));

    click(toggle);
    EXPECT_TRUE(apply->is_enabled());
    ASSERT_TRUE(toggle->focus());
    input.key_down(KeyIdentifier::F);  // the Apply action, from inside the page
    EXPECT_EQ(graphics.get_option_value("hpfb"), ConfigValue{false});
    context.process_updates();
    EXPECT_FALSE(apply->is_enabled());
}

TEST_F(OptionsPage, without_confirmation_changes_take_effect_at_once_and_there_is_no_apply) {
    config.add_bool_option("rumble", "Rumble", "", false);
    auto* page = page_of(config);
    EXPECT_EQ(page->get_apply_button(), nullptr);
    EXPECT_EQ(page->get_footer()->get_display(), 0u);
    click(bool_row(page, 0)->get_toggle());
    EXPECT_EQ(config.get_option_value("rumble"), ConfigValue{true});
    // Sends the action straight to the page: with no Apply button and nothing pending it must do
    // no harm.
    page->handle_event(Event::menu_action(MenuAction::Apply));
    EXPECT_FALSE(config.has_pending_changes());
}

TEST_F(OptionsPage, the_row_under_the_pointer_is_described_until_the_pointer_leaves_the_page) {
    config.add_bool_option("a", "A", "About <b>A</b>", false);
    config.add_bool_option("b", "B", "About B", false);
    // With 1 the description's tags are treated as markup and vanish from the text; with 0 they
    // are shown literally.
    for (const int markup : {1, 0}) {
        auto* page = page_of(config, markup);
        point_at(page->get_option_elements()[0]);
        EXPECT_EQ(page->get_described_option(), "a");
        EXPECT_EQ(description(page), markup == 1 ? "About A" : "About <b>A</b>") << markup;
        point_at(page->get_option_elements()[1]);
        EXPECT_EQ(description(page), "About B");
        input.mouse_leave();
        EXPECT_EQ(description(page), "");
        // Removes the first page so that the second one is laid out and pointed at alone.
        root()->clear_children();
    }
}

// The pointer stays on "a" throughout, so a notice for "b" must leave the shown text at "New A".
TEST_F(OptionsPage, a_new_description_is_redrawn_only_for_the_described_option) {
    config.add_bool_option("a", "A", "Old A", false);
    config.add_bool_option("b", "B", "Old B", false);
    auto* page = page_of(config);
    point_at(page->get_option_elements()[0]);
    config.set_option_description("a", "New A");
    EXPECT_EQ(description(page), "New A");
    config.set_option_description("b", "New B");
    EXPECT_EQ(description(page), "New A");
}

TEST_F(OptionsPage, the_configs_notices_reach_their_rows_and_one_without_a_row_is_reported) {
    config.add_bool_option("a", "A", "", false);
    config.add_enum_option("quality", "Quality", "", quality_choices(), 0);
    config.add_bool_option("b", "B", "", false);
    // "b" is disabled while "a" is true. Since "a" starts false, the click below is what triggers
    // the rule.
    config.add_disabled_from_rule("b", "a", {ConfigValue{true}});
    auto* page = page_of(config);
    click(bool_row(page, 0)->get_toggle());  // disables "b" through the rule
    config.set_option_detail_text("quality", "Detail");
    config.set_enum_value_disabled("quality", 1, true);
    config.set_option_hidden("quality", true);
    // Added after the page was built, so "x" is in the schema but has no row, and its notice can
    // only be reported.
    config.add_bool_option("x", "X", "", false);
    config.set_option_description("x", "No row");

    CaptureStdout();
    context.process_updates();
    EXPECT_EQ(GetCapturedStdout(), "Failed to update conf option: 'x'\n");
    // The notice that failed is taken from the queue too; otherwise it would be reported again on
    // each update.
    EXPECT_TRUE(config.take_ui_updates().empty());
    EXPECT_FALSE(bool_row(page, 2)->get_toggle()->is_enabled());
    const auto* quality = static_cast<const ConfigOptionEnum*>(page->get_option_elements()[1]);
    EXPECT_EQ(testing::shown_text(quality->get_note_label()), "Detail");
    EXPECT_EQ(enabled_choices(quality), (std::vector<bool>{false, false, false}));  // hidden: the row is disabled
    EXPECT_EQ(quality->get_display(), 0u);

    // Notices for an empty schema have no row either; an index past the schema names none.
    Config empty{"Empty", "empty", false};
    page_of(empty);
    // The schema has no options, so index 3 has no id to look up and the message carries an empty
    // one instead of reading past the end.
    empty.queue_ui_update(3, vantor::config::OptionUpdateKind::Value);
    CaptureStdout();
    context.process_updates();
    EXPECT_EQ(GetCapturedStdout(), "Failed to update conf option: ''\n");
}

}  // namespace
}  // namespace vantorui
