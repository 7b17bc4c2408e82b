#pragma once

// Analog pedals: with "analog_triggers" on, a car driven from a controller port has its throttle
// and brake capped at how far the inputs bound to A and B are pressed. Replays keep only the
// digital buttons, so the amounts of each recorded replay entry are kept too, and used again
// when that replay plays back in the same run. The pedal table filled here is the port's record
// of which car each player drives: traction control, the gearbox, slip rumble, AI braking and
// the wall hooks look players' cars up in it. Game threads only, one at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "enhancements/port_switches.h"

namespace vantorinput {
enum class GameInput : std::uint32_t;
}

namespace vantor {

class FramePacing;
class GameOptionSource;
class TractionControl;

inline constexpr std::uint32_t pedal_ports = 4;

struct PedalEntry {
    std::uint32_t car = 0;  // the car record driven from the port; 0 before any
    float throttle = 1.0f;  // caps, 0..1 (1: none)
    float brake = 1.0f;
    bool live = false;  // not playing a replay back
};

class PedalTable {
public:
    const PedalEntry& entry(std::uint32_t port) const { return entries_[port]; }
    PedalEntry& entry(std::uint32_t port) { return entries_[port]; }
    // A car that a controller port drives.
    bool is_player_car(std::uint32_t car) const;
    // The highest port that drives `car` live.
    std::optional<std::uint32_t> live_port_of(std::uint32_t car) const;

private:
    std::array<PedalEntry, pedal_ports> entries_{};
};

// The pedal curve: nothing up to 4 %, full at 100 %.
float shape_pedal(float amount);

// How far a player presses a game input, 0..1: the largest value of the input's bindings in the
// player's controller and keyboard profiles; 0 while a UI captures input.
float read_analog_game_input(std::uint32_t player, vantorinput::GameInput input);

class Pedals {
public:
    using AnalogSource = std::function<float(std::uint32_t player, vantorinput::GameInput input)>;

    Pedals(PortSwitches switches, const GameOptionSource& options, const FramePacing& pacing,
           TractionControl& traction, AnalogSource analog = read_analog_game_input, LogStreams logs = {});

    // After a car's controls are read from the pad record at `pad`.
    void apply_pedal_input(std::uint8_t* rdram, std::uint32_t controls, std::uint32_t pad);
    // First in each pedal step: the car whose pedal is shaped.
    void set_pedal_car(std::uint32_t car) { pedal_car_ = car; }
    // After a pedal is shaped (which: 0 throttle, 1 brake).
    void apply_pedal_caps(std::uint8_t* rdram, std::uint32_t which);

    const PedalTable& table() const { return table_; }
    std::size_t kept_entries() const { return kept_.size(); }

private:
    struct KeptEntry {
        std::uint32_t word;  // the replay entry when it was recorded
        float throttle, brake;
    };
    // Copies the caps kept for a replay entry being played back, when they are still its own.
    void play_back(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t entry);
    void read_caps(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t pad, PedalEntry& entry) const;

    PortSwitches switches_;
    const GameOptionSource& options_;
    const FramePacing& pacing_;
    TractionControl& traction_;
    AnalogSource analog_;
    LogStreams logs_;

    PedalTable table_;
    std::map<std::uint32_t, KeptEntry> kept_;  // by replay-entry address
    std::uint32_t pedal_car_ = 0;
    std::uint32_t playback_calls_ = 0, input_calls_ = 0, cap_logs_ = 0;
};

// The process's pedals and the calls of the translated game.
Pedals& process_pedals();
void apply_pedal_input(std::uint8_t* rdram, std::uint32_t controls, std::uint32_t pad);
void set_pedal_car(std::uint32_t car);
void apply_pedal_caps(std::uint8_t* rdram, std::uint32_t which);

}  // namespace vantor
