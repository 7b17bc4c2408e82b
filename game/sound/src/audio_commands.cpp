// The command writer and the bounds of the list being built.

#include "game/audio_commands.h"

#include "vantor/rdram.h"

namespace game::audio {

namespace {

// The list being built. Only the thread that builds a frame touches it, and game threads run one
// at a time.
struct ListBounds {
    bool active = false;
    std::uint32_t end = 0;
    bool full = false;
};
ListBounds bounds;

constexpr std::uint32_t command_bytes = 8;

}  // namespace

void CommandWriter::write(std::uint32_t w0, std::uint32_t w1) {
    if (bounds.active && (at_ > bounds.end || bounds.end - at_ < command_bytes)) {
        bounds.full = true;
        return;
    }
    vantor::write_u32(rdram_, at_, w0);
    vantor::write_u32(rdram_, at_ + 4, w1);
    at_ += command_bytes;
}

CommandListBounds::CommandListBounds(std::uint32_t end) { bounds = {true, end, false}; }

CommandListBounds::~CommandListBounds() { bounds = {}; }

bool CommandListBounds::full() const { return bounds.full; }

}  // namespace game::audio
