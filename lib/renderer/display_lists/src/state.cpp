#include "zorv/state.h"

#include <atomic>

#include "platform/utf.h"
#include "zorv/display_list_processor.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"
#include "zorv/workload_queue.h"

namespace Zorv {

FileDialogFilter::FileDialogFilter(std::string_view description, std::string_view pattern)
    : description(platform::utf8_to_utf16(description)), pattern(platform::utf8_to_utf16(pattern)) {}

State::State(uint8_t* rdram, uint32_t* miIntr, CheckInterrupts checkInterrupts, uint64_t rdramSize)
    : rdram(rdram, rdramSize),
      miIntr(miIntr),
      checkInterrupts(checkInterrupts),
      rsp(std::make_unique<RSP>(this)),
      rdp(std::make_unique<RDP>(this)) {
    rsp->reset();
}

State::~State() = default;

void State::raiseDPInterrupt() {
    // The runtime's threads read and clear the register too.
    std::atomic_ref(*miIntr).fetch_or(miInterruptDP);
    checkInterrupts();
}

void State::raiseSPInterrupt() {
    std::atomic_ref(*miIntr).fetch_or(miInterruptSP);
    checkInterrupts();
}

Workload& State::currentWorkload() { return shared.workloadQueue->workloads[shared.workloadQueue->writeCursor]; }

void State::flushPendingWorkload() {
    if (pendingWorkloadCount == 0) return;
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& newest = queue.workloads[queue.previousCursor()];
    newest.batchEnd = 1;
    newest.presentId = presentCounter;
    screenWorkloadId = lastWorkloadId;
    pendingWorkloadCount = 0;
    pendingFramebufferAddress = 0;
    queue.publishWorkloads();
}

bool State::pushDisplayList(DisplayListCommand*& cursor) {
    if (displayListDepth == displayListStackDepth) {
        displayListNestingExceeded = true;
        cursor = nullptr;
        return false;
    }
    displayListStack[displayListDepth++] = cursor;
    return true;
}

DisplayListCommand* State::popDisplayList() {
    return displayListDepth > 0 ? displayListStack[--displayListDepth] : nullptr;
}

void State::jumpTo(DisplayListCommand*& cursor, uint32_t address) const {
    // One command before the target, in addresses: the loop steps onto it and checks it.
    cursor = reinterpret_cast<DisplayListCommand*>(reinterpret_cast<uintptr_t>(rdram.base()) + address -
                                                   sizeof(DisplayListCommand));
}

void State::setExtendedOpcode(uint8_t opcode) { shared.displayListProcessor->extendedOpcode = opcode; }

void State::clearExtendedOpcode() { shared.displayListProcessor->extendedOpcode = 0; }

void State::setInterpolationWrap(uint16_t s, uint16_t t) {
    interpolationWrap = {static_cast<int16_t>(s) / 4.0f, static_cast<int16_t>(t) / 4.0f, {}};
}

void State::beginS2DCommand(uint64_t key) {
    if (key == s2dCommand.key) return;
    submitDrawCall();
    s2dCommand.drawCallCount = 0;
    s2dCommand.key = key;
}

void State::endS2DCommand() {
    if (s2dCommand.key == 0) return;
    submitDrawCall();
    if (s2dCommand.drawCallCount > 0) currentWorkload().s2dCommands.push_back(s2dCommand);
    s2dCommand.key = 0;
}

}  // namespace Zorv
