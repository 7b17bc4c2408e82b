/*
 * Keeps one process-wide set of frontend hooks, default-constructed on first use; setting replaces
 * the whole set, not single hooks.
 */
#include "vantorinput/frontend_hooks.h"

#include <utility>

namespace vantorinput {
namespace {

FrontendHooks& hooks_slot() {
    static FrontendHooks hooks;
    return hooks;
}

}  // namespace

void set_frontend_hooks(FrontendHooks hooks) { hooks_slot() = std::move(hooks); }

const FrontendHooks& frontend_hooks() { return hooks_slot(); }

}  // namespace vantorinput
