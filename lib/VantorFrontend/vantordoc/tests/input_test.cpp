/*
 * Drives an input controller with mouse, wheel and key calls and checks the resulting events,
 * focus, hover and scroll offsets. Each test builds a scene from markup, which shows, styles and
 * lays out the document first, because hits are decided by the laid out boxes. A test that changes
 * a property afterwards has to lay out again before it sends input. Recording listeners append to
 * one shared log in order of arrival, so comparing the whole log catches extra, missing and
 * misordered events alike.
 */
#include "vantordoc/input.h"

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

// The coordinates in the tests follow from these sizes. Buttons are blocks 40 pixels high that
// stack from the top, so y 10 falls in the first and y 45 in the second.
constexpr std::string_view kSheet = R"(
body { display: block; width: 100%; height: 100%; }
div, button { display: block; }
button { width: 200px; height: 40px; tab-index: auto; focus: auto; cursor: pointer; }
.overlay { position: absolute; left: 0; top: 0; width: 400px; height: 400px; pointer-events: none; }
.scroller { width: 300px; height: 100px; overflow: auto; }
.tall { height: 1000px; }
.row { display: flex; flex-direction: row; }
.handle { width: 50px; height: 50px; drag: drag; }
)";

struct Scene : StyledDocument {
    explicit Scene(std::string_view markup) : StyledDocument(kSheet) {
        document->set_inner_markup(markup);
        context.show(document);
        relayout();
    }
    // Covers every document of the context, not just the scene's own, and updates styles before
    // the layout that uses them.
    void relayout() {
        for (std::size_t i = 0; i < context.document_count(); ++i) {
            context.document(i)->update_style();
            layout_document(*context.document(i), 1920, 1080);
        }
    }
    Element* by_id(std::string_view id) { return find(*document, id); }
    // Searches depth first and returns the first match, or null. It is static so that a test can
    // search a second document, which by_id() does not reach.
    static Element* find(Element& e, std::string_view id) {
        if (e.id() == id) return &e;
        for (std::size_t i = 0; i < e.child_count_with_non_dom(); ++i) {
            if (Element* found = find(*e.child(i), id)) return found;
        }
        return nullptr;
    }
    // Records "<type>:<element id>" for every event of the given types reaching the element.
    void record(Element* e, std::initializer_list<std::string_view> types) {
        for (std::string_view type : types) {
            e->add_event_listener(std::string(type), [this, e](Event& ev) {
                // The suffix tells a listener on the target from one reached by bubbling: a press
                // on b logs "mousedown:b" there and "mousedown:inner(bubble)" on its parent.
                log.push_back(ev.type + ":" + e->id() + (ev.phase == EventPhase::Bubble ? "(bubble)" : ""));
            });
        }
    }
    // The press and release carry no position and act where the last move left the pointer, so the
    // move has to come first.
    void click_at(float x, float y) {
        input.mouse_move(x, y);
        input.mouse_down(0);
        input.mouse_up(0);
    }

    // The context belongs to the base class, so it exists before the controller is built and
    // outlives it.
    InputController input{context};
    std::vector<std::string> log;
};

TEST(Input, a_click_passes_through_a_pointer_events_none_overlay_to_the_button_below) {
    Scene scene(R"(<button id="b"/><div id="cover" class="overlay"/>)");
    scene.record(scene.by_id("b"), {"click"});
    // The point lies in both the 200 by 40 button and the 400 by 400 overlay placed over it.
    scene.click_at(20, 20);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:b"}));
    EXPECT_EQ(scene.input.focused_element(), scene.by_id("b"));
}

TEST(Input, a_click_where_two_documents_overlap_reaches_the_one_shown_last) {
    Scene scene(R"(<button id="back"/>)");
    Document* front = scene.context.create_document();
    front->set_style_sheet(scene.sheet);
    front->set_inner_markup(R"(<button id="front"/>)");
    scene.context.show(front);
    // The constructor laid out the scene before this second document existed.
    scene.relayout();
    scene.record(scene.by_id("back"), {"click"});
    scene.record(Scene::find(*front, "front"), {"click"});
    scene.click_at(10, 10);
    // Only the order changes; the same point then reaches the other document without a new layout.
    scene.context.pull_to_front(scene.document);
    scene.click_at(10, 10);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:front", "click:back"}));
}

TEST(Input, events_bubble_from_the_target_until_a_listener_stops_them) {
    Scene scene(R"(<div id="outer"><div id="inner"><button id="b"/></div></div>)");
    scene.record(scene.by_id("b"), {"mousedown"});
    scene.record(scene.by_id("inner"), {"mousedown"});
    scene.record(scene.by_id("outer"), {"mousedown"});
    // Added after the recording listener on the same element, so inner still logs the event and
    // only outer goes without it.
    scene.by_id("inner")->add_event_listener("mousedown", [](Event& e) { e.stop_propagation(); });
    scene.input.mouse_move(5, 5);
    scene.input.mouse_down(0);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"mousedown:b", "mousedown:inner(bubble)"}));
}

TEST(Input, a_listener_that_removes_its_own_element_ends_the_dispatch_there) {
    Scene scene(R"(<div id="outer"><button id="b"/></div>)");
    Element* outer = scene.by_id("outer");
    // The element comes from the event, and only the parent, which survives the removal, is
    // captured.
    scene.by_id("b")->add_event_listener("click", [outer](Event& e) { outer->remove_child(e.current); });
    scene.record(outer, {"click"});
    scene.click_at(5, 5);  // the button is destroyed inside its own listener
    EXPECT_EQ(outer->child_count(), 0u);
    // The parent still gets the bubbled click although the target is gone by then.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:outer(bubble)"}));
    // The press had focused the button, so its removal has to clear the focus; the hover moves to
    // an element that is still there.
    EXPECT_EQ(scene.input.focused_element(), nullptr);
    EXPECT_NE(scene.input.hovered_element(), nullptr);
}

TEST(Input, moving_between_elements_sends_mouseout_and_mouseover_to_each_one_that_changes) {
    Scene scene(R"(<div id="a"><button id="a1"/></div><div id="b"><button id="b1"/></div>)");
    for (const char* id : {"a", "a1", "b", "b1"}) {
        Element* e = scene.by_id(id);
        e->add_event_listener("mouseover", [&scene, e](Event& ev) {
            // An event that bubbled up from a child has another target and is dropped, so each
            // entry stands for an element's own change.
            if (ev.target == e) scene.log.push_back("over:" + e->id());
        });
        e->add_event_listener("mouseout", [&scene, e](Event& ev) {
            if (ev.target == e) scene.log.push_back("out:" + e->id());
        });
    }
    scene.input.mouse_move(5, 5);
    // Drops what entering a1 and a logged, leaving only the move from one branch to the other.
    scene.log.clear();
    scene.input.mouse_move(5, 45);
    // Both chains run from the inner element outward, and everything left is told before anything
    // entered.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"out:a1", "out:a", "over:b1", "over:b"}));
    EXPECT_TRUE(scene.by_id("b")->has_pseudo_class(PseudoClass::Hover));
    EXPECT_FALSE(scene.by_id("a1")->has_pseudo_class(PseudoClass::Hover));
    EXPECT_EQ(scene.input.cursor(), "pointer");
}

TEST(Input, a_drag_starts_only_past_the_threshold_and_replaces_the_click) {
    Scene scene(R"(<div id="h" class="handle"/>)");
    scene.record(scene.by_id("h"), {"dragstart", "drag", "dragend", "click"});
    scene.input.mouse_move(10, 10);
    scene.input.mouse_down(0);
    // About 1.4 pixels from the press, still below the threshold.
    scene.input.mouse_move(11, 11);
    EXPECT_TRUE(scene.log.empty());
    // Ten pixels from the press. This single move crosses the threshold and sends both dragstart
    // and the first drag.
    scene.input.mouse_move(20, 10);
    scene.input.mouse_up(0);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"dragstart:h", "drag:h", "dragend:h"}));
    scene.log.clear();
    scene.click_at(10, 10);  // a press without a move is still a click
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:h"}));
}

TEST(Input, tab_and_shift_tab_walk_the_tab_stops_in_document_order_and_wrap) {
    // The second button sits one level deeper, so the walk has to follow the tree and not just
    // siblings.
    Scene scene(R"(<button id="one"/><div><button id="two"/></div><button id="three"/>)");
    // Asserted, because the loop below reads the focused element without a null check.
    ASSERT_TRUE(scene.input.focus(scene.by_id("one")));
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        scene.input.key_down(KeyIdentifier::Tab);
        order.push_back(scene.input.focused_element()->id());
    }
    // The third Tab wrapped round to the first button, so going back from there wraps the other
    // way, to the last.
    scene.input.key_down(KeyIdentifier::Tab, kModifierShift);
    order.push_back(scene.input.focused_element()->id());
    EXPECT_EQ(order, (std::vector<std::string>{"two", "three", "one", "three"}));
    EXPECT_TRUE(scene.by_id("three")->has_pseudo_class(PseudoClass::Focus));
    EXPECT_FALSE(scene.by_id("one")->has_pseudo_class(PseudoClass::Focus));
}

TEST(Input, focus_moves_with_blur_before_focus_and_skips_elements_that_cannot_take_it) {
    Scene scene(R"(<button id="a"/><button id="b" style="x"/><button id="hidden"/>)");
    scene.by_id("hidden")->set_property(PropertyId::Display, Property::keyword(Display::None));
    scene.relayout();
    scene.record(scene.by_id("a"), {"focus", "blur"});
    scene.record(scene.by_id("b"), {"focus", "blur"});
    scene.input.focus(scene.by_id("a"));
    scene.input.focus(scene.by_id("b"));
    // A refused focus changes nothing: b keeps it, and the log shows no blur for b.
    EXPECT_FALSE(scene.input.focus(scene.by_id("hidden")));
    EXPECT_EQ(scene.log, (std::vector<std::string>{"focus:a", "blur:a", "focus:b"}));
    EXPECT_EQ(scene.input.focused_element(), scene.by_id("b"));
}

TEST(Input, a_press_focuses_the_tab_stop_it_lands_in_else_the_nearest_element_that_may_take_focus) {
    Scene scene(R"(<button id="b"><div id="label">Apply</div></button><div id="plain"><div id="text"/></div>)");
    // The divs have no height of their own in the sheet. With 20 pixels each, y 10 falls on the
    // label in the button and y 50 on the text div, which starts at 40.
    scene.by_id("label")->set_property(PropertyId::Height, Property::px(20));
    scene.by_id("text")->set_property(PropertyId::Height, Property::px(20));
    scene.by_id("plain")->set_property(PropertyId::Focus, Property::keyword(Focus::None));
    scene.relayout();
    scene.click_at(10, 10);  // on the label inside the button
    EXPECT_EQ(scene.input.focused_element(), scene.by_id("b"));
    scene.click_at(10, 50);  // no tab stop above; the container takes no focus, its child inherits that
    EXPECT_EQ(scene.input.focused_element(), scene.document) << "the nearest that may: the body";
    // A value set on the element itself overrides the inherited one, which makes it the nearest
    // candidate.
    scene.by_id("text")->set_property(PropertyId::Focus, Property::keyword(Focus::Auto));
    scene.relayout();
    scene.click_at(10, 50);
    EXPECT_EQ(scene.input.focused_element(), scene.by_id("text"));
}

TEST(Input, arrow_keys_follow_nav_properties) {
    // nav-down names an element; nav-right auto finds the neighbour that way; none stays.
    Scene scene(R"(<div class="row"><button id="a"/><button id="b"/></div><button id="c"/><button id="d"/>)");
    // By position c comes first below the row, so reaching d shows that the named target wins over
    // geometry.
    scene.by_id("a")->set_property(PropertyId::NavDown, Property::string("#d"));
    scene.by_id("a")->set_property(PropertyId::NavRight, Property::keyword(Nav::Auto));
    scene.by_id("b")->set_property(PropertyId::NavDown, Property::keyword(Nav::Auto));
    scene.relayout();
    struct Case {
        const char* from;
        KeyIdentifier key;
        const char* expected;
    };
    // The last case presses a direction for which a has no property set, and focus stays put.
    for (const Case& c : {Case{"a", KeyIdentifier::Down, "d"}, Case{"a", KeyIdentifier::Right, "b"},
                          Case{"b", KeyIdentifier::Down, "c"}, Case{"a", KeyIdentifier::Up, "a"}}) {
        // Focus is set anew for each case, since the one before may have moved it.
        scene.input.focus(scene.by_id(c.from));
        scene.input.key_down(c.key);
        EXPECT_EQ(scene.input.focused_element()->id(), c.expected) << c.from;
    }
}

TEST(Input, enter_on_the_focused_button_fires_its_click_listener_once) {
    Scene scene(R"(<button id="b"/>)");
    scene.record(scene.by_id("b"), {"click"});
    scene.input.focus(scene.by_id("b"));
    scene.input.key_down(KeyIdentifier::Return);
    // The release is sent too, so a click fired on both press and release would show up twice.
    scene.input.key_up(KeyIdentifier::Return);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:b"}));
}

TEST(Input, a_scroll_container_scrolls_by_the_wheel_within_its_range) {
    Scene scene(R"(<div id="s" class="scroller"><div class="tall"/></div>)");
    Element* scroller = scene.by_id("s");
    // The wheel call has no position either; it scrolls what lies under the pointer.
    scene.input.mouse_move(10, 10);
    scene.input.mouse_wheel(0, 1);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), InputController::kWheelStepDp);
    scene.input.mouse_wheel(0, 100);
    // Content of 1000 pixels in a view of 100 leaves a range of 900, where the hundred steps stop.
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 900.0f);
    scene.input.mouse_wheel(0, -200);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 0.0f);
}

TEST(Input, scroll_into_view_moves_to_the_nearest_edge_at_once_or_smoothly) {
    Scene scene(R"(<div id="s" class="scroller"><div class="tall"/><button id="b"/></div>)");
    Element* scroller = scene.by_id("s");
    Element* button = scene.by_id("b");  // at 1000..1040 in a 100 px view
    scene.input.scroll_into_view(*button, ScrollBehavior::Instant);
    // 1040 - 100 = 940, the smallest offset that shows the whole button.
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 940.0f);  // its bottom edge meets the view's
    scroller->set_scroll_offset(0, 0);

    scene.input.scroll_into_view(*button, ScrollBehavior::Smooth);
    // The smooth call only starts the movement; the offset changes in update().
    EXPECT_EQ(scroller->scroll_top(), 0.0f);
    scene.input.update(1.0 / 60.0);
    EXPECT_GT(scroller->scroll_top(), 0.0f);
    EXPECT_LT(scroller->scroll_top(), 940.0f);
    // The cap of 120 frames, two seconds, turns a scroll that never settles into a failed check
    // and not a hang.
    for (int frame = 0; frame < 120 && scene.input.is_scrolling(); ++frame) scene.input.update(1.0 / 60.0);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 940.0f);

    scene.input.scroll_into_view(*scroller->child(0), ScrollBehavior::Instant);  // taller than the view
    // An element that cannot fit is aligned by its top edge, even though the view was already
    // inside it.
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 0.0f);
}

TEST(Input, scrolled_content_is_hit_where_it_is_shown) {
    Scene scene(R"(<div id="s" class="scroller"><div class="tall"/><button id="b"/></div>)");
    scene.record(scene.by_id("b"), {"click"});
    // Moves the button from 1000 to 60 in the view, so the click at y 70 lands on it; unscrolled,
    // that point belongs to the tall div.
    scene.by_id("s")->set_scroll_offset(0, 940);
    scene.click_at(10, 70);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"click:b"}));
}

}  // namespace
}  // namespace vantordoc
