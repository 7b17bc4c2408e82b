// The mods' UI callbacks as the frames run them: a mod function registered through the export,
// called on the UI thread with its context open and the event's record in console memory, for
// events queued before the UI's first frame and after.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "headless_ui.h"
#include "platform/virtual_memory.h"
#include "vantor/exports.h"
#include "vantor/heap.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/ui_callback.h"

namespace vantorui {
namespace {

constexpr std::uint32_t callback_heap_start = 0x81000000u;
// Lies below the heap's start, so no heap block can share the address under which the function is
// bound.
constexpr std::uint32_t callback_function_address = 0x80700000u;

// Holds copies and not addresses, so the checks after a frame do not depend on the record still
// being in console memory.
struct CallbackCall {
    ContextId open;
    std::uint32_t element;
    std::uint32_t type;
    std::vector<std::uint32_t> words;  // the payload
    std::string text;
    std::uint32_t userdata;
};

std::vector<CallbackCall> callback_calls;

// Stands in for a mod's translated function: reads its arguments as mod code would.
void recording_mod_function(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Register 5 holds the record's address: the type is in its first word and the payload in the
    // four after it.
    const auto record = static_cast<std::uint32_t>(ctx->r5);
    CallbackCall call{get_current_context(), static_cast<std::uint32_t>(ctx->r4), vantor::read_u32(rdram, record), {}, {},
              static_cast<std::uint32_t>(ctx->r6)};
    // Takes all four words whatever the type is, so a test should look only at those its event
    // fills.
    for (std::uint32_t word = 1; word <= 4; ++word) {
        call.words.push_back(vantor::read_u32(rdram, record + 4 * word));
    }
    // A text event's first payload word is the address of a zero-terminated string.
    if (call.type == static_cast<std::uint32_t>(EventType::Text)) {
        for (std::uint32_t at = call.words[0]; vantor::read_u8(rdram, at) != 0; ++at) {
            call.text += static_cast<char>(vantor::read_u8(rdram, at));
        }
    }
    callback_calls.push_back(call);
}

class ModUiCallbacks : public testing::HeadlessUi {
protected:
    static void SetUpTestSuite() {
        // Reserves 4 GiB so that any 32-bit offset stays inside the range; only the part committed
        // below can be used.
        memory = platform::MemoryReservation::reserve(std::size_t{1} << 32);
        ASSERT_TRUE(memory.valid());
        ASSERT_TRUE(memory.commit_read_write(0, vantor::rdram_committed_size));
        vantor::init_heap(memory.data(), callback_heap_start);
        register_ui_exports();
        vantor::set_function_at(callback_function_address, &recording_mod_function);
    }
    static void TearDownTestSuite() {
        // Unbinds the function first, so that nothing stays registered at an address whose memory
        // is gone.
        vantor::set_function_at(callback_function_address, nullptr);
        memory.release();
    }
    ModUiCallbacks() { callback_calls.clear(); }

    // What mod code does: `vantorui_register_callback` with the context open.
    static void register_from_mod(ContextId context, Element* element, std::uint32_t userdata) {
        vantor::RegisterContext regs;
        vantor::reset_register_context(regs);
        regs.r4 = static_cast<std::int32_t>(element->get_resource_id().value());
        // Going through a signed 32-bit value extends the sign into the 64-bit register:
        // 0x80700000 becomes 0xFFFFFFFF80700000.
        regs.r5 = static_cast<std::int32_t>(callback_function_address);
        regs.r6 = static_cast<std::int32_t>(userdata);
        // The registration takes the context that is open at the call, so it must be open here.
        const ContextScope scope{context};
        vantor::find_base_export("vantorui_register_callback")(memory.data(), &regs);
    }

    static inline platform::MemoryReservation memory;
};

TEST_F(ModUiCallbacks, callbacks_queued_before_the_first_frame_and_after_it_run_once_each_in_order_at_the_next_frame) {
    start();  // contexts exist only once the UI has started; its frames have not run yet
    const ContextId context = box_context();
    Element* element = nullptr;
    {
        const ContextScope scope{context};
        element = context.get_root_element()->get_children().front();
    }
    register_from_mod(context, element, 7);
    {
        const ContextScope scope{context};
        element->handle_event(Event::click(12.5f, 30.0f));
        element->handle_event(Event::text("before"));
    }
    EXPECT_TRUE(callback_calls.empty()) << "only frames run them";
    frame();
    ASSERT_EQ(callback_calls.size(), 2u);
    EXPECT_EQ(callback_calls[0].open, context);
    EXPECT_EQ(callback_calls[0].element, element->get_resource_id().value());
    EXPECT_EQ(callback_calls[0].type, static_cast<std::uint32_t>(EventType::Click));
    // Floats travel in the payload as their bit patterns, x first and then y.
    EXPECT_EQ(std::bit_cast<float>(callback_calls[0].words[0]), 12.5f);
    EXPECT_EQ(std::bit_cast<float>(callback_calls[0].words[1]), 30.0f);
    EXPECT_EQ(callback_calls[0].userdata, 7u);
    EXPECT_EQ(callback_calls[1].text, "before");

    {
        const ContextScope scope{context};
        element->handle_event(Event::mouse_button(1.0f, 2.0f, 1, true));
        element->handle_event(Event::focus(true));
    }
    frame();
    ASSERT_EQ(callback_calls.size(), 4u);
    EXPECT_EQ(callback_calls[2].type, static_cast<std::uint32_t>(EventType::MouseButton));
    // Words 2 and 3 are the event's last two arguments: button 1, and pressed as 1.
    EXPECT_EQ(callback_calls[2].words[2], 1u);
    EXPECT_EQ(callback_calls[2].words[3], 1u);
    EXPECT_EQ(callback_calls[3].type, static_cast<std::uint32_t>(EventType::Focus));
    EXPECT_EQ(callback_calls[3].words[0], 1u);
    frame();
    EXPECT_EQ(callback_calls.size(), 4u) << "each entry runs once";
}

}  // namespace
}  // namespace vantorui
