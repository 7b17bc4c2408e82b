// The passive widgets, the pulse colour, clickables and the queue of events for mod callbacks.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/events.h"
#include "vantorui/basic_elements.h"
#include "vantorui/clickable.h"
#include "vantorui/ui_callback.h"

namespace vantorui {
namespace {

using P = vantordoc::PropertyId;

// `get_pulse_color` takes only the period, so its phase comes from the time that the test clock
// sets. The first check runs before any `set_ms` and expects the light end.
TEST(PulseColor, runs_from_secondary_light_to_secondary_and_back_in_one_period) {
    testing::TestClock clock;
    const Color light{0xFF, 0xD7, 0x94, 0xFF};
    EXPECT_EQ(get_pulse_color(750), light);
    clock.set_ms(375);
    // Half of the 750 ms period is the turning point: 375 / 750 = 0.5 of the way round gives the
    // far colour, and the second half leads back.
    EXPECT_EQ(get_pulse_color(750), (Color{0xF7, 0x9E, 0x08, 0xFF}));
    clock.set_ms(750);
    EXPECT_EQ(get_pulse_color(750), light);
    clock.set_ms(750 * 1000);  // every period alike
    EXPECT_EQ(get_pulse_color(750), light);
}

TEST(PulseColor, lerp_truncates_each_byte) {
    // The midpoint of 0 and 255 is 127.5, in either direction, and must come out as 127; rounding
    // to nearest would give 128. The second byte, 10 to 20, lands on exactly 15.
    EXPECT_EQ(lerp_color({0, 10, 255, 0}, {255, 20, 0, 255}, 0.5f), (Color{127, 15, 127, 127}));
    EXPECT_EQ(lerp_color({0, 10, 255, 0}, {255, 20, 0, 255}, 1.0f), (Color{255, 20, 0, 255}));
}

class Widgets : public testing::UiTest {
protected:
    void SetUp() override { context = open_new_context(); }
    void TearDown() override {
        // Consumers set by the tests capture locals of the test body by reference, and those are
        // gone by now, so the consumer is removed before the context closes.
        set_ui_callback_consumer({});
        close_current_context();
    }
    Element* root() { return context.get_root_element(); }
    // Null when the element itself does not carry the property. Tests that dereference the result
    // directly depend on it being set; the others compare it with null first.
    static const vantordoc::Property* local(const Element* element, P id) {
        return element->get_base()->local_property(id);
    }

    ContextId context;
};

TEST_F(Widgets, labels_take_the_typography_of_their_style_and_none_outside_the_four) {
    struct Case {
        LabelStyle style;
        float font_size;  // 0: none set
    };
    // The cast value 4 lies just past the four named styles and stands for input outside the enum:
    // the label is still created, but gets no font size.
    for (const Case c : {Case{LabelStyle::Small, 18}, Case{LabelStyle::Normal, 20}, Case{LabelStyle::Large, 28},
                         Case{LabelStyle::Header, 36}, Case{static_cast<LabelStyle>(4), 0}}) {
        const auto* label = context.create_element<Label>(root(), "Lap", c.style);
        const vantordoc::Property* size = local(label, P::FontSize);
        if (c.font_size == 0) {
            EXPECT_EQ(size, nullptr);
        } else {
            // An assertion rather than an expectation, since the next line dereferences the
            // pointer.
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(*size, vantordoc::Property::dp(c.font_size));
        }
    }
    context.process_updates();
    const auto* label = static_cast<Label*>(root()->get_children()[0]);
    // The label keeps its text in a text node, the first child of its document element, not on the
    // element itself.
    EXPECT_EQ(static_cast<const vantordoc::TextElement*>(label->get_base()->child(0))->text(), "Lap");
}

TEST_F(Widgets, the_passive_widgets_have_their_tags_and_type_names) {
    const Element* made[] = {
        context.create_element<Label>(root(), LabelStyle::Normal),
        context.create_element<Svg>(root(), "icons/Caret.svg"),
        context.create_element<Image>(root(), "?/mod_api/3"),
        context.create_element<Container>(root(), 1u, 3u),
        context.create_element<ScrollContainer>(root(), ScrollDirection::Vertical),
    };
    // Matched to `made` by index, so both lists must keep the same order and length.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"div", "Label"}, {"svg", "Svg"}, {"img", "ImageView"}, {"div", "Container"}, {"div", "ScrollContainer"}};
    for (std::size_t i = 0; i < std::size(made); ++i) {
        EXPECT_EQ(made[i]->get_base()->tag(), expected[i].first);
        EXPECT_EQ(made[i]->get_type_name(), expected[i].second);
    }
    EXPECT_EQ(*made[2]->get_base()->attribute("src"), "?/mod_api/3");
    // The container was created with the plain numbers 1 and 3, which must arrive as Column and
    // SpaceBetween. The argument of each `keyword_as` differs from the value expected, so a result
    // that merely echoes it fails.
    EXPECT_EQ(local(made[3], P::FlexDirection)->keyword_as(vantordoc::FlexDirection::Row),
              vantordoc::FlexDirection::Column);
    EXPECT_EQ(local(made[3], P::JustifyContent)->keyword_as(vantordoc::JustifyContent::FlexStart),
              vantordoc::JustifyContent::SpaceBetween);
}

TEST_F(Widgets, a_scroll_container_fills_its_parent_and_scrolls_only_in_its_direction) {
    Element* frame = context.create_element<Element>(root());
    frame->set_height(300.0f, Unit::Dp);
    auto* vertical = context.create_element<ScrollContainer>(frame, ScrollDirection::Vertical);
    auto* horizontal = context.create_element<ScrollContainer>(root(), ScrollDirection::Horizontal);
    // A direction outside the enum must leave both axes without overflow and maximum size, while
    // the basis and width of 100 percent stay.
    auto* neither = context.create_element<ScrollContainer>(root(), static_cast<ScrollDirection>(2));
    Element* tall = context.create_element<Element>(vertical);
    tall->set_height(1000.0f, Unit::Dp);
    lay_out(context);
    EXPECT_FLOAT_EQ(vertical->get_base()->layout_box().height, 300.0f);
    // The 1000 dp child in a 300 dp viewport leaves 1000 - 300 = 700 to scroll. This also depends
    // on the container being held to its parent's height instead of growing with its content.
    EXPECT_FLOAT_EQ(vertical->get_base()->max_scroll_top(), 700.0f);
    EXPECT_EQ(local(vertical, P::OverflowY)->keyword_as(vantordoc::Overflow::Visible), vantordoc::Overflow::Auto);
    EXPECT_EQ(local(vertical, P::OverflowX), nullptr);
    EXPECT_EQ(local(horizontal, P::OverflowX)->keyword_as(vantordoc::Overflow::Visible), vantordoc::Overflow::Auto);
    EXPECT_EQ(local(horizontal, P::MaxHeight), nullptr);
    for (P id : {P::OverflowX, P::OverflowY, P::MaxWidth, P::MaxHeight}) {
        EXPECT_EQ(local(neither, id), nullptr);
    }
    EXPECT_EQ(*local(neither, P::FlexBasis), vantordoc::Property::percent(100.0f));
    EXPECT_EQ(*local(neither, P::Width), vantordoc::Property::percent(100.0f));
}

// Clickables ---------------------------------------------------------------------------------------

struct Presses {
    std::vector<std::pair<float, float>> pressed;
    std::vector<DragPhase> dragged;
};

// Builds a 100 by 40 dp clickable that records what its callbacks receive. The callbacks keep a
// reference to `presses`, so it must outlive all input sent to the element. The drag callback is
// added even when the element is not draggable.
Clickable* clickable(ContextId context, Element* parent, Presses& presses, bool draggable = false) {
    auto* element = context.create_element<Clickable>(parent, draggable);
    element->set_width(100.0f, Unit::Dp);
    element->set_height(40.0f, Unit::Dp);
    element->add_pressed_callback([&presses](float x, float y) { presses.pressed.emplace_back(x, y); });
    element->add_dragged_callback([&presses](float, float, DragPhase phase) { presses.dragged.push_back(phase); });
    return element;
}

TEST_F(Widgets, a_clickable_runs_its_press_callbacks_on_a_left_press_only) {
    Presses presses;
    Clickable* element = clickable(context, root(), presses);
    lay_out(context);
    point_at(element);
    EXPECT_TRUE(element->is_style_enabled("hover"));
    // Button 1 goes down and up over the hovered element first, which shows that the button number
    // decides, not the pointer's position.
    input.mouse_down(1);
    input.mouse_up(1);
    EXPECT_TRUE(presses.pressed.empty());
    input.mouse_down(0);
    ASSERT_EQ(presses.pressed.size(), 1u);  // on the way down, before the click
    // The middle of the 100 by 40 element, where `point_at` left the pointer.
    EXPECT_EQ(presses.pressed[0], (std::pair{50.0f, 20.0f}));
    input.mouse_up(0);
    EXPECT_EQ(presses.pressed.size(), 1u);
    EXPECT_EQ(*local(element, P::Cursor), vantordoc::Property::string("pointer"));
}

TEST_F(Widgets, a_disabled_clickable_ignores_the_pointer_and_shows_no_hover) {
    Presses presses;
    Clickable* element = clickable(context, root(), presses, true);
    lay_out(context);
    element->set_enabled(false);
    EXPECT_TRUE(element->is_style_enabled("disabled"));
    EXPECT_EQ(*local(element, P::Cursor), vantordoc::Property::string(""));
    EXPECT_EQ(local(element, P::Focus)->keyword_as(vantordoc::Focus::Auto), vantordoc::Focus::None);
    // Both ways in are tried while disabled: a whole click, then a press that moves away before
    // its release.
    click(element);
    input.mouse_down(0);
    input.mouse_move(90.0f, 30.0f);  // past the drag threshold
    input.mouse_up(0);
    EXPECT_FALSE(element->is_style_enabled("hover"));
    EXPECT_TRUE(presses.pressed.empty());
    EXPECT_TRUE(presses.dragged.empty());

    element->set_enabled(true);
    EXPECT_FALSE(element->is_style_enabled("disabled"));
    EXPECT_EQ(*local(element, P::Cursor), vantordoc::Property::string("pointer"));
    EXPECT_EQ(local(element, P::Focus)->keyword_as(vantordoc::Focus::None), vantordoc::Focus::Auto);
    // The disabled part left the pointer at (90, 30). Going back to (50, 20) gives the drag below
    // its full travel of 40 across and 10 down.
    input.mouse_move(50.0f, 20.0f);
    input.mouse_down(0);
    input.mouse_move(90.0f, 30.0f);
    input.mouse_up(0);
    EXPECT_EQ(presses.pressed.size(), 1u);
    // The single move past the threshold yields both Start and Move; the release yields End. The
    // press callback ran once as well, so a drag does not replace the press.
    EXPECT_EQ(presses.dragged, (std::vector{DragPhase::Start, DragPhase::Move, DragPhase::End}));
}

// The callback queue -------------------------------------------------------------------------------

TEST_F(Widgets, with_a_consumer_each_mod_registration_queues_its_own_entry_in_order) {
    Presses presses;
    Clickable* element = clickable(context, root(), presses);
    // No mod callback is registered here, so clicking this one queues nothing of its own; it only
    // makes the pointer leave `element`.
    Clickable* bare = clickable(context, root(), presses);
    bare->set_top(100.0f, Unit::Dp);
    lay_out(context);
    element->register_callback(context, 0x80400000u, 1);
    element->register_callback(context, 0x80400100u, 2);
    std::vector<QueuedCallback> taken;
    set_ui_callback_consumer([&](QueuedCallback entry) { taken.push_back(std::move(entry)); });
    click(element);
    click(bare);
    // Handling input only queues. Even with a consumer set, nothing reaches it until
    // `run_ui_callbacks` is called.
    EXPECT_TRUE(taken.empty());
    run_ui_callbacks();
    // Hover, the press, the release, the click, and the pointer leaving for the other clickable;
    // each once per registration, in registration order.
    const EventType expected[] = {EventType::Hover, EventType::MouseButton, EventType::MouseButton, EventType::Click,
                                  EventType::Hover};
    // Five events for two registrations make ten entries. Event i sits at 2 * i for the first
    // registration and 2 * i + 1 for the second, and the assertion guards that indexing.
    ASSERT_EQ(taken.size(), 2 * std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const QueuedCallback& first = taken[2 * i];
        const QueuedCallback& second = taken[2 * i + 1];
        EXPECT_EQ(first.event.type, expected[i]);
        EXPECT_EQ(second.event.type, expected[i]);
        EXPECT_EQ(first.event.variant.index(), second.event.variant.index());
        EXPECT_EQ(first.callback.userdata, 1u);
        EXPECT_EQ(second.callback.callback, 0x80400100u);
        EXPECT_EQ(first.resource, element->get_resource_id());
        EXPECT_EQ(first.callback.context, context);
    }
    EXPECT_FALSE(std::get<EventHover>(taken.back().event.variant).active);
    // The first run emptied the queue, so a second one finds nothing to hand over.
    EXPECT_EQ(run_ui_callbacks(), 0u);
}

TEST_F(Widgets, without_a_consumer_entries_wait_for_the_next_one_and_a_full_queue_says_what_it_drops) {
    Presses presses;
    Clickable* element = clickable(context, root(), presses);
    lay_out(context);
    element->register_callback(context, 0x80400000u, 1);
    click(element);
    EXPECT_EQ(run_ui_callbacks(), 0u) << "no consumer takes anything";
    std::vector<QueuedCallback> taken;
    set_ui_callback_consumer([&](QueuedCallback entry) { taken.push_back(std::move(entry)); });
    // Sent straight to the element, without input. With one registration, it adds exactly one
    // entry behind the four that the click left waiting.
    element->handle_event(Event::update());
    // Removing and replacing the consumer must not discard what is queued: 4 entries from the
    // click and 1 update make the 5 expected below.
    set_ui_callback_consumer({});
    set_ui_callback_consumer([&](QueuedCallback entry) { taken.push_back(std::move(entry)); });
    EXPECT_EQ(run_ui_callbacks(), 5u) << "hover, press, release, click, then the update";
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken.front().event.type, EventType::Hover);
    EXPECT_EQ(taken.back().event.type, EventType::Update);

    set_ui_callback_consumer({});
    ::testing::internal::CaptureStderr();
    // The run above emptied the queue, so the count starts from zero: 65538 updates fill the 65536
    // places and two are refused. The exact comparison of the log shows that two drops produce one
    // message.
    for (std::size_t n = 0; n < max_waiting_callbacks + 2; ++n) {
        element->handle_event(Event::update());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[vantorui] 65536 mod UI callbacks are waiting for the UI; further ones are dropped until it runs "
                   "them\n");
    std::size_t kept = 0;
    set_ui_callback_consumer([&](QueuedCallback) { ++kept; });
    EXPECT_EQ(run_ui_callbacks(), max_waiting_callbacks);
}

// Runs without the fixture, so it sets and clears the consumer itself. The exact total also
// requires that earlier tests leave the queue empty.
TEST(UiCallbackQueue, keeps_each_threads_order_and_loses_nothing_between_threads) {
    std::vector<QueuedCallback> taken;
    set_ui_callback_consumer([&](QueuedCallback entry) { taken.push_back(std::move(entry)); });
    constexpr std::uint32_t per_thread = 3000;  // past the room made up front
    std::vector<std::thread> threads;
    for (std::uint32_t thread = 0; thread < 3; ++thread) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run.
        threads.emplace_back([thread] {
            for (std::uint32_t n = 0; n < per_thread; ++n) {
                // Each entry carries its origin: the thread number as the callback, the running
                // number as userdata and again as text, so a payload paired with the wrong entry
                // is noticed.
                queue_ui_callback(ResourceId{thread}, Event::text(std::to_string(n)), UICallback{no_context, thread, n});
            }
        });
    }
    // All threads are joined before the queue is run, so the one run below must deliver all 3 *
    // 3000 = 9000 entries.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(run_ui_callbacks(), 3 * per_thread);
    set_ui_callback_consumer({});
    // The next number expected from each thread. Entries of different threads may interleave
    // freely, but within one thread a gap, repeat or swap fails: after 0 and 1, a 3 arrives where
    // 2 is expected.
    std::uint32_t next[3] = {0, 0, 0};
    for (const QueuedCallback& entry : taken) {
        const std::uint32_t thread = entry.callback.callback;
        ASSERT_EQ(entry.callback.userdata, next[thread]);
        EXPECT_EQ(std::get<EventText>(entry.event.variant).text, std::to_string(next[thread]));
        ++next[thread];
    }
}

}  // namespace
}  // namespace vantorui
