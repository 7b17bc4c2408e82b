// Switches: the knob's slide on the UI clock, state changes from code and from clicks, the
// disabled look, and the icon switch's icons.

#include "vantorui/toggle.h"

#include <gtest/gtest.h>

#include <vector>

#include "context_data.h"
#include "ui_fixture.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;

// The clock is a member and starts at 0 ms, so slides move only when a test sets the time and
// processes updates. `states` collects what the switches made by `make` report.
class Toggles : public testing::UiTest {
protected:
    void SetUp() override { context = open_new_context(); }
    void TearDown() override { close_current_context(); }

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        // The root element goes in as the parent ahead of the forwarded arguments, so callers pass
        // only the switch's own.
        auto* made = context.create_element<T>(context.get_root_element(), std::forward<Args>(args)...);
        made->add_checked_callback([this](bool checked) { states.push_back(checked); });
        return made;
    }
    // Looks in the current context's record, so a context must be open. An element found there
    // still has an update waiting.
    bool update_queued(const Element* element) const {
        return detail::current_record()->pending_updates.contains(element->get_resource_id().value());
    }
    // The knob is the third child, after the track; its left offset must be set, as it is
    // dereferenced unchecked.
    static float knob_left(const Toggle* toggle) {
        return toggle->get_children()[2]->get_base()->local_property(P::Left)->number_value();
    }
    static vantordoc::Colour colour(theme::Color color, int alpha) {
        const Color& c = *theme::get_theme_color(color);
        return {c.r, c.g, c.b, static_cast<std::uint8_t>(alpha)};
    }

    testing::TestClock clock;
    ContextId context;
    std::vector<bool> states;
};

TEST_F(Toggles, a_click_on_a_large_switch_slides_its_knob_from_8_to_80_dp_at_740_dp_per_second) {
    auto* toggle = make<Toggle>(true);
    lay_out(context);
    context.process_updates();
    EXPECT_FLOAT_EQ(knob_left(toggle), 8.0f);
    click(toggle);
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(toggle->is_style_enabled("checked"));
    struct Step {
        std::int64_t ms;
        float knob;
        bool queued;
    };
    // 72 dp take 97.3 ms.
    for (const Step step :
         {Step{0, 8.0f, true}, Step{50, 45.0f, true}, Step{97, 79.78f, true}, Step{98, 80.0f, false}}) {
        // At 50 ms the knob has gone 740 x 0.05 = 37 dp, from 8 to 45. At 98 ms it would have gone
        // 72.52 dp, so it is held at 80 and the switch stops queueing updates.
        clock.set_ms(step.ms);
        context.process_updates();
        EXPECT_NEAR(knob_left(toggle), step.knob, 0.01f) << step.ms;
        EXPECT_EQ(update_queued(toggle), step.queued) << step.ms;
    }
    EXPECT_EQ(toggle->get_knob_position(), 80.0f);

    // A click during the slide back reverses it from where the knob is.
    click(toggle);
    // The click back came at 98 ms, so 50 ms later the knob is 37 dp left of 80, at 43. The next
    // click turns it round there, and 10 ms add 7.4 dp, giving 50.4.
    clock.set_ms(148);
    context.process_updates();
    EXPECT_NEAR(knob_left(toggle), 43.0f, 0.01f);
    click(toggle);
    clock.set_ms(158);
    context.process_updates();
    EXPECT_NEAR(knob_left(toggle), 50.4f, 0.01f);
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
}

TEST_F(Toggles, setting_the_state_from_code_jumps_and_runs_nothing) {
    auto* toggle = make<Toggle>(false);
    // The switch is already off, so this changes nothing and the knob keeps its resting place at 6
    // dp.
    toggle->set_checked(false);
    EXPECT_EQ(toggle->get_knob_position(), 6.0f);
    toggle->set_checked(true);
    EXPECT_EQ(toggle->get_knob_position(), 34.0f);  // 64 - 24 - 6
    // No update is processed in this test, so the engine element's offset has to be written by
    // `set_checked` itself.
    EXPECT_FLOAT_EQ(knob_left(toggle), 34.0f);
    toggle->set_checked(true);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(toggle->is_style_enabled("checked"));
    EXPECT_TRUE(toggle->get_children()[1]->is_style_enabled("checked"));  // the track follows
}

TEST_F(Toggles, a_disabled_switch_ignores_clicks_takes_no_focus_and_shows_a_half_alpha_knob) {
    auto* toggle = make<Toggle>(false);
    lay_out(context);
    // Disabled only after layout, so the click below does land on the switch's box and is ignored
    // because of its state.
    toggle->set_enabled(false);
    click(toggle);
    EXPECT_FALSE(toggle->is_checked());
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(toggle->get_focusability(), not_focusable);
    const Element* knob = toggle->get_children()[2];
    EXPECT_EQ(knob->get_base()->local_property(P::BackgroundColor)->colour_value(),
              colour(theme::Color::TextDim, 0x80));
    // Disabling blocks clicks but not code: the state still changes, and the knob takes the
    // disabled colour for on, keeping its alpha of 128.
    toggle->set_checked(true);
    EXPECT_EQ(knob->get_base()->local_property(P::BackgroundColor)->colour_value(),
              colour(theme::Color::PrimaryD, 0x80));
    toggle->set_enabled(true);
    EXPECT_EQ(knob->get_base()->local_property(P::BackgroundColor)->colour_value(), colour(theme::Color::Primary, 255));
}

TEST_F(Toggles, an_icon_switch_shows_the_icon_of_its_state_at_full_opacity_and_its_own_unchecked_colours) {
    auto* toggle = make<IconToggle>("icons/Keyboard.svg", "icons/Controller.svg", false);
    // A lambda, so that both opacities are read afresh after each state change. Children 3 and 4
    // are the icons, in constructor order: off gives the first 1.0 and the second 0.5, and on
    // swaps them.
    const auto opacities = [&] {
        return std::pair{toggle->get_children()[3]->get_base()->local_property(P::Opacity)->number_value(),
                         toggle->get_children()[4]->get_base()->local_property(P::Opacity)->number_value()};
    };
    EXPECT_EQ(opacities(), (std::pair{1.0f, 0.5f}));
    EXPECT_EQ(toggle->get_children()[2]->get_base()->local_property(P::BackgroundColor)->colour_value(),
              colour(theme::Color::Secondary, 255));
    toggle->set_checked(true);
    EXPECT_EQ(opacities(), (std::pair{0.5f, 1.0f}));
    EXPECT_EQ(toggle->get_type_name(), "IconToggle");
}

}  // namespace
}  // namespace vantorui
