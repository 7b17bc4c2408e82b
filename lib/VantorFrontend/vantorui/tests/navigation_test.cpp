// Directional navigation through the document's containers, over laid-out boxes at 1920 x 1080,
// and the focus searches it builds on.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/events.h"

namespace vantorui {
namespace {

using testing::add_button;
using vantordoc::KeyIdentifier;

// Fixture that gives a test its own context. Tests build a tree of navigation containers, lay it
// out, send a key event to the focused element and check where focus went. Navigation compares
// boxes, so layout has to come before the key press.
class Navigation : public testing::UiTest {
protected:
    void SetUp() override { context = open_new_context(); }
    void TearDown() override { close_current_context(); }

    Document* root() { return context.get_root_element(); }

    // The navigation type does not arrange the children on screen, so a row also needs its display
    // and flex direction set for the boxes to match the direction being tested. A null parent
    // gives a detached container.
    Element* container(Element* parent, NavContainerType type, bool row = false) {
        Element* element = context.create_element<Element>(parent);
        element->set_as_nav_container(type);
        if (row) {
            element->set_display(5);
            element->set_flex_direction(0);
        }
        return element;
    }

    std::vector<Element*> buttons(Element* parent, int count) {
        std::vector<Element*> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(add_button(context, parent));
        }
        return made;
    }

    // Lays out, focuses `from` and presses the key there, as the engine's input does. True when
    // the document handled it.
    bool press_from(Element* from, KeyIdentifier key) {
        // Layout comes first because the move is chosen from the boxes, and focus comes second
        // because press() sends the key to whichever element holds it.
        lay_out(context);
        EXPECT_TRUE(from->focus());
        return press(key);
    }

    // Dispatches a key-down event at the focused element, so something must hold focus or the
    // dereference fails. A handler signals that it took the key by stopping propagation, which is
    // what the result reports.
    bool press(KeyIdentifier key) {
        vantordoc::Event event;
        event.type = std::string{vantordoc::event_type::kKeyDown};
        event.key = key;
        vantordoc::dispatch_event(*input.focused_element(), event);
        return event.propagation_stopped;
    }

    // Returns the underlying document element, which is why expectations compare it with
    // get_base().
    vantordoc::Element* focused() const { return input.focused_element(); }

    ContextId context;
};

TEST_F(Navigation, a_wrapping_list_wraps_and_a_plain_one_swallows_the_move_at_its_end) {
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap);
        Element* list = container(root(), NavContainerType::Vertical);
        list->set_nav_wrapping(wrap);
        const std::vector<Element*> items = buttons(list, 3);
        // Down on the last item counts as handled in both cases. With wrapping, focus goes from
        // item 2 to item 0; without it, focus stays on item 2 and the key does not pass on to an
        // outer container.
        EXPECT_TRUE(press_from(items[2], KeyIdentifier::Down));
        EXPECT_EQ(focused(), (wrap ? items[0] : items[2])->get_base());
        // Removes this pass's list so the next one starts with an empty document.
        root()->clear_children();
    }
}

TEST_F(Navigation, a_list_moves_to_its_neighbour_and_records_the_new_focus_at_the_next_pass) {
    const std::vector<Element*> items = buttons(container(root(), NavContainerType::Vertical), 3);
    EXPECT_TRUE(press_from(items[1], KeyIdentifier::Up));
    EXPECT_EQ(focused(), items[0]->get_base());
    // The context's record of the focus is brought up to date while updates are processed, not at
    // the moment of the move, so reading it before this call could give the older element.
    context.process_updates();
    EXPECT_EQ(context.get_recorded_focus_element(), items[0]);
}

TEST_F(Navigation, across_grid_columns_the_position_is_kept_or_the_last_target_taken) {
    Element* grid = container(root(), NavContainerType::HorizontalGrid, true);
    const std::vector<Element*> first = buttons(container(grid, NavContainerType::VerticalGrid), 4);
    const std::vector<Element*> second = buttons(container(grid, NavContainerType::VerticalGrid), 2);
    // Position 2 does not exist in a column of two, so the move takes that column's last button,
    // index 1. Going back from position 0 finds position 0 in the first column, so the index is
    // kept.
    EXPECT_TRUE(press_from(first[2], KeyIdentifier::Right));
    EXPECT_EQ(focused(), second[1]->get_base());
    EXPECT_TRUE(press_from(second[0], KeyIdentifier::Left));
    EXPECT_EQ(focused(), first[0]->get_base());
}

TEST_F(Navigation, in_a_free_container_equal_distances_go_to_the_smaller_cross_distance) {
    Element* free = container(root(), NavContainerType::Free);
    free->set_position(1);
    free->set_height(1000, Unit::Dp);
    const auto place = [&](float left, float top) {
        Element* button = add_button(context, free, 100, 100);
        button->set_position(0);
        button->set_left(left, Unit::Dp);
        button->set_top(top, Unit::Dp);
        return button;
    };
    // From the origin, the candidates lie 300, 300 and 700 to the right. The two at 300 tie, and
    // their cross offsets of 400 and 150 decide for the second. The button at 700 loses despite
    // being exactly level, so distance along the move is compared before distance across it.
    Element* origin = place(0, 0);
    place(300, 400);  // as far along, further across, and earlier in the list
    Element* nearer_across = place(300, 150);
    place(700, 0);  // further along
    EXPECT_TRUE(press_from(origin, KeyIdentifier::Right));
    EXPECT_EQ(focused(), nearer_across->get_base());
}

TEST_F(Navigation, entering_a_container_takes_its_end_along_its_axis_and_else_the_primary_or_nearest) {
    Element* above = add_button(context, root());
    // The margin pushes this button to the right, so the nearest item in the row below is the last
    // one. Without it, taking the nearest and taking the first could give the same answer.
    above->set_margin_left(400, Unit::Dp);
    Element* row = container(root(), NavContainerType::Horizontal, true);
    row->set_margin_top(150, Unit::Dp);
    const std::vector<Element*> items = buttons(row, 3);
    // Down crosses a horizontal row rather than running along it, so the row has no first or last
    // end to offer and the nearest item is used.
    EXPECT_TRUE(press_from(above, KeyIdentifier::Down));
    EXPECT_EQ(focused(), items[2]->get_base()) << "the nearest by edge distance";

    // A primary target is preferred to the nearest one: the same move now lands on item 0 instead
    // of item 2.
    items[0]->set_as_primary_focus(true);
    EXPECT_TRUE(press_from(above, KeyIdentifier::Down));
    EXPECT_EQ(focused(), items[0]->get_base());

    // Up from the row: the row has no vertical axis, so the document's column takes the move.
    EXPECT_TRUE(press(KeyIdentifier::Up));
    EXPECT_EQ(focused(), above->get_base());
}

TEST_F(Navigation, a_vertical_list_is_entered_at_its_first_going_down_and_its_last_going_up) {
    Element* top = add_button(context, root());
    const std::vector<Element*> items = buttons(container(root(), NavContainerType::Vertical), 3);
    Element* bottom = add_button(context, root());
    EXPECT_TRUE(press_from(top, KeyIdentifier::Down));
    EXPECT_EQ(focused(), items[0]->get_base());
    // Coming from below, the list's near end is its last item, so Up lands on item 2 where Down
    // from above landed on item 0.
    EXPECT_TRUE(press_from(bottom, KeyIdentifier::Up));
    EXPECT_EQ(focused(), items[2]->get_base());
}

TEST_F(Navigation, keys_other_than_arrows_and_moves_with_nothing_focused_pass_on) {
    Element* button = add_button(context, root());
    EXPECT_FALSE(press_from(button, static_cast<KeyIdentifier>(94)));
    input.blur();
    // With nothing focused, press() has no element to dispatch to, so the event is built by hand
    // and given to the root. The phase is set here because no dispatch does it.
    vantordoc::Event down;
    down.type = std::string{vantordoc::event_type::kKeyDown};
    down.key = KeyIdentifier::Down;
    down.phase = vantordoc::EventPhase::Bubble;
    EXPECT_FALSE(root()->handle_raw_event(down));
}

TEST_F(Navigation, collection_drops_empty_containers_and_always_keeps_the_focused_element) {
    Element* empty = container(root(), NavContainerType::Vertical);
    // A container whose buttons are all disabled has nothing to offer, so it must be missing from
    // the collected list.
    for (Element* button : buttons(empty, 2)) {
        button->set_enabled(false);
    }
    Element* deep = container(root(), NavContainerType::Vertical);
    // A plain element between a container and its button. Collection looks through it, so the
    // button ends up in the list of the container above.
    Element* wrapper = context.create_element<Element>(deep);
    Element* inner = add_button(context, wrapper);
    Element* hidden = add_button(context, root());
    hidden->set_visibility(1);
    Element* focused_disabled = add_button(context, root());
    focused_disabled->set_enabled(false);
    lay_out(context);

    // Collected into a container of its own, empty as the document empties its list first.
    Element* targets = container(nullptr, NavContainerType::Vertical);
    // The second argument names the focused element, which is kept although it is disabled, since
    // a move needs its starting point in the list. The hidden button has no such exception. Nested
    // containers get their own lists filled in the same call.
    root()->collect_nav_children(targets, focused_disabled);
    EXPECT_EQ(targets->get_nav_children(), (std::vector<Element*>{deep, focused_disabled}));
    EXPECT_EQ(deep->get_nav_children(), (std::vector<Element*>{inner}));
}

TEST_F(Navigation, a_focus_that_left_the_lists_goes_to_the_nearest_listed_container_above_else_the_first_target) {
    const std::vector<Element*> first = buttons(root(), 1);
    Element* list = container(root(), NavContainerType::Vertical);
    const std::vector<Element*> items = buttons(list, 2);
    // The primary target is the second item, so landing on it cannot be confused with simply
    // taking the list's first.
    items[1]->set_as_primary_focus(true);
    Element* wrapper = context.create_element<Element>(list);
    Element* in_list = context.create_element<Element>(wrapper, 0u, "div", false);
    in_list->set_height(20, Unit::Dp);
    Element* disabled_button = add_button(context, root());
    Element* label = context.create_element<Element>(disabled_button, 0u, "div", false);
    label->set_height(20, Unit::Dp);

    struct Case {
        const char* what;
        Element* focused;
        std::function<void()> leave;
        Element* expected;
    };
    // In the first case the list above the hidden wrapper still has targets, so its primary one
    // takes focus. In the second no nested container encloses the label, so the search ends at the
    // document and its first target.
    const Case cases[] = {
        {"its wrapper hidden: the list's primary target", in_list, [&] { wrapper->set_visibility(1); }, items[1]},
        {"its button disabled: the document's first target", label, [&] { disabled_button->set_enabled(false); },
         first[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two unrelated directions must give the same result, because a focus outside the lists is
        // recovered rather than moved along an axis.
        for (const KeyIdentifier key : {KeyIdentifier::Up, KeyIdentifier::Right}) {
            lay_out(context);
            ASSERT_TRUE(input.focus(c.focused->get_base()));
            // The element has to hold focus before its surroundings are hidden or disabled, as the
            // test is about focus that was valid and then dropped out of the lists.
            c.leave();
            EXPECT_TRUE(press(key));
            EXPECT_EQ(focused(), c.expected->get_base());
            // Both changes are undone whichever case ran, so the next key or case starts from the
            // same tree.
            wrapper->set_visibility(0);
            disabled_button->set_enabled(true);
        }
    }
}

TEST_F(Navigation, focusability_is_tab_stop_focusable_or_not_at_all) {
    Element* tab_stop = add_button(context, root());
    Element* focusable = context.create_element<Element>(root());
    // Without a tab index the element can still take focus but is left out of tab order, which is
    // the middle of the three results.
    focusable->set_tab_index_none();
    Element* disabled = add_button(context, root());
    disabled->set_enabled(false);
    Element* hidden = add_button(context, root());
    hidden->set_display(0);
    Element* no_focus = add_button(context, root());
    no_focus->set_focusable(false);
    lay_out(context);
    EXPECT_EQ(tab_stop->get_focusability(), focusable_tab_stop);
    EXPECT_EQ(focusable->get_focusability(), focusable_not_tab_stop);
    EXPECT_EQ(disabled->get_focusability(), not_focusable);
    EXPECT_EQ(hidden->get_focusability(), not_focusable);
    EXPECT_EQ(no_focus->get_focusability(), not_focusable);
}

TEST_F(Navigation, tab_order_searches_wrap_at_the_document_and_start_inside_an_element) {
    Element* group = context.create_element<Element>(root());
    Element* first = add_button(context, group);
    Element* middle = add_button(context, root());
    Element* last = add_button(context, root());
    lay_out(context);
    // The group itself is no tab stop, and searching forward from it enters its children before
    // moving on to its siblings.
    EXPECT_EQ(find_next_focusable(group->get_base(), true), first->get_base());
    EXPECT_EQ(find_next_focusable(first->get_base(), true), middle->get_base());
    // The tab order is first, middle, last, so going forward from last wraps to first and going
    // backward from first wraps to last.
    EXPECT_EQ(find_next_focusable(last->get_base(), true), first->get_base());
    EXPECT_EQ(find_next_focusable(first->get_base(), false), last->get_base());
    // Searching a subtree backward gives its last focusable element, here that of the whole
    // document.
    EXPECT_EQ(find_focusable_in_subtree(context.get_document(), false), last->get_base());
}

}  // namespace
}  // namespace vantorui
