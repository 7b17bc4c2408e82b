/*
 * Handlers that steer the walk through a display list: calls and branches move the cursor with the
 * help of the state's list stack, and the full sync closes the frame and raises the DP interrupt.
 * G_LOAD_UCODE takes its second address from rdpHalf1, so a G_RDPHALF_1 must have run before it.
 */
#include "zorv/display_list_processor.h"
#include "zorv/gbi_handlers.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {

void extNoop(State&, DisplayListCommand*&) {}

void GBICommon::G_DL(State& state, DisplayListCommand*& cursor) {
    const bool call = cursor->bits0(16, 1) == 0;  // else a branch: no return
    const uint32_t target = state.rsp->fromSegmentedMasked(cursor->w1);
    // A refused push leaves the cursor as it is, so the call is skipped and not entered without a
    // way back.
    if (call && !state.pushDisplayList(cursor)) return;
    state.jumpTo(cursor, target);
}

void GBICommon::G_ENDDL(State& state, DisplayListCommand*& cursor) { cursor = state.popDisplayList(); }

void GBICommon::G_RDPHALF_1(State& state, DisplayListCommand*& cursor) { state.rdpHalf1 = cursor->w1; }

void GBICommon::G_RDPHALF_2(State& state, DisplayListCommand*& cursor) { state.rdpHalf2 = cursor->w1; }

// The new microcode's table runs from the next command on.
void GBICommon::G_LOAD_UCODE(State& state, DisplayListCommand*& cursor) {
    state.shared.displayListProcessor->loadMicrocode(cursor->w1, state.rdpHalf1, false);
}

void RDPCommands::G_RDPFULLSYNC(State& state, DisplayListCommand*&) {
    state.fullSync();
    state.raiseDPInterrupt();
}

}  // namespace Zorv
