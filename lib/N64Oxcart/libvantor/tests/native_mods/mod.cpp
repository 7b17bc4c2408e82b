// A native mod library as a mod's build makes one: two functions ("mod_func_0" and the export
// "exported"), the variables the program fills, and variants that leave one symbol out.
// FIXTURE_API_VERSION (when defined) becomes "vantor_api_version"; FIXTURE_NO_DO_BREAK leaves out
// "do_break"; FIXTURE_HELPER makes mod_func_0 call into the helper library.

#include <cstdint>

#include "vantor/register_context.h"

using vantor::GameFunction;
using vantor::RegisterContext;

#define FIXTURE_EXPORT __attribute__((visibility("default")))

extern "C" {

#ifdef FIXTURE_HELPER
std::int64_t fixture_helper_value();
#else
static std::int64_t fixture_helper_value() { return 0; }
#endif

#ifdef FIXTURE_API_VERSION
FIXTURE_EXPORT std::int32_t vantor_api_version = FIXTURE_API_VERSION;
#endif

// Marked, so a test can tell what the program wrote from what it left alone.
FIXTURE_EXPORT GameFunction* imported_funcs[2] = {};
FIXTURE_EXPORT GameFunction* reference_symbol_funcs[3] = {};
FIXTURE_EXPORT std::uint32_t base_event_index = 0xFFFFFFFFu;
FIXTURE_EXPORT void (*vantor_trigger_event)(std::uint8_t*, RegisterContext*, std::uint32_t) = nullptr;
FIXTURE_EXPORT GameFunction* (*get_function)(std::uint32_t) = nullptr;
FIXTURE_EXPORT void (*cop0_status_write)(RegisterContext*, std::uint32_t) = nullptr;
FIXTURE_EXPORT std::int64_t (*cop0_status_read)(RegisterContext*) = nullptr;
FIXTURE_EXPORT void (*switch_error)(const char*, std::uint32_t, std::uint32_t) = nullptr;
#ifndef FIXTURE_NO_DO_BREAK
FIXTURE_EXPORT void (*do_break)(std::uint32_t) = nullptr;
#endif
FIXTURE_EXPORT std::int32_t* reference_section_addresses = nullptr;
FIXTURE_EXPORT std::int32_t section_addresses[2] = {};

// v0 = the helper's value + a0.
FIXTURE_EXPORT void mod_func_0(std::uint8_t*, RegisterContext* ctx) { ctx->r2 = fixture_helper_value() + ctx->r4; }

// Calls its first import and the event trigger.
FIXTURE_EXPORT void exported(std::uint8_t* rdram, RegisterContext* ctx) {
    imported_funcs[0](rdram, ctx);
    vantor_trigger_event(rdram, ctx, base_event_index);
}

}  // extern "C"
