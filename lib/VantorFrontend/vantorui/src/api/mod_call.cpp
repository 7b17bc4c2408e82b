/*
 * Turns the arguments of one mod call into host values and puts its result back in the console
 * registers. Every typed reader starts from `u32`, which finds the raw word in a register or on
 * the console stack; strings, colours and byte blocks then follow that word as an address into
 * console memory. The readers check the range before they touch that memory, and a bad one ends in
 * `fail`, so they have no error value to hand back. Ids pass through the lookup of the thread's
 * open context, with the two reserved ids handled apart.
 */
#include "mod_call.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "halvane/callbacks.h"
#include "vantor/heap.h"
#include "vantor/rdram.h"
#include "vantorui/document.h"
#include "vantorui/element.h"
#include "vantorui/program_config.h"

namespace vantorui::api {

namespace {

constexpr std::uint32_t none_id = 0xFFFFFFFFu;
constexpr std::uint32_t root_id = 0xFFFFFFFEu;

}  // namespace

// Arguments count from 1: 1 to 4 are in registers 4 to 7, the rest on the stack.
std::uint32_t ModCall::u32(unsigned argument) const {
    if (argument <= 4) {
        return static_cast<std::uint32_t>(vantor::gpr(*ctx_, 3 + argument));
    }
    const auto sp = static_cast<std::uint32_t>(ctx_->r29);
    // The first 16 bytes at the stack pointer belong to the four register arguments, so argument 5
    // is at sp + 16 and argument 6 at sp + 20.
    return word_at(sp + 16 + 4 * (argument - 5));
}

// The word's bits are reinterpreted, not converted: 0x3F800000 gives 1.0.
float ModCall::f32(unsigned argument) const { return std::bit_cast<float>(u32(argument)); }

Color ModCall::colour(unsigned argument) const {
    const std::uint32_t address = u32(argument);
    if (!vantor::rdram_range_valid(address, 4)) {
        fail("Fatal error in mod - attempted to read a colour outside console memory");
    }
    return {vantor::read_u8(rdram_, address), vantor::read_u8(rdram_, address + 1),
            vantor::read_u8(rdram_, address + 2), vantor::read_u8(rdram_, address + 3)};
}

std::string ModCall::string_at(std::uint32_t address) const {
    std::string text;
    for (std::uint32_t at = address;; ++at) {
        // Checked byte by byte: the zero byte must lie inside console memory too.
        if (!vantor::rdram_range_valid(at, 1)) {
            fail("Fatal error in mod - attempted to read a string that does not end inside console memory");
        }
        const std::uint8_t byte = vantor::read_u8(rdram_, at);
        if (byte == 0) {
            return text;
        }
        text.push_back(static_cast<char>(byte));
    }
}

std::uint32_t ModCall::word_at(std::uint32_t address) const {
    if (!vantor::rdram_range_valid(address, 4)) {
        fail("Fatal error in mod - attempted to read a word outside console memory");
    }
    return vantor::read_u32(rdram_, address);
}

void ModCall::copy_bytes(std::uint32_t address, std::uint64_t count, std::vector<std::uint8_t>& out) const {
    // No bytes need no valid address (an empty image may come with a null pointer).
    if (count != 0 && (count > vantor::rdram_committed_size || !vantor::rdram_range_valid(address, count))) {
        fail("Fatal error in mod - attempted to read bytes outside console memory");
    }
    // Sized only after the check, so a wild count from a mod cannot force a huge allocation.
    out.resize(count);
    vantor::copy_from_rdram(rdram_, address, out.data(), out.size());
}

std::uint32_t ModCall::copy_to_heap(std::string_view text) const {
    // The terminating zero needs one more byte, and 0xFFFFFFFF + 1 would wrap to a block of 0
    // bytes.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        fail("Fatal error in mod - out of mod heap");
    }
    void* block = vantor::heap_allocate(rdram_, static_cast<std::uint32_t>(text.size() + 1));
    if (block == nullptr) {
        fail("Fatal error in mod - out of mod heap");
    }
    // The mod needs a console address: the block's offset from the start of `rdram_`, rebased on
    // `kseg0_base`.
    const auto address =
        static_cast<std::uint32_t>(vantor::kseg0_base + (static_cast<std::uint8_t*>(block) - rdram_));
    vantor::copy_to_rdram(rdram_, address, text.data(), text.size());
    vantor::write_u8(rdram_, address + static_cast<std::uint32_t>(text.size()), 0);
    return address;
}

// Through a signed type, so a wider register receives the word sign-extended, as MIPS keeps 32-bit
// values.
void ModCall::return_u32(std::uint32_t value) const { ctx_->r2 = static_cast<std::int32_t>(value); }

void ModCall::return_f32(float value) const { ctx_->f0.fl = value; }

Style* ModCall::style_target(unsigned argument) const {
    const std::uint32_t id = u32(argument);
    if (id == root_id) {
        return get_current_context().get_root_element();
    }
    return ResourceId{id}.get();
}

Element* ModCall::element_target(unsigned argument, std::string_view message) const {
    // Tested before the lookup, which would otherwise end in a context error instead of the
    // caller's message.
    if (u32(argument) == none_id) {
        fail(message);
    }
    Style* target = style_target(argument);
    if (!target->is_element()) {
        fail(message);
    }
    return static_cast<Element*>(target);
}

Element* ModCall::parent(unsigned context_argument, unsigned parent_argument) const {
    const std::uint32_t id = u32(parent_argument);
    if (id == none_id) {
        return nullptr;
    }
    // The root comes from the context the call names, while other ids are looked up in the one
    // open on this thread.
    if (id == root_id) {
        return context(context_argument).get_root_element();
    }
    Style* parent = ResourceId{id}.get();
    // A plain style has no engine element to hang a child on.
    if (!parent->is_element()) {
        fail("Fatal error in mod - attempted to create an element under a non-element");
    }
    return static_cast<Element*>(parent);
}

void ModCall::fail(std::string_view message, std::source_location where) const {
    const std::string text{message};
    show_error(text.c_str());
    // The exit would take the box down before the player could read it.
    wait_for_error_boxes();
    halvane::exit_program(where.file_name(), static_cast<int>(where.line()), function_, 1);
}

}  // namespace vantorui::api
