#pragma once

// Right before the game starts a graphics task, the check walks the task's display list and
// empties tasks that would make the renderer read garbage (an unknown command, a list that never
// ends, a read outside RDRAM, calls nested too deep, a colour image out of range) and stale tasks
// of the port's own display-list buffers: built before the front-end overlay was last loaded or
// while it was loaded, or submitted already. An emptied task still runs and signals completion;
// its list is a single end command.
//
// The walk bounds command, call and image addresses only: vertex, matrix and texture addresses
// stay for the renderer to bound on every read it makes. Graphics thread only.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "enhancements/display_list_walker.h"
#include "enhancements/track_view.h"

namespace vantor {

struct DisplayListCheckSwitches {
    bool off = false;         // "VX_DLCHECK_OFF": no walk
    bool statistics = false;  // "VX_DLCHECK_LOG": every 600th task, the mean length
    bool buffer_log = false;  // "VX_TASKLOG2": one line per task in the port's buffers
    bool stale_log = false;   // "VX_TASKLOG": stale tasks
};

// All but "VX_TASKLOG", which the game hooks' task log reads (`GameHookSwitches`).
DisplayListCheckSwitches read_display_list_check_switches();

// What the frame builder and the ROM-read hook know when a task goes out.
struct TaskFrameState {
    std::uint32_t frame = 0;
    FrameBufferRecord buffers[2];
    std::uint32_t overlay_loads = 0;
    bool overlay_loaded = false;
};

class DisplayListCheck {
public:
    static constexpr std::uint32_t command_limit = 400000;
    static constexpr std::uint32_t printed_errors = 40;

    explicit DisplayListCheck(DisplayListCheckSwitches switches, std::FILE* log = stderr)
        : switches_(switches), log_(log) {}

    // On the OSTask record at `task`; acts only on graphics tasks.
    void check_display_list(std::uint8_t* rdram, std::uint32_t task, const TaskFrameState& state);

    std::uint64_t tasks_checked() const { return tasks_; }
    std::uint64_t commands_walked() const { return commands_; }
    std::uint32_t errors() const { return errors_; }

private:
    struct Fault {
        const char* message;
        std::uint32_t address;
        DisplayListCommand command;
    };
    struct Walk {
        std::uint32_t commands;
        std::optional<Fault> fault;
    };

    Walk walk(const std::uint8_t* rdram, std::uint32_t start);
    void report(std::uint8_t* rdram, std::uint32_t list, const Walk& walk, std::uint32_t frame);
    void check_port_buffer(std::uint8_t* rdram, std::uint32_t list, const TaskFrameState& state);

    DisplayListCheckSwitches switches_;
    std::FILE* log_;
    DisplayListWalker walker_;
    std::uint64_t tasks_ = 0;
    std::uint64_t commands_ = 0;
    std::uint32_t errors_ = 0;

    // Display list of the port's buffers -> the frame its buffer was built in, for the lists let run.
    std::unordered_map<std::uint32_t, std::uint32_t, GameAddressHash> submitted_;
};

// The process's check, with its switches read at the first call, and the game's call.
DisplayListCheck& process_display_list_check();
void check_display_list(std::uint8_t* rdram, std::uint32_t task);

}  // namespace vantor
