/*
 * Checks each graphics task's display list before it is used, and replaces a bad one with a single
 * end command so that the task still completes. A walk follows calls, branches and segment
 * changes, and stops at the first command that is unknown or points outside RDRAM. Lists that pass
 * and lie in the port's own two buffers then face a second test, which empties those that were
 * submitted before or built around a frontend overlay load. The checker lives for the whole
 * process and keeps its totals and last accepted builds between tasks.
 */
#include "enhancements/display_list_check.h"

#include <cstdlib>

#include "enhancements/game_hooks.h"
#include "game_memory.h"

namespace vantor {

namespace {

// Drops the top three address bits, so 0x80123456 becomes 0x00123456.
constexpr std::uint32_t physical_mask = 0x1FFFFFFF;
// Bits 23 to 28: one of them set puts a physical address at 8 MiB or above. The top three bits are
// ignored, so 0x80700000 passes and 0x00800000 does not.
constexpr std::uint32_t outside_rdram_bits = 0x1F800000;
constexpr std::uint32_t wide_colour_image = 0x800;
constexpr std::uint32_t statistics_interval = 600;

// The port's two display-list buffers, one after the other.
constexpr std::uint32_t port_buffers_end = port_display_lists[1] + (port_display_lists[1] - port_display_lists[0]);

// Opcodes 12 to 174 are rejected, apart from the extended one.
bool is_known_opcode(std::uint32_t opcode) { return opcode < 12 || opcode > 174 || opcode == gbi::extended; }

// A command's address: a KSEG0 address as it stands, else segment-relative.
std::uint32_t command_address(const DisplayListWalker& walker, std::uint32_t w1) {
    if ((w1 & 0x80000000u) != 0) {
        return w1;
    }
    // The low 24 bits are the offset: with a segment base of 0x200000, 0x06001000 resolves to
    // 0x201000.
    return (w1 & 0xFFFFFF) + walker.segment_base(w1);
}

// Turns the list into a single end command, unless it does not lie whole in RDRAM.
void empty_list(std::uint8_t* rdram, std::uint32_t list) {
    if (!game_memory::is_game_record(list, 8)) {
        return;
    }
    // The RSP fetches commands from the 8-aligned address below a misaligned one.
    const std::uint32_t first = list & ~7u;
    // The opcode sits in the top byte of a command's first word.
    write_u32(rdram, first, gbi::end << 24);
    write_u32(rdram, first + 4, 0);
}

}  // namespace

DisplayListCheckSwitches read_display_list_check_switches() {
    // Being set is enough, whatever the value. The stale_log switch is not read here;
    // process_display_list_check fills it in.
    return {.off = std::getenv("VX_DLCHECK_OFF") != nullptr,
            .statistics = std::getenv("VX_DLCHECK_LOG") != nullptr,
            .buffer_log = std::getenv("VX_TASKLOG2") != nullptr};
}

// Follows the list from a physical address and returns the number of commands read, plus the fault
// that stopped it, if there was one. It only reads memory; emptying the list is left to report.
DisplayListCheck::Walk DisplayListCheck::walk(const std::uint8_t* rdram, std::uint32_t start) {
    // Segment bases and return addresses from the previous task must not carry over into this one.
    walker_.reset();
    std::uint32_t p = start;
    for (std::uint32_t count = 1;; ++count) {
        // A list that branches back to itself has no end, so the number of commands is bounded.
        if (count > command_limit) {
            return {command_limit, Fault{"display list never ends", p, {}}};
        }
        const std::optional<DisplayListCommand> read = DisplayListWalker::read(rdram, p);
        if (!read) {
            // The command at p could not be read, so it is not counted; a list that starts outside
            // RDRAM reports 0.
            return {count - 1, Fault{"display list outside RDRAM", p, {}}};
        }
        const DisplayListCommand command = *read;
        const std::uint32_t opcode = command.opcode();
        const auto fault = [&](const char* message) { return Walk{count, Fault{message, p, command}}; };
        if (!is_known_opcode(opcode)) {
            return fault("unknown command");
        }
        switch (opcode) {
            case gbi::texture_image:
            case gbi::depth_image:
                if ((command_address(walker_, command.w1) & outside_rdram_bits) != 0) {
                    return fault("image outside RDRAM");
                }
                break;
            case gbi::colour_image:
                if ((command.w0 & wide_colour_image) != 0 ||
                    (command_address(walker_, command.w1) & outside_rdram_bits) != 0) {
                    return fault("colour image out of range");
                }
                break;
            case gbi::call: {
                const std::uint32_t target = command_address(walker_, command.w1) & physical_mask;
                // The last allowed target leaves room for one whole 8-byte command.
                if (target > rdram_bytes - 8) {
                    return fault("call outside RDRAM");
                }
                // A call comes back to the command after it, so that address is pushed. A branch
                // never returns and takes up no nesting depth.
                if (!command.is_branch() && !walker_.push({p + 8, 0})) {
                    return fault("calls nested too deep");
                }
                p = target;
                // Skips the step of 8 at the bottom of the loop, which would miss the target's
                // first command.
                continue;
            }
            case gbi::end:
                // An end inside a called list resumes its caller; with nothing left to pop, the
                // whole list has ended without a fault.
                if (const std::optional<DisplayListWalker::Return> back = walker_.pop()) {
                    p = back->address;
                    continue;
                }
                return {count, std::nullopt};
            case gbi::move_word:
                if (command.sets_segment()) {
                    // Stored as a physical address, so that command_address yields physical
                    // addresses for segment-relative words.
                    walker_.set_segment(command, command.w1 & physical_mask);
                }
                break;
            default:
                break;
        }
        p += 8;
    }
}

// Does nothing for a task that yields no display list. A fault empties the list and ends the check
// there, so the buffer test sees only lists that passed the walk.
void DisplayListCheck::check_display_list(std::uint8_t* rdram, std::uint32_t task, const TaskFrameState& state) {
    const std::optional<std::uint32_t> task_list = graphics_task_display_list(rdram, task);
    if (!task_list) {
        return;
    }
    const std::uint32_t data = *task_list;
    const std::uint32_t list = data | 0x80000000u;

    // With the walk switched off the result is zero commands and no fault, and the stale-buffer
    // test below still runs.
    const Walk result = switches_.off ? Walk{0, std::nullopt} : walk(rdram, data & physical_mask);
    ++tasks_;
    commands_ += result.commands;
    if (result.fault) {
        report(rdram, list, result, state.frame);
        return;
    }
    // The average covers all tasks so far, not just the last interval.
    if (switches_.statistics && tasks_ % statistics_interval == 0) {
        std::fprintf(log_, "[gfxtask] %llu tasks checked, %.0f commands each\n",
                     static_cast<unsigned long long>(tasks_),
                     static_cast<double>(commands_) / static_cast<double>(tasks_));
    }
    if (list >= port_display_lists[0] && list < port_buffers_end) {
        check_port_buffer(rdram, list, state);
    }
}

// Needs walk.fault to be set. Only the first printed_errors faults are logged, but the list is
// emptied each time.
void DisplayListCheck::report(std::uint8_t* rdram, std::uint32_t list, const Walk& walk, std::uint32_t frame) {
    if (errors_ < printed_errors) {
        const Fault& fault = *walk.fault;
        std::fprintf(log_, "[gfxtask] f%u task 0x%08X: %s at 0x%08X (%08X %08X) after %u commands: emptied\n", frame,
                     list, fault.message, fault.address | 0x80000000u, fault.command.w0, fault.command.w1,
                     walk.commands);
    }
    ++errors_;
    empty_list(rdram, list);
}

// A list is accepted only if its build was not accepted before at this address, no overlay load
// was counted since it was built, and the overlay was not loaded while it was built.
void DisplayListCheck::check_port_buffer(std::uint8_t* rdram, std::uint32_t list, const TaskFrameState& state) {
    const std::uint32_t buffer = list < port_display_lists[1] ? 0 : 1;
    const FrameBufferRecord& built = state.buffers[buffer];
    if (switches_.buffer_log) {
        std::fprintf(log_, "[task] f%u dl %08X buffer %u built f%u loads %u/%u stale %d front %d\n", state.frame, list,
                     buffer, built.built_frame, built.overlay_loads, state.overlay_loads, built.overlay_loaded ? 1 : 0,
                     state.overlay_loaded ? 1 : 0);
    }
    const auto submitted = submitted_.find(list);
    // A list accepted with build frame 120 and submitted again still showing frame 120 was not
    // rebuilt in between, so it counts as stale.
    const bool resubmitted = submitted != submitted_.end() && submitted->second == built.built_frame;
    if (!resubmitted && built.overlay_loads == state.overlay_loads && !built.overlay_loaded) {
        // Only accepted lists are remembered; an emptied one leaves the earlier entry as it was.
        submitted_.insert_or_assign(list, built.built_frame);
        return;
    }
    if (switches_.stale_log) {
        std::fprintf(log_, "[gfxtask] task 0x%08X stale (built on f%u): emptied\n", list, built.built_frame);
    }
    empty_list(rdram, list);
}

DisplayListCheck& process_display_list_check() {
    static DisplayListCheck check{[] {
        DisplayListCheckSwitches switches = read_display_list_check_switches();
        // Stale messages follow the game hooks' task log switch, so this first call also creates
        // the hooks object if it does not exist yet.
        switches.stale_log = process_game_hooks().switches().task_log_mode.has_value();
        return switches;
    }()};
    return check;
}

void check_display_list(std::uint8_t* rdram, std::uint32_t task) {
    // Gathers the frame counter, both buffer records and the overlay state here, so the checker
    // itself works from plain values.
    TaskFrameState state;
    const TrackView& view = process_track_view();
    state.frame = view.frame_counter();
    state.buffers[0] = view.frame_buffer(0);
    state.buffers[1] = view.frame_buffer(1);
    state.overlay_loads = frontend_overlay_load_count();
    state.overlay_loaded = frontend_overlay_loaded();
    process_display_list_check().check_display_list(rdram, task, state);
}

}  // namespace vantor
