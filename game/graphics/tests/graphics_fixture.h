#pragma once

// The game's graphics code on a console memory cleared as the boot leaves it, with the game data
// it reads written by the test, the real sprite and system libraries bound at their addresses, and
// recording fakes of the task builders that later code supplies.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/scheduler.h"
#include "game/sprites.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"

namespace graphics_test {

struct Command {
    std::uint32_t w0, w1;
    bool operator==(const Command&) const = default;
};
inline void PrintTo(const Command& c, std::ostream* out) {
    *out << std::hex << std::uppercase << c.w0 << ' ' << c.w1;
}
using Commands = std::vector<Command>;

// The builders that the frame loop calls by address, in the order the calls came.
struct BuilderCall {
    std::string builder;
    std::uint32_t argument;  // a0, or the view being drawn for the track and model tasks
    bool operator==(const BuilderCall&) const = default;
};
inline void PrintTo(const BuilderCall& c, std::ostream* out) { *out << c.builder << ' ' << std::hex << c.argument; }
extern std::vector<BuilderCall> builder_calls;

inline constexpr std::uint32_t microcode_text(std::uint32_t index) { return 0x80070000 + 0x100 * index; }
inline constexpr std::uint32_t microcode_data(std::uint32_t index) { return 0x80078000 + 0x100 * index; }

class GraphicsTest : public testsupport::GameCodeTest {
protected:
    GraphicsTest();
    ~GraphicsTest() override;

    Commands read_commands(std::uint32_t from, std::uint32_t to) const {
        Commands out;
        for (std::uint32_t at = from; at < to; at += 8) {
            out.push_back({rdram.read_u32(at), rdram.read_u32(at + 4)});
        }
        return out;
    }
    // The commands a display-list pointer word has moved past since `from`.
    Commands written_since(std::uint32_t from, std::uint32_t pointer_word) const {
        return read_commands(from, rdram.read_u32(pointer_word));
    }

    // The records sent to the scheduler's task queue, in order.
    std::vector<std::uint32_t> submitted() const { return os.messages_in(game::Scheduler::graphics_queue); }

    std::uint8_t* base() { return rdram.base(); }

    testsupport::FakeConsoleOs os{rdram};
};

}  // namespace graphics_test
