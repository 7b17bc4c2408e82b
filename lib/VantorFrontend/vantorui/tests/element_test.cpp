// Elements: text, children, enabling, the translation of engine events and the copies for mod
// callbacks.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/events.h"
#include "vantorui/ui_callback.h"

namespace vantorui {
namespace {

using vantordoc::KeyIdentifier;

// An element that keeps the events delivered to it.
class Recorder : public Element {
public:
    // The mask picks the event types the element listens for. The last argument passed on is
    // false, so a recorder holds no text.
    Recorder(ResourceId id, Element* parent, std::uint32_t mask, std::string tag = "div")
        : Element(id, parent, mask, std::move(tag), false) {}
    // Does not call the base handler, so a recorded event has no other effect through this method.
    void process_event(const Event& event) override { events.push_back(event); }
    // In order of arrival. Tests that cause events while setting up clear it before the step they
    // check.
    std::vector<Event> events;
    // While this is empty, get_input_value() returns std::monostate, the "no value" case of
    // InputValue.
    std::optional<InputValue> value;
    InputValue get_input_value() const override { return value.value_or(std::monostate{}); }
};

// Each test runs with a fresh context open, because elements are created in it and most calls on
// them expect it to be open.
class Elements : public testing::UiTest {
protected:
    void SetUp() override { context = open_new_context(); }
    // Closes whichever context is open at the end, so a test that switches contexts must leave one
    // open.
    void TearDown() override { close_current_context(); }

    Recorder* recorder(Element* parent, std::uint32_t mask) { return context.create_element<Recorder>(parent, mask); }
    Document* root() { return context.get_root_element(); }

    ContextId context;
};

// Only the type is filled in; a test adds the button, key or position that its event needs.
vantordoc::Event engine_event(std::string_view type) {
    vantordoc::Event event;
    event.type = std::string{type};
    return event;
}

TEST_F(Elements, set_text_is_escaped_and_only_an_element_that_holds_text_takes_it) {
    // Created without the text flag, unlike the next one, so set_text() on it must leave no child
    // behind.
    Element* plain = context.create_element<Element>(root());
    Element* text = context.create_element<Element>(root(), 0u, "div", true);
    plain->set_text("ignored");
    text->set_text("<b>1 & 2</b>");
    // Text is looked at only after the pending updates have run.
    context.process_updates();
    EXPECT_EQ(plain->get_base()->child_count(), 0u);
    ASSERT_EQ(text->get_base()->child_count(), 1u);
    // A single text node that still has its angle brackets shows the markup was escaped and not
    // parsed into a <b> element.
    EXPECT_EQ(static_cast<const vantordoc::TextElement*>(text->get_base()->child(0))->text(), "<b>1 & 2</b>");

    // The unsafe variant parses its input: "a", the line break and "b" make three children.
    text->set_text_unsafe("a<br/>b");
    context.process_updates();
    EXPECT_EQ(text->get_base()->child_count(), 3u);
    // Besides the markup characters, a newline becomes "<br/>", so text with several lines keeps
    // them.
    EXPECT_EQ(escape_text("a<b\n\"&>"), "a&lt;b<br/>&quot;&amp;&gt;");
}

TEST_F(Elements, mouse_buttons_other_than_the_three_deliver_nothing) {
    Recorder* element = recorder(root(), event_mask(EventType::MouseButton));
    // The values just outside the accepted range of 0 to 2, one on each side.
    for (const int button : {3, -1}) {
        vantordoc::Event event = engine_event(vantordoc::event_type::kMouseDown);
        event.button = button;
        vantordoc::dispatch_event(*element->get_base(), event);
    }
    EXPECT_TRUE(element->events.empty());
    // The same element then gets a valid press, which shows that the silence above came from the
    // button number and not from a missing listener.
    vantordoc::Event press = engine_event(vantordoc::event_type::kMouseDown);
    press.button = 0;
    press.mouse_x = 4;
    press.mouse_y = 9;
    vantordoc::dispatch_event(*element->get_base(), press);
    ASSERT_EQ(element->events.size(), 1u);
    const auto& pressed = std::get<EventMouseButton>(element->events[0].variant);
    EXPECT_EQ(element->events[0].type, EventType::MouseButton);
    EXPECT_EQ(pressed.button, 0);
    EXPECT_TRUE(pressed.pressed);
    // The engine's whole-number position arrives as floats.
    EXPECT_EQ(pressed.x, 4.0f);
    EXPECT_EQ(pressed.y, 9.0f);
}

TEST_F(Elements, arrows_navigate_and_menu_keys_act) {
    // Both kinds come from the same key-down event; the key decides which one is delivered, so the
    // mask needs both bits.
    Recorder* element = recorder(root(), event_mask(EventType::Navigate) | event_mask(EventType::MenuAction));
    vantordoc::Event left = engine_event(vantordoc::event_type::kKeyDown);
    left.key = KeyIdentifier::Left;
    vantordoc::dispatch_event(*element->get_base(), left);
    vantordoc::Event enter = engine_event(vantordoc::event_type::kKeyDown);
    enter.key = KeyIdentifier::Return;
    vantordoc::dispatch_event(*element->get_base(), enter);
    ASSERT_EQ(element->events.size(), 2u);
    // Left gives a Navigate event with its direction, and Return gives a MenuAction of Accept.
    EXPECT_EQ(std::get<EventNavigate>(element->events[0].variant).direction, NavDirection::Left);
    EXPECT_EQ(std::get<EventMenuAction>(element->events[1].variant).action, MenuAction::Accept);
}

TEST_F(Elements, hover_is_the_targets_alone_while_clicks_bubble_to_listening_parents) {
    const std::uint32_t mask = event_mask(EventType::Hover) | event_mask(EventType::Click);
    // Both elements listen for both events, so any difference in what they receive comes from the
    // delivery and not from the masks.
    Recorder* parent = recorder(root(), mask);
    Recorder* child = recorder(parent, mask);
    vantordoc::dispatch_event(*child->get_base(), vantordoc::event_type::kMouseOver);
    vantordoc::Event click = engine_event(vantordoc::event_type::kClick);
    vantordoc::dispatch_event(*child->get_base(), click);
    // The child gets the hover and the click. The parent gets one event, the click, although its
    // mask asks for hovers too.
    ASSERT_EQ(child->events.size(), 2u);
    EXPECT_EQ(child->events[0].type, EventType::Hover);
    ASSERT_EQ(parent->events.size(), 1u);
    EXPECT_EQ(parent->events[0].type, EventType::Click);
}

// Records which context is open while it handles a click.
class ContextProbe : public Element {
public:
    ContextProbe(ResourceId id, Element* parent, std::optional<ContextId>& seen)
        : Element(id, parent, event_mask(EventType::Click)), seen_(seen) {}
    void process_event(const Event&) override { seen_ = get_current_context(); }

private:
    // Refers to the caller's variable, which has to outlive every click the probe handles.
    std::optional<ContextId>& seen_;
};

TEST_F(Elements, a_handler_runs_in_its_elements_context_and_the_callers_is_reopened_after) {
    std::optional<ContextId> seen;
    ContextProbe* probe = context.create_element<ContextProbe>(root(), seen);
    // The probe's own context is closed and another opened before the click, so a handler that
    // merely ran in the open context would record `other`.
    context.close();
    const ContextId other = open_new_context();
    vantordoc::dispatch_event(*probe->get_base(), vantordoc::event_type::kClick);
    EXPECT_EQ(seen, context);
    // The caller's context must be back once the handler returns, or the caller's next calls would
    // act on the wrong one. It is also the one TearDown() closes.
    EXPECT_EQ(get_current_context(), other);
}

// Destroys itself from its parent when the pointer enters it.
class SelfRemover : public Element {
public:
    SelfRemover(ResourceId id, Element* parent)
        : Element(id, parent, event_mask(EventType::Hover) | event_mask(EventType::Navigate)) {
        enable_focus();
    }
    void process_event(const Event& event) override {
        if (event.type == EventType::Hover || event.type == EventType::Navigate) {
            // This destroys the element while its own handler is running, so nothing after the
            // call may touch a member.
            get_parent()->remove_child(get_resource_id(), true);
        }
    }
};

TEST_F(Elements, a_handler_that_destroys_its_element_ends_the_delivery_there) {
    // Two ways into the handler: the mouse event arrives as Hover, the key press as Navigate.
    for (const std::string_view type : {vantordoc::event_type::kMouseOver, vantordoc::event_type::kKeyDown}) {
        SCOPED_TRACE(type);
        // Each pass builds a new pair, as the first pass destroys its element.
        Element* parent = context.create_element<Element>(root());
        SelfRemover* element = context.create_element<SelfRemover>(parent);
        vantordoc::Event event = engine_event(type);
        // Up is what turns the key-down event into a Navigate event.
        event.key = KeyIdentifier::Up;
        vantordoc::dispatch_event(*element->get_base(), event);
        EXPECT_TRUE(parent->get_children().empty());
        // The root remembers the hovered element, so it must not be left pointing at the destroyed
        // one.
        EXPECT_EQ(root()->get_last_hovered(), nullptr);
    }
}

TEST_F(Elements, disabling_a_parent_disables_its_children_and_enabling_it_honours_theirs) {
    const std::uint32_t mask = event_mask(EventType::Enable);
    Recorder* parent = recorder(root(), mask);
    Recorder* child = recorder(parent, mask);
    Recorder* off_child = recorder(parent, mask);
    // Disabled on its own account before the parent is. The event this causes is cleared, so that
    // whatever is recorded later comes from the parent's change.
    off_child->set_enabled(false);
    off_child->events.clear();

    // The child never had its own setting changed, yet it reads as disabled, gets the engine's
    // attribute and is told once with active false.
    parent->set_enabled(false);
    EXPECT_TRUE(child->get_base()->has_attribute("disabled"));
    EXPECT_FALSE(child->is_enabled());
    ASSERT_EQ(child->events.size(), 1u);
    EXPECT_FALSE(std::get<EventEnable>(child->events[0].variant).active);
    EXPECT_TRUE(off_child->events.empty()) << "already disabled: nothing changes";

    parent->set_enabled(true);
    EXPECT_TRUE(child->is_enabled());
    EXPECT_FALSE(child->get_base()->has_attribute("disabled"));
    // An element is enabled only when it and its parent both are. The parent's return brings back
    // `child`, while off_child stays off through its own setting.
    EXPECT_FALSE(off_child->is_enabled());
    EXPECT_TRUE(off_child->get_base()->has_attribute("disabled"));
}

TEST_F(Elements, remove_child_finds_direct_children_only) {
    Element* parent = context.create_element<Element>(root());
    Element* child = context.create_element<Element>(parent);
    Element* grandchild = context.create_element<Element>(child);
    // The grandchild is below the parent but not directly, so the call returns false and changes
    // nothing.
    EXPECT_FALSE(parent->remove_child(grandchild->get_resource_id(), true));
    EXPECT_EQ(child->get_children().size(), 1u);
    // The id is copied first, since the child must not be used once it has been removed.
    const ResourceId child_id = child->get_resource_id();
    EXPECT_TRUE(parent->remove_child(child_id, true));
    EXPECT_TRUE(parent->get_children().empty());
    // The engine's tree has to lose the element too, not just the list of children.
    EXPECT_EQ(parent->get_base()->child_count(), 0u);
}

TEST_F(Elements, reparenting_moves_the_engine_element_and_the_child_record) {
    Element* from = context.create_element<Element>(root());
    Element* to = context.create_element<Element>(root());
    Element* moved = context.create_element<Element>(from);
    // Two records have to change together, the UI's list of children and the engine's tree; the
    // checks below look at both ends of each.
    moved->reparent(to);
    EXPECT_TRUE(from->get_children().empty());
    EXPECT_EQ(from->get_base()->child_count(), 0u);
    ASSERT_EQ(to->get_children().size(), 1u);
    EXPECT_EQ(to->get_base()->child(0), moved->get_base());
    EXPECT_EQ(moved->get_parent(), to);
}

TEST_F(Elements, each_mod_callback_gets_its_own_copy_of_every_event_in_registration_order) {
    Recorder* element = recorder(root(), event_mask(EventType::Text));
    std::vector<QueuedCallback> queued;
    // The consumer takes each entry over by value, and it refers to a local vector, so it has to
    // be removed before the test ends.
    set_ui_callback_consumer([&](QueuedCallback entry) { queued.push_back(std::move(entry)); });
    // Registered with different addresses and user data, so the order and the pairing can be told
    // apart afterwards.
    element->register_callback(context, 0x80401000u, 1);
    element->register_callback(context, 0x80402000u, 2);
    // The text of the event is taken from the "value" attribute, so it is set before the change is
    // dispatched.
    element->get_base()->set_attribute("value", "typed");
    vantordoc::dispatch_event(*element->get_base(), vantordoc::event_type::kChange);
    EXPECT_TRUE(queued.empty());  // queued until the consumer takes them off
    EXPECT_EQ(run_ui_callbacks(), 2u);
    set_ui_callback_consumer({});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].callback.userdata, 1u);
    EXPECT_EQ(queued[1].callback.callback, 0x80402000u);
    for (const QueuedCallback& entry : queued) {
        EXPECT_EQ(entry.resource, element->get_resource_id());
        EXPECT_EQ(std::get<EventText>(entry.event.variant).text, "typed");
    }
    // The element handles the event once itself, apart from the two copies queued for the
    // callbacks.
    EXPECT_EQ(element->events.size(), 1u);
}

TEST_F(Elements, input_values_convert_for_the_mod_interface) {
    Recorder* element = recorder(root(), 0);
    struct Case {
        InputValue value;
        std::uint32_t as_u32;
        float as_float;
    };
    // Conversion to u32 drops the fraction towards zero and then wraps: -2.75 becomes -2, which is
    // 0xFFFFFFFE, and 4294967301.9 becomes 4294967301, which is 5 past 2^32. Nothing is clamped,
    // and no value reads as 0.
    const Case cases[] = {
        {std::uint32_t{7}, 7, 7.0f},
        {-2.75f, 0xFFFFFFFEu, -2.75f},
        {4294967301.9, 5, 4294967301.9f},
        {std::monostate{}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        element->value = c.value;
        EXPECT_EQ(element->get_input_value_as_u32(), c.as_u32);
        EXPECT_EQ(element->get_input_value_as_float(), c.as_float);
    }
}

TEST_F(Elements, attributes_values_and_tags) {
    Element* element = context.create_element<Element>(root(), 0u, "input", false);
    // An input with no value yet reads as an empty string and not as an error.
    EXPECT_EQ(element->get_input_text(), "");
    element->set_input_text("abc");
    EXPECT_EQ(element->get_input_text(), "abc");
    element->set_src("icons/X.svg");
    EXPECT_EQ(*element->get_base()->attribute("src"), "icons/X.svg");
    context.create_element<Element>(element, 0u, "span", false);
    EXPECT_EQ(element->get_element_by_tag("span").get_base()->tag(), "span");
    // A tag that is not found throws, so callers cannot test for a missing element through the
    // return value.
    EXPECT_THROW(element->get_element_by_tag("option"), std::runtime_error);
    // Set on the engine's element and read back by name through the UI element, which shows that
    // the name maps to the right state.
    element->get_base()->set_pseudo_class(vantordoc::PseudoClass::Checked, true);
    EXPECT_TRUE(element->is_pseudo_class_set("checked"));
    EXPECT_FALSE(element->is_pseudo_class_set("hover"));
}

}  // namespace
}  // namespace vantorui
