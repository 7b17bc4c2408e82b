// A native library that a mod's manifest lists: "f", and a second function under the same name as
// a function of the mod library, "exported".

#include <cstdint>

#include "vantor/register_context.h"

#define FIXTURE_EXPORT __attribute__((visibility("default")))

extern "C" {

FIXTURE_EXPORT std::int32_t vantor_api_version = 1;

FIXTURE_EXPORT void f(std::uint8_t*, vantor::RegisterContext* ctx) { ctx->r2 = 0xF; }
FIXTURE_EXPORT void exported(std::uint8_t*, vantor::RegisterContext* ctx) { ctx->r2 = 0xE; }

}  // extern "C"
