#include "zorv/display_list_processor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "zorv/rdp.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// "VX_DL_LOG": stopped tasks dump the commands they ran last.
bool commandLogging() {
    static const bool enabled = std::getenv("VX_DL_LOG") != nullptr;
    return enabled;
}

// The last 16 commands of a task, oldest first in the dump; slots never written dump as zeros.
class CommandHistory {
public:
    void record(uint32_t offset, const DisplayListCommand& command) {
        entries_[count_ % entries_.size()] = {offset, command.w0, command.w1};
        count_++;
    }

    void dump() const {
        for (uint32_t i = 0; i < entries_.size(); i++) {
            const Entry& entry = entries_[(count_ + i) % entries_.size()];
            std::fprintf(stderr, "[zorv]   %08X: %08X %08X\n", entry.offset, entry.w0, entry.w1);
        }
    }

private:
    struct Entry {
        uint32_t offset = 0;
        uint32_t w0 = 0;
        uint32_t w1 = 0;
    };
    std::array<Entry, 16> entries_ = {};
    uint32_t count_ = 0;
};

bool isSpriteFamily(const GBI& gbi) { return gbi.family == GBIFamily::S2DEX || gbi.family == GBIFamily::S2DEX2; }

DisplayListCommand* commandAt(uintptr_t address) { return reinterpret_cast<DisplayListCommand*>(address); }

}  // namespace

DisplayListProcessor::DisplayListProcessor() : extendedCommandDispatcher(gbiManager.getExtendedCommandDispatcher()) {}

void DisplayListProcessor::setState(State* newState) {
    state = newState;
    state->shared.displayListProcessor = this;
}

void DisplayListProcessor::loadMicrocode(uint32_t textAddress, uint32_t dataAddress, bool taskStart) {
    if (!taskStart) state->submitDrawCall();
    textAddress &= 0xFFFFF8;
    dataAddress &= 0xFFFFF8;
    const bool remembered = currentGBI != nullptr && textAddress == lastTextAddress && dataAddress == lastDataAddress;
    if (!remembered) {
        currentGBI = gbiManager.identify(state->rdram, textAddress, dataAddress);
        if (currentGBI != nullptr) {
            lastTextAddress = textAddress;
            lastDataAddress = dataAddress;
        } else {
            // Forgotten, so that the next task tries again.
            lastTextAddress = 0;
            lastDataAddress = 0;
            std::fprintf(stderr, "[zorv] unknown microcode (text 0x%06X, data 0x%06X)\n", textAddress, dataAddress);
        }
    }
    useGBI(currentGBI, taskStart);
}

void DisplayListProcessor::useGBI(GBI* gbi, bool taskStart) {
    currentGBI = gbi;
    state->rdp->s2dexMicrocode = gbi != nullptr && isSpriteFamily(*gbi);
    if (gbi == nullptr) return;
    state->rsp->setGBIConstants(*gbi);
    const GBICallback callback = taskStart ? gbi->taskStartCallback : gbi->microcodeReloadCallback;
    if (callback != nullptr) callback(*state);
}

void DisplayListProcessor::processTask(uint32_t displayListAddress) {
    State& s = *state;
    s.displayListTimer.start();
    s.displayListAddress = displayListAddress;
    s.displayListCounter++;
    s.applyRDRAMChanges();
    if (currentGBI == nullptr) {
        std::fprintf(stderr, "[zorv] task 0x%08X skipped: unknown microcode\n", displayListAddress);
        s.displayListTimer.end();
        return;
    }
    // A task stopped inside a called list leaves its returns behind; they are not this task's.
    s.displayListDepth = 0;
    s.displayListNestingExceeded = false;
    if (displayListAddress != 0) {
        // The RSP fetches display lists in 64-bit words, ignoring the low three address bits.
        DisplayListCommand* start = commandAt(reinterpret_cast<uintptr_t>(s.rdram.base()) + (displayListAddress & ~7u));
        if (commandLogging()) {
            run<true>(start);
        } else {
            run<false>(start);
        }
    }
    s.displayListTimer.end();
}

void DisplayListProcessor::processDisplayLists(uint32_t startAddress, uint32_t) { processTask(startAddress); }

template <bool logging>
void DisplayListProcessor::run(DisplayListCommand* start) {
    State& s = *state;
    CommandHistory history;
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.rdram.base());
    // Commands lie in [0, size - 8]; a cursor below the base wraps to a large offset.
    const bool roomForACommand = s.rdram.size() >= sizeof(DisplayListCommand);
    const uint64_t lastOffset = roomForACommand ? s.rdram.size() - sizeof(DisplayListCommand) : 0;
    const auto offsetOf = [base](const DisplayListCommand* command) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(command) - base);
    };
    const auto stop = [&](const char* format, auto... arguments) {
        std::fprintf(stderr, format, s.displayListAddress, arguments...);
        if constexpr (logging) history.dump();
    };
    const auto outsideRDRAM = [&](const DisplayListCommand* command) {
        if (roomForACommand && offsetOf(command) <= lastOffset) return false;
        stop("[zorv] display list of task 0x%08X left RDRAM (offset 0x%llX), task stopped\n",
             static_cast<unsigned long long>(offsetOf(command)));
        return true;
    };

    // The loop keeps the cursor, the table and the extended opcode in registers, reading the last
    // two again after each handler, the only code that changes them. An opcode of 0x100 matches no
    // command: the extended GBI is off.
    const auto extendedSelector = [this] { return extendedOpcode != 0 ? uint32_t{extendedOpcode} : 0x100u; };
    const GBI* gbi = currentGBI;
    uint32_t extended = extendedSelector();
    DisplayListCommand* command = start;
    if (outsideRDRAM(command)) return;
    const DisplayListCommand* const last = commandAt(base + lastOffset);
    for (uint32_t remaining = commandBudget;; remaining--) {
        if (remaining == 0) {
            stop("[zorv] task 0x%08X stopped: more than %u commands\n", commandBudget);
            return;
        }
        if constexpr (logging) history.record(static_cast<uint32_t>(offsetOf(command)), *command);
        const uint32_t opcode = command->opcode();
        DisplayListHandler handler;
        if (opcode == extended) {
            handler = extendedCommandDispatcher;
        } else {
            if (gbi == nullptr) {
                stop("[zorv] task 0x%08X stopped: it loaded an unknown microcode\n");
                return;
            }
            handler = gbi->handlers[opcode];
        }
        // An empty entry: a command of no effect (the syncs and no-ops, many of them) or none of
        // this family's; it costs no call. Without logging, the run of such commands that follows
        // is skipped in a loop of its own, bounded by the budget and the end of RDRAM together.
        if (handler == nullptr) {
            DisplayListCommand* next = command + 1;
            if constexpr (!logging) {
                const uint64_t inside = (offsetOf(last) - offsetOf(command)) / sizeof(DisplayListCommand);
                const DisplayListCommand* const runEnd = next + std::min<uint64_t>(inside, remaining - 1);
                while (next != runEnd) {
                    const uint32_t nextOpcode = next->opcode();
                    if (nextOpcode == extended || gbi->handlers[nextOpcode] != nullptr) break;
                    next++;
                }
                remaining -= static_cast<uint32_t>(next - command - 1);
            }
            command = next;
            // From a command inside RDRAM only the end can be passed.
            if (command > last) {
                outsideRDRAM(command);
                return;
            }
            continue;
        }
        DisplayListCommand* cursor = command;
        handler(s, cursor);
        gbi = currentGBI;
        extended = extendedSelector();
        if (cursor == nullptr) {
            if (s.displayListNestingExceeded) {
                stop("[zorv] task 0x%08X stopped: display lists nested deeper than %u\n", State::displayListStackDepth);
            }
            return;
        }
        // In addresses: a jump may have aimed the cursor anywhere, and the check comes after.
        command = commandAt(reinterpret_cast<uintptr_t>(cursor) + sizeof(DisplayListCommand));
        if (outsideRDRAM(command)) return;
    }
}

}  // namespace Zorv
