// Tab sets: the active tab, enabling, the walk to the next enabled tab, and the focus pulse.

#include <gtest/gtest.h>

#include <vector>

#include "ui_fixture.h"
#include "vantorui/tabs.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;

// Each test starts with an open context, an empty tab set and an empty `changes`, which records
// every index the set reports, including -1 for no active tab.
class Tabs : public testing::UiTest {
protected:
    void SetUp() override {
        context = open_new_context();
        tabs = context.create_element<TabSet>(context.get_root_element());
        tabs->set_change_callback([this](int index) { changes.push_back(index); });
    }
    // Runs before the fixture's destructor, so the context is closed before it is destroyed.
    void TearDown() override { close_current_context(); }
    void add(int count) {
        for (int i = 0; i < count; ++i) {
            tabs->add_tab("Tab");
        }
    }
    // The index is not checked and must be inside the tabs; a negative one would turn into a huge
    // offset.
    Tab* tab(int index) const { return tabs->get_tabs()[static_cast<std::size_t>(index)]; }
    // The indicator is the tab's second child, so a change to the order of a tab's children has to
    // be followed here. Its background must already be set, as the property is dereferenced
    // unchecked.
    static vantordoc::Colour indicator_colour(const Tab* tab) {
        return tab->get_children()[1]->get_base()->local_property(P::BackgroundColor)->colour_value();
    }
    static vantordoc::Colour theme_colour(theme::Color color) {
        const Color& c = *theme::get_theme_color(color);
        return {c.r, c.g, c.b, c.a};
    }

    ContextId context;
    TabSet* tabs = nullptr;
    std::vector<int> changes;
};

TEST_F(Tabs, the_first_tab_becomes_active_without_a_change_and_later_ones_leave_it) {
    // With no tabs the active index is -1. The first `add_tab` moves it to 0 without calling the
    // callback.
    EXPECT_EQ(tabs->get_active_index(), -1);
    EXPECT_EQ(tabs->add_tab("General"), 0);
    EXPECT_EQ(tabs->add_tab("Graphics"), 1);
    EXPECT_EQ(tabs->get_active_index(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(tab(0)->is_style_enabled("checked"));
    EXPECT_TRUE(tab(0)->is_primary_focus_target());
    EXPECT_FALSE(tab(1)->is_style_enabled("checked"));
    EXPECT_EQ(indicator_colour(tab(0)), theme_colour(theme::Color::BorderSolid));
    EXPECT_EQ(indicator_colour(tab(1)), theme_colour(theme::Color::Transparent));
}

TEST_F(Tabs, set_active_tab_changes_only_to_a_new_index_inside_the_tabs) {
    add(3);
    tabs->set_active_tab(0, true);
    // Index 3 is one past the last of three tabs and is ignored. The call before it names the tab
    // already active, so neither reports, even with reporting asked for.
    tabs->set_active_tab(3, true);
    EXPECT_TRUE(changes.empty());
    tabs->set_active_tab(2, false);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(tab(2)->is_active_tab());
    EXPECT_FALSE(tab(0)->is_style_enabled("checked"));
    // Unlike other indices outside the tabs, -1 is accepted and leaves no tab active. It is the
    // only entry in `changes` because the move to 2 was made with reporting off.
    tabs->set_active_tab(-1, true);
    EXPECT_EQ(changes, (std::vector{-1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(tab(i)->is_active_tab());
    }
}

TEST_F(Tabs, clicking_a_tab_makes_it_active_and_reports_it) {
    add(3);
    // The click aims at the middle of the tab's box, which exists only after layout.
    lay_out(context);
    click(tab(2));
    EXPECT_EQ(tabs->get_active_index(), 2);
    EXPECT_EQ(changes, (std::vector{2}));
}

TEST_F(Tabs, the_next_enabled_tab_wraps_and_skips_disabled_ones) {
    EXPECT_EQ(tabs->get_next_enabled_tab(0, 1), -1);  // no tabs
    add(4);
    tabs->set_active_tab(1, false);
    tabs->set_tab_enabled(2, false);
    struct Case {
        int from, step, expected;
    };
    // Tab 2 is disabled, so stepping forward from 1 lands on 3 and stepping back from 3 lands on
    // 1. Forward from 3 wraps to 0, back from 0 wraps to 3, and -1 stands before the first tab.
    for (const Case c : {Case{1, 1, 3}, Case{3, -1, 1}, Case{3, 1, 0}, Case{0, -1, 3}, Case{-1, 1, 0}}) {
        EXPECT_EQ(tabs->get_next_enabled_tab(c.from, c.step), c.expected) << c.from << " " << c.step;
    }
    for (int i : {0, 1, 3}) {
        tabs->set_tab_enabled(i, false);
    }
    // With every tab disabled the walk must end after one round in either direction and give -1,
    // whatever the start.
    for (int from : {-1, 0, 1, 2, 3}) {
        EXPECT_EQ(tabs->get_next_enabled_tab(from, 1), -1) << from;
        EXPECT_EQ(tabs->get_next_enabled_tab(from, -1), -1) << from;
    }
    tabs->set_tab_enabled(3, true);
    EXPECT_EQ(tabs->get_next_enabled_tab(3, 1), 3);  // the only one: back to itself
}

TEST_F(Tabs, disabling_the_active_tab_moves_on_to_the_next_enabled_one) {
    add(3);
    tabs->set_active_tab(2, false);
    tabs->set_tab_enabled(2, false);
    EXPECT_EQ(tabs->get_active_index(), 0);  // wrapped
    EXPECT_EQ(changes, (std::vector{0}));
    EXPECT_EQ(tab(2)->get_display(), 0u);
    EXPECT_TRUE(tab(2)->is_style_enabled("disabled"));
    EXPECT_FALSE(tab(2)->is_primary_focus_target());
    tabs->set_tab_enabled(1, false);
    // Tab 1 was disabled while 0 was active, so that reported nothing. Disabling 0 leaves no
    // enabled tab, and the set reports -1.
    tabs->set_tab_enabled(0, false);
    EXPECT_EQ(tabs->get_active_index(), -1);
    EXPECT_EQ(changes, (std::vector{0, -1}));
    tabs->set_tab_enabled(7, false);  // ignored
    tabs->set_tab_enabled(1, true);
    EXPECT_EQ(tab(1)->get_display(), 1u);
    EXPECT_TRUE(tab(1)->is_tab_enabled());
}

TEST_F(Tabs, a_focused_tab_pulses_its_text_and_only_an_active_ones_indicator) {
    // The clock is in place before the focus, so the pulse is first read at 0 ms.
    testing::TestClock clock;
    add(2);
    lay_out(context);
    context.process_updates();
    ASSERT_TRUE(tab(0)->focus());
    context.process_updates();
    const auto text_colour = [](const Tab* t) { return t->get_base()->local_property(P::Color)->colour_value(); };
    EXPECT_EQ(text_colour(tab(0)), theme_colour(theme::Color::SecondaryL));
    EXPECT_EQ(indicator_colour(tab(0)), theme_colour(theme::Color::SecondaryL));
    clock.set_ms(375);
    context.process_updates();
    EXPECT_EQ(indicator_colour(tab(0)), theme_colour(theme::Color::Secondary));

    ASSERT_TRUE(tab(1)->focus());
    // The pulse does not restart for the newly focused tab: at 375 ms its text already shows
    // Secondary, whereas tab 0 was first seen at SecondaryL. The focus does not make tab 1 active,
    // so its indicator stays transparent.
    context.process_updates();
    EXPECT_EQ(text_colour(tab(1)), theme_colour(theme::Color::Secondary));
    EXPECT_EQ(indicator_colour(tab(1)), theme_colour(theme::Color::Transparent));
    // The tab that lost the focus shows its resting look again, indicator included.
    EXPECT_EQ(text_colour(tab(0)), theme_colour(theme::Color::White));
    EXPECT_EQ(indicator_colour(tab(0)), theme_colour(theme::Color::BorderSolid));
}

}  // namespace
}  // namespace vantorui
