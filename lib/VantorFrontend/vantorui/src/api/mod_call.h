#pragma once

// What every mod UI export shares: reading its arguments from the caller's registers, stack and
// console memory, writing its result, resolving the handles it was given, and ending the program
// when a mod misuses it. Each export is a body over one `ModCall`; `mod_export` turns a body and
// the export's name into the function registered for mods, so the name is written once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/register_context.h"
#include "vantorui/theme.h"
#include "vantorui/ui_context.h"

namespace vantorui {
class Element;
class Style;
}  // namespace vantorui

namespace vantorui::api {

class ModCall {
public:
    ModCall(std::uint8_t* rdram, vantor::RegisterContext* ctx, const char* function)
        : rdram_(rdram), ctx_(ctx), function_(function) {}

    // Arguments as the mod's calling convention numbers them: 1 to 4 in registers 4 to 7, 5 to 7
    // in the stack words at sp + 16, 20 and 24.
    std::uint32_t u32(unsigned argument) const;
    bool boolean(unsigned argument) const { return u32(argument) != 0; }
    float f32(unsigned argument) const;  // the bits of the integer slot, never a float register
    std::string string(unsigned argument) const { return string_at(u32(argument)); }
    Color colour(unsigned argument) const;

    // Console memory. Every address comes from the mod: one that leaves the committed memory is a
    // fatal mod error, never a host access outside it.
    std::string string_at(std::uint32_t address) const;
    std::uint32_t word_at(std::uint32_t address) const;
    // Resizes `out` to `count` and fills it with the bytes from `address` in console order.
    void copy_bytes(std::uint32_t address, std::uint64_t count, std::vector<std::uint8_t>& out) const;
    // A new block of the mod heap holding the text and a zero byte; its console address.
    std::uint32_t copy_to_heap(std::string_view text) const;

    void return_u32(std::uint32_t value) const;  // sign-extended into register 2
    void return_f32(float value) const;          // the low half of f0; the upper half stays

    // The handle rules. The style target is the open context's root for the root id, else a
    // resource of the open context. The element target also refuses the none id and plain
    // styles, with the export's own message.
    Style* style_target(unsigned argument) const;
    Element* element_target(unsigned argument, std::string_view message) const;
    // Of an element creator: none gives no parent, the root id the root of the context in
    // `context_argument`, anything else an element of the open context.
    Element* parent(unsigned context_argument, unsigned parent_argument) const;
    ContextId context(unsigned argument) const { return ContextId{u32(argument)}; }
    std::uint8_t* rdram() const { return rdram_; }

    // "Fatal error in mod - ..." in the error box, then the program ends with status 1 naming
    // the export and the check.
    [[noreturn]] void fail(std::string_view message,
                           std::source_location where = std::source_location::current()) const;

private:
    std::uint8_t* rdram_;
    vantor::RegisterContext* ctx_;
    const char* function_;
};

// A compile-time export name, so that a template can carry it.
template <std::size_t N>
struct ExportName {
    constexpr ExportName(const char (&text)[N]) { std::copy_n(text, N, name); }  // NOLINT: implicit on purpose
    char name[N];
};

using ExportBody = void(const ModCall& call);

struct ModExport {
    std::string_view name;
    vantor::GameFunction* function;
};

template <ExportName Reported, ExportBody* Body>
void run_export(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    Body(ModCall{rdram, ctx, Reported.name});
}

// The export registered as `Name`; its fatal exits report `Reported` (the name, unless it differs).
template <ExportName Name, ExportBody* Body, ExportName Reported = Name>
constexpr ModExport mod_export() {
    return {Name.name, &run_export<Reported, Body>};
}

// The style exports: the 59 registered before "vantorui_set_text" and the 11 after it.
std::span<const ModExport> style_exports_before_text();
std::span<const ModExport> style_exports_after_text();
// The texture and image-view exports.
std::span<const ModExport> image_exports();
// All of them, in registration order.
std::span<const ModExport> ui_exports();

}  // namespace vantorui::api
