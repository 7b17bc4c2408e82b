// Context and resource handles, the thread rules, the fatal context errors, the update pass and
// teardown.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "ui_fixture.h"
#include "vantordoc/element.h"
#include "vantorui/ui_callback.h"

namespace vantorui {
namespace {

using testing::add_button;
using testing::fatal_ui_error;
using testing::prepare_fatal_child;

// Adds one helper for the tests on id reuse. An id holds the slot in its low 20 bits, the
// generation above them, and 0x40000000 set for elements.
class Contexts : public testing::UiTest {
protected:
    // Makes `count` styles in the open context and destroys them; their ids, oldest first.
    static std::vector<ResourceId> free_styles(ContextId context, int count) {
        // All styles are made before any is destroyed, so they fill `count` different slots and
        // wait for reuse in the order they were made. With 65, one more than the 64 that are held
        // back, the first id's slot is the next to be handed out.
        std::vector<ResourceId> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(context.create_style()->get_resource_id());
        }
        for (const ResourceId id : ids) {
            context.destroy_resource(id);
        }
        return ids;
    }
};

// An element that counts the Update events it receives, and can ask for another from inside one.
class UpdateCounter : public Element {
public:
    // The last argument makes this an element whose text can be set, so it can have no child
    // elements.
    UpdateCounter(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", true) {}
    void process_event(const Event& event) override {
        if (event.type != EventType::Update) {
            return;
        }
        ++updates;
        // Asks from inside the delivery, which tests that the request is kept for the next pass
        // instead of being served in the running one.
        if (requeue) {
            queue_update();
        }
    }
    int updates = 0;
    bool requeue = false;
};

// Pins the id layout: 0x00100000 is generation 1 in slot 0, and 0x40100001 is generation 1 in slot
// 1 with the element bit. The engine element's name carries the same id in decimal, 1074790401.
TEST_F(Contexts, the_first_context_its_root_and_its_first_element_have_the_first_ids) {
    const ContextId context = create_context();
    EXPECT_EQ(context.value(), 0x00100000u);
    context.open();
    EXPECT_EQ(context.get_root_element()->get_resource_id().value(), 0x00100000u);
    Element* element = context.create_element<Element>(context.get_root_element());
    EXPECT_EQ(element->get_resource_id().value(), 0x40100001u);
    EXPECT_EQ(element->get_base()->id(), "Element-1074790401");
    EXPECT_EQ(ResourceId{0x40100001u}.get(), element);
    // The root id names the document wrapper, which wraps the root's own engine document.
    auto* wrapper = static_cast<Element*>(context.get_root_element()->get_resource_id().get());
    EXPECT_NE(wrapper, context.get_root_element());
    EXPECT_EQ(wrapper->get_base(), context.get_document());
    context.close();
}

TEST_F(Contexts, a_freed_id_is_reused_only_once_more_than_64_wait) {
    struct Case {
        int destroyed;
        std::uint32_t next_id;
    };
    // The 66 elements take slots 1 to 66. With 65 freed, slot 1 comes back as generation 2,
    // 0x40200001. With 64 freed, none is released yet and a new slot is opened: 67, or 0x43, still
    // in generation 1.
    for (const Case& c : {Case{65, 0x40200001u}, Case{64, 0x40100043u}}) {
        SCOPED_TRACE(c.destroyed);
        const ContextId context = open_new_context();
        std::vector<Element*> elements;
        for (int i = 0; i < 66; ++i) {
            elements.push_back(context.create_element<Element>(nullptr));
        }
        for (int i = 0; i < c.destroyed; ++i) {
            context.destroy_element(elements[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(context.create_element<Element>(nullptr)->get_resource_id().value(), c.next_id);
        context.close();
    }
}

TEST_F(Contexts, a_slot_freed_1024_times_hands_out_its_first_id_again_and_it_works) {
    const ContextId context = open_new_context();
    // 65 freed styles ahead of it keep every slot cycling through the queue.
    const ResourceId first = free_styles(context, 65).front();
    // Starts at 1 because free_styles() has already freed the slot once.
    int frees_of_first = 1;
    ResourceId latest;
    while (frees_of_first < 1024) {
        latest = context.create_style()->get_resource_id();
        context.destroy_resource(latest);
        // Each round takes the slot that has waited longest and puts it back at the end, so the
        // slot watched here comes up once in 65 rounds. The comparison adds 1 in those rounds and
        // 0 in the others.
        frees_of_first += (latest.value() & 0xFFFFFu) == (first.value() & 0xFFFFFu);
    }
    // At its 1024th free the slot has been through as many generations, and the id freed last
    // still differs from the first one.
    EXPECT_NE(latest, first) << "generation " << (latest.value() >> 20);
    ResourceId again;
    do {
        again = context.create_style()->get_resource_id();
    } while ((again.value() & 0xFFFFFu) != (first.value() & 0xFFFFFu));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.get()->get_resource_id(), first);
    context.close();
}

// The freed slot belonged to a style, whose id has no element bit. The bit must come from what is
// made now, not from the slot's past, and the update delivered below shows that the new id works
// as an element's.
TEST_F(Contexts, a_reused_slot_gets_the_element_bit_of_what_is_made_in_it) {
    const ContextId context = open_new_context();
    const std::vector<ResourceId> styles = free_styles(context, 65);
    auto* element = context.create_element<UpdateCounter>(nullptr);
    EXPECT_EQ(element->get_resource_id().value() & 0xFFFFFu, styles.front().value() & 0xFFFFFu);
    EXPECT_TRUE(element->get_resource_id().is_element());
    context.process_updates();
    EXPECT_EQ(element->updates, 1);
    context.close();
}

struct FatalCase {
    const char* name;
    // Expected to end the process by itself. If it returns, the death test fails.
    std::function<void(ContextId)> misuse;  // runs with a fresh context open
    const char* message;
};

TEST_F(Contexts, misuse_of_the_context_rules_ends_the_program_with_its_message) {
    // The threadsafe style starts the test program again for each case and runs up to the matching
    // EXPECT_EXIT, rather than carrying on in a bare fork. Code ahead of that statement therefore
    // runs in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        {"open twice", [](ContextId context) { context.open(); },
         "Attempted to open a UI context without closing another UI context"},
        {"try to open one while one is open", [](ContextId context) { context.try_open(); },
         "Attempted to open a UI context without closing another UI context"},
        {"create a context while one is open", [](ContextId) { create_context(); },
         "Attempted to open a UI context without closing another UI context"},
        {"open an invalid context",
         [](ContextId context) {
             // The open context is closed first, or the complaint would be about opening two at
             // once. Slot 5 was never handed out, so the id is invalid.
             context.close();
             ContextId{0x00100005u}.open();
         },
         "Attempted to open an invalid UI context"},
        {"close another context",
         [](ContextId context) {
             // Closed before create_context(), which itself fails while a context is open. The
             // first one is then opened again, so that closing `other` hits the mismatch.
             context.close();
             const ContextId other = create_context();
             context.open();
             other.close();
         },
         "Attempted to close a different UI context than the one that's open"},
        {"look up a destroyed id",
         [](ContextId context) {
             const ResourceId id = context.create_style()->get_resource_id();
             context.destroy_resource(id);
             id.get();
         },
         "Failed to get a UI resource from the current open UI context"},
        {"destroy twice",
         [](ContextId context) {
             const ResourceId id = context.create_style()->get_resource_id();
             context.destroy_resource(id);
             context.destroy_resource(id);
         },
         "Attempted to destroy a UI resource that doesn't exist in the current context"},
        {"make an element with no context open",
         [](ContextId context) {
             // Built directly, not through create_element(), because the constructor's own need
             // for an open context is what is tested.
             context.close();
             Element element{ResourceId{0x40100001u}, static_cast<Element*>(nullptr)};
         },
         "Attempted to get the current UI context with no UI context open"},
        {"update an unknown id", [](ContextId context) { context.queue_update(ResourceId{0x40100077u}); },
         "Attempted to update a UI element in a different UI context than the one that's open"},
        {"make an element inside a text element",
         [](ContextId context) {
             // The fourth argument makes the text settable, and such an element refuses child
             // elements.
             Element* text = context.create_element<Element>(nullptr, 0u, "div", true);
             context.create_element<Element>(text);
         },
         "Attempted to create a UI element inside an element whose text can be set"},
        {"an error number beyond the table", [](ContextId) { context_error(21); }, "Unknown UI context error"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                prepare_fatal_child();
                c.misuse(open_new_context());
            },
            ::testing::ExitedWithCode(1), fatal_ui_error(c.message));
    }
}

TEST_F(Contexts, open_if_not_current_leaves_an_open_context_alone) {
    const ContextId context = open_new_context();
    // False means the context was open already and no second close is owed. The first close below
    // returns this context and the next returns no_context, which shows that the call did not
    // nest.
    EXPECT_FALSE(context.open_if_not_current());
    EXPECT_EQ(close_current_context(), context);
    EXPECT_EQ(close_current_context(), no_context);
    EXPECT_TRUE(context.open_if_not_current());
    context.close();
}

TEST_F(Contexts, a_second_thread_opening_a_context_waits_until_the_first_closes_it) {
    const ContextId context = open_new_context();
    std::atomic<bool> opened{false};
    std::thread other{[&] {
        // Blocks while the main thread holds the context, so the flag below cannot be set before
        // the close.
        context.open();
        opened = true;
        context.close();
    }};
    // The wait gives the other thread time to get past open() if it failed to block. A slow start
    // of that thread cannot fail the test, since the flag is false then as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(opened);
    context.close();
    // Joining before the close above would hang, because the other thread is waiting for this
    // context.
    other.join();
    EXPECT_TRUE(opened);
}

TEST_F(Contexts, try_open_gives_up_at_once_on_a_context_another_thread_holds) {
    const ContextId context = create_context();
    // Passed between the threads: 1 says the holder has the context open, 2 lets it close.
    std::atomic<int> step{0};
    std::thread holder{[&] {
        context.open();
        step = 1;
        while (step != 2) {
            std::this_thread::yield();
        }
        context.close();
    }};
    while (step != 1) {
        std::this_thread::yield();
    }
    // Must return without waiting: the holder closes only after step 2, which is set further down
    // by this same thread, so a blocking call would never come back.
    EXPECT_FALSE(context.try_open());
    EXPECT_EQ(close_current_context(), no_context);
    step = 2;
    // The join makes sure the context is closed before the second attempt, which must then
    // succeed.
    holder.join();
    EXPECT_TRUE(context.try_open());
    EXPECT_EQ(get_current_context(), context);
    context.close();
}

TEST_F(Contexts, the_capture_flags_start_set_and_are_quiet_for_an_invalid_id) {
    const ContextId context = create_context();
    EXPECT_TRUE(context.captures_input());
    EXPECT_TRUE(context.captures_mouse());
    context.set_captures_mouse(false);
    EXPECT_FALSE(context.captures_mouse());
    const ContextId invalid{0x00300007u};
    // Setting a flag on an id that names no context does nothing and raises no error. The getter
    // then gives false, unlike a real context, whose flags start out true.
    invalid.set_captures_input(true);
    EXPECT_FALSE(invalid.captures_input());
    EXPECT_EQ(get_context_from_document(context.get_document()), context);
    EXPECT_EQ(get_context_from_document(nullptr), no_context);
}

// The document's source address ends in a separator so that it stands for the folder itself, and
// relative paths resolve inside it rather than beside it.
TEST_F(Contexts, a_new_context_is_hidden_and_its_paths_resolve_in_the_assets_folder) {
    const ContextId context = create_context();
    EXPECT_FALSE(context.get_document()->is_shown());
    // With the system's own separator last.
    EXPECT_EQ(context.get_document()->source_url(),
              std::string("assets") + static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_EQ(context.get_document()->tag(), "body");
}

TEST_F(Contexts, a_new_element_gets_one_update_at_the_first_pass_and_requests_inside_a_pass_wait) {
    const ContextId context = open_new_context();
    auto* element = context.create_element<UpdateCounter>(context.get_root_element());
    // Creation has already queued an update, so this second request must be merged with it: the
    // first pass delivers one event and the pass after it none.
    element->queue_update();  // several requests before a pass give one event
    context.process_updates();
    EXPECT_EQ(element->updates, 1);
    context.process_updates();
    EXPECT_EQ(element->updates, 1);

    // From here on each delivery asks for another. The counts go 2, then 3, one per pass; if
    // requests were served within the running pass, it would never end.
    element->requeue = true;
    element->queue_update();
    context.process_updates();
    EXPECT_EQ(element->updates, 2);
    context.process_updates();
    EXPECT_EQ(element->updates, 3);
    context.close();
}

TEST_F(Contexts, queued_texts_are_shown_at_the_pass_and_dropped_for_a_destroyed_element) {
    const ContextId context = open_new_context();
    Element* kept = context.create_element<Element>(context.get_root_element(), 0u, "div", true);
    Element* gone = context.create_element<Element>(context.get_root_element(), 0u, "div", true);
    kept->set_text("a<b");
    gone->set_text("never shown");
    const ResourceId gone_id = gone->get_resource_id();
    // The text of this element is still queued when the element goes, so the pass below has to
    // drop it rather than write to something destroyed.
    ASSERT_TRUE(context.get_root_element()->remove_child(gone_id, true));
    context.process_updates();
    ASSERT_EQ(kept->get_base()->child_count(), 1u);
    const vantordoc::Element* text = kept->get_base()->child(0);
    ASSERT_TRUE(text->is_text());
    // The text arrives as one text node with the "<" intact, so it was not read as markup.
    EXPECT_EQ(static_cast<const vantordoc::TextElement*>(text)->text(), "a<b");
    context.close();
}

TEST_F(Contexts, an_update_queued_for_the_root_id_reaches_the_root_document) {
    const ContextId context = open_new_context();
    std::vector<QueuedCallback> delivered;
    set_ui_callback_consumer([&](QueuedCallback entry) { delivered.push_back(std::move(entry)); });
    // The root's id looks up the document wrapper, so this callback on the root itself shows which
    // of the two objects receives the update.
    context.get_root_element()->register_callback(context, 0x80400000u, 7);
    context.queue_update(context.get_root_element()->get_resource_id());
    context.process_updates();
    run_ui_callbacks();
    // The consumer refers to the local `delivered` and must be removed before that goes out of
    // scope.
    set_ui_callback_consumer({});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].event.type, EventType::Update);
    EXPECT_EQ(delivered[0].resource, context.get_root_element()->get_resource_id());
    context.close();
}

TEST_F(Contexts, the_focused_element_is_the_element_whose_engine_element_has_the_focus) {
    const ContextId context = open_new_context();
    Element* button = add_button(context, context.get_root_element());
    lay_out(context);
    EXPECT_EQ(context.get_focused_element(), nullptr);
    ASSERT_TRUE(button->focus());
    // The answer is the UI element itself, found from the engine element that has the focus.
    EXPECT_EQ(context.get_focused_element(), button);
    // Another context's element with the same resource id is not this one.
    context.close();
    const ContextId other = open_new_context();
    add_button(other, other.get_root_element());
    EXPECT_EQ(other.get_focused_element(), nullptr);
    other.close();
}

// The child is put in four places: autofocus, the root's last hovered element, the parent's list
// and the parent's engine element. Destroying it must clear them all, or a later pass or the
// teardown would follow a dangling pointer.
TEST_F(Contexts, destroying_an_element_clears_every_record_that_points_at_it) {
    const ContextId context = open_new_context();
    auto* wrapper = static_cast<Element*>(context.get_root_element()->get_resource_id().get());
    // Hangs below the document wrapper instead of the root, so it covers a parent that is reached
    // just through the root's id.
    Element* under_wrapper = context.create_element<Element>(wrapper);
    Element* parent = context.create_element<Element>(context.get_root_element());
    Element* child = add_button(context, parent);
    context.set_autofocus_element(child);
    lay_out(context);
    context.get_root_element()->track_focus(child);
    EXPECT_EQ(context.get_root_element()->get_last_hovered(), child);

    context.destroy_element(under_wrapper);
    context.destroy_element(child);
    EXPECT_EQ(context.get_autofocus_element(), nullptr);
    EXPECT_EQ(context.get_root_element()->get_last_hovered(), nullptr);
    EXPECT_TRUE(parent->get_children().empty());
    EXPECT_EQ(parent->get_base()->child_count(), 0u);
    context.close();
    // Teardown (the fixture) must not reach either again.
}

TEST_F(Contexts, teardown_destroys_every_element_also_those_made_without_a_parent) {
    const ContextId context = open_new_context();
    // An element without a parent, and the child below it, cannot be reached by walking down from
    // the root, so teardown has to find them another way.
    Element* loose = context.create_element<Element>(nullptr);
    context.create_element<Element>(loose);
    context.create_element<Element>(context.get_root_element());
    context.close();
    destroy_all_contexts();
    // The table starts again.
    EXPECT_EQ(create_context().value(), 0x00100000u);
}

}  // namespace
}  // namespace vantorui
