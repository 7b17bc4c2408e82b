// The mods' UI callbacks, called from the queue of event copies: each one is a mod function in
// console memory, run on the UI thread with the context it was registered in open.

#include <atomic>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "vantor/heap.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/ui_callback.h"

namespace vantorui {

namespace {

// Base of the console memory in the host. It stays null until the first `register_callback` export
// notes it, and `run_mod_ui_callback` drops entries while it is null. It is atomic because
// registration and delivery need not happen on the same thread.
std::atomic<std::uint8_t*> callback_memory{nullptr};

// The call's own stack, then the event record, then a Text event's text.
constexpr std::uint32_t stack_size = 16 * 1024;
// The longest fixed payload, the mouse button's, ends 20 bytes into the record, so 32 holds every
// layout written below. A new event layout must fit too, as the text begins right after.
constexpr std::uint32_t record_size = 32;
// The callee may keep its four argument words just above the stack pointer.
constexpr std::uint32_t argument_area = 16;

void log_dropped(const QueuedCallback& entry, const char* reason) {
    std::fprintf(stderr, "[vantorui] Mod UI callback 0x%08X dropped: %s\n", entry.callback.callback, reason);
}

// Writes the event's type and payload words at `record`; the text, when there is one, after it.
void write_record(std::uint8_t* rdram, std::uint32_t record, const Event& event) {
    vantor::write_u32(rdram, record, static_cast<std::uint32_t>(event.type));
    const std::uint32_t payload = record + 4;
    // The type held by the variant selects the layout. An alternative without a branch writes no
    // payload, so the callee sees just the type word.
    std::visit(
        [&](const auto& data) {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, EventClick>) {
                vantor::write_f32(rdram, payload, data.x);
                vantor::write_f32(rdram, payload + 4, data.y);
            } else if constexpr (std::is_same_v<T, EventFocus> || std::is_same_v<T, EventHover> ||
                                 std::is_same_v<T, EventEnable>) {
                vantor::write_u32(rdram, payload, data.active ? 1u : 0u);
            } else if constexpr (std::is_same_v<T, EventDrag>) {
                vantor::write_f32(rdram, payload, data.x);
                vantor::write_f32(rdram, payload + 4, data.y);
                vantor::write_u32(rdram, payload + 8, static_cast<std::uint32_t>(data.phase));
            } else if constexpr (std::is_same_v<T, EventText>) {
                // The payload is a console address, not the characters. With the record at
                // 0x80104000 the text starts at 0x80104020.
                const std::uint32_t text = record + record_size;
                vantor::write_u32(rdram, payload, text);
                for (std::size_t i = 0; i < data.text.size(); ++i) {
                    vantor::write_u8(rdram, text + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(data.text[i]));
                }
                // This is the extra byte that `run_mod_ui_callback` counts in `text_size`; a text
                // of 5 characters takes 6 bytes of the block.
                vantor::write_u8(rdram, text + static_cast<std::uint32_t>(data.text.size()), 0);
            } else if constexpr (std::is_same_v<T, EventNavigate>) {
                vantor::write_u32(rdram, payload, static_cast<std::uint32_t>(data.direction));
            } else if constexpr (std::is_same_v<T, EventMouseButton>) {
                vantor::write_f32(rdram, payload, data.x);
                vantor::write_f32(rdram, payload + 4, data.y);
                vantor::write_u32(rdram, payload + 8, static_cast<std::uint32_t>(data.button));
                vantor::write_u32(rdram, payload + 12, data.pressed ? 1u : 0u);
            } else if constexpr (std::is_same_v<T, EventMenuAction>) {
                vantor::write_u32(rdram, payload, static_cast<std::uint32_t>(data.action));
            }
        },
        event.variant);
}

}  // namespace

void note_callback_memory(std::uint8_t* rdram) { callback_memory.store(rdram); }

// Delivers one queued event. One heap block serves as stack, record and text, and lives just as
// long as the call. An entry that cannot be delivered is logged and dropped, and the program goes
// on.
void run_mod_ui_callback(QueuedCallback entry) {
    std::uint8_t* rdram = callback_memory.load();
    if (rdram == nullptr) {
        log_dropped(entry, "no mod code has registered a callback");
        return;
    }
    // The context may have been destroyed between queueing and now.
    if (!entry.callback.context.is_live()) {
        log_dropped(entry, "its context is gone");
        return;
    }
    const auto* text = std::get_if<EventText>(&entry.event.variant);
    const std::size_t text_size = text != nullptr ? text->text.size() + 1 : 0;
    // Keeps the 32-bit sum passed to the allocator from wrapping round to a small block. The limit
    // is 4294950879 bytes, the zero byte included.
    if (text_size > 0xFFFF'FFFFu - stack_size - record_size) {
        log_dropped(entry, "its text is too long");
        return;
    }
    void* block = vantor::heap_allocate(rdram, stack_size + record_size + static_cast<std::uint32_t>(text_size));
    if (block == nullptr) {
        log_dropped(entry, "the mod heap has no room for its stack");
        return;
    }
    // Turns the host pointer into a console address: a block 0x100000 bytes into console memory
    // becomes 0x80100000, and its record 0x80104000.
    const auto base = static_cast<std::uint32_t>(vantor::kseg0_base + (static_cast<std::uint8_t*>(block) - rdram));
    const std::uint32_t record = base + stack_size;
    write_record(rdram, record, entry.event);

    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    // The stack grows down from just under the record. Rounding down to 8 can only widen the gap,
    // so the four argument words never reach the record: 0x80104000 gives 0x80103FF0. The signed
    // casts keep the addresses in sign-extended form.
    ctx.r29 = static_cast<std::int32_t>((record - argument_area) & ~7u);
    ctx.r4 = static_cast<std::int32_t>(entry.resource.value());
    ctx.r5 = static_cast<std::int32_t>(record);
    ctx.r6 = static_cast<std::int32_t>(entry.callback.userdata);
    {
        // The scope ends before the block is released; while it lasts, the mod can call exports
        // that need an open context.
        const ContextScope scope{entry.callback.context};
        vantor::get_function(entry.callback.callback)(rdram, &ctx);
    }
    // The record and its text end here, so a mod must copy whatever it wants to keep from the
    // event.
    vantor::heap_release(rdram, block);
}

}  // namespace vantorui
