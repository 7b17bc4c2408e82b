#pragma once

// What the sequence player and the command set share: the reader of a track's stream bytes and
// the calls that reach a track's synthesiser voice.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/sound_driver.h"
#include "vantor/rdram.h"

namespace game::sound_driver {

// Reads event and argument bytes in order from a stream address.
class EventReader {
public:
    EventReader(const std::uint8_t* rdram, std::uint32_t at) : rdram_(rdram), at_(at) {}

    std::uint32_t position() const { return at_; }

    std::uint8_t byte() { return vantor::read_u8(rdram_, at_++); }
    std::int8_t signed_byte() { return static_cast<std::int8_t>(byte()); }
    std::uint16_t big_endian16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // One byte below 0x80, or two bytes whose first is 0x80 or more: 15 bits.
    std::uint16_t number() {
        const std::uint16_t first = byte();
        if (first < 0x80) {
            return first;
        }
        return static_cast<std::uint16_t>((first & 0x7F) << 8 | byte());
    }

private:
    const std::uint8_t* rdram_;
    std::uint32_t at_;
};

// A voice call (game/synthesizer.h) on the voice of track `index`, with the call's own values.
template <GameArgument... Args>
GAME_HELPER void call_track_voice(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t routine,
                                  std::int32_t index, Args... values) {
    call(rdram, ctx, routine, sound_synth_driver_8019C910, track_voice(rdram, index), values...);
}

}  // namespace game::sound_driver
