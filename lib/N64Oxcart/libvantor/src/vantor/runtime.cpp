#include "vantor/runtime.h"

#include "vantor/overlays.h"
#include "vantor/register_context.h"

namespace vantor {

std::atomic<bool> exit_flag{false};

void run_thread_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t stack_pointer, std::uint32_t argument) {
    // Once games are registered with the runtime, the current game's entry is looked up here and
    // its thread-start callback runs just before the entry function.
    RegisterContext ctx;
    reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(stack_pointer);
    ctx.r4 = static_cast<std::int32_t>(argument);
    get_function(entry)(rdram, &ctx);
}

}  // namespace vantor
