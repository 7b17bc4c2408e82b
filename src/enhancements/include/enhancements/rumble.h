#pragma once

// Rumble: every port's motor request meets the port's slip rumble in one slot, which turns the
// motor on while either wants it. Slip rumble ("slip_rumble" on) pulses the motor of a live
// player's pad while the car's wheels spin or it slides, up to 3 of every 6 VIs; the per-VI
// time-out silences a car that is no longer updated. The game's boot-time pak probe goes on to
// set up a rumble pak wherever it finds an accessory other than a controller pak.
//
// Threads: the game threads request the motor and update the slip, the OS runtime's threads may
// request too, the VI thread times the slip out; the slots are behind one mutex.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "enhancements/port_switches.h"

namespace vantor {

class GameOptionSource;
class PedalTable;

class Rumble {
public:
    static constexpr std::uint32_t ports = 4;
    static constexpr std::uint32_t pulse_cycle = 6;  // VIs
    // A slip not updated for more than this many VIs stops.
    static constexpr std::uint32_t slip_timeout = 6;

    using MotorCall = void (*)(std::size_t port, bool on);

    Rumble(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals, MotorCall motor,
           LogStreams logs = {});

    // The slip level 0..1 at which a car's pad rumbles: spin from 5 % (full at 40 %), or a slide
    // of more than 4 degrees above 10 km/h.
    static double slip_level(double spin, double angle, double speed, bool neutral);
    // How many of every 6 VIs the motor runs at a slip level.
    static std::uint32_t pulses(double level);

    // The game starts or stops a motor; ports of 4 or more go straight to the motor.
    void set_rumble(int port, bool on);
    // Once per car and frame, in the car dynamics.
    void apply_slip_rumble(std::uint8_t* rdram, std::uint32_t car);
    // First in every VI.
    void rumble_timeout();

    // The boot-time pak probe's status for a port: a working controller pak (0) stays one; any
    // other status says "not a controller pak", so that the probe sets up a rumble pak there.
    std::int32_t log_pak_probe(std::uint32_t port, std::int32_t status) const;
    void log_rumble_motor(bool on) const;

private:
    struct Slot {
        bool game_request = false;
        bool slip_on = false;
        bool motor_on = false;
        std::uint32_t last_slip_vi = 0;
        std::uint32_t phase = 0;
    };
    // Hands the wanted motor state to the motor when it changed; with `mutex_` held.
    void decide(std::uint32_t port, Slot& slot);

    PortSwitches switches_;
    const GameOptionSource& options_;
    const PedalTable& pedals_;
    MotorCall motor_;
    LogStreams logs_;

    std::mutex mutex_;  // guards slots_; the motor is called with it held
    Slot slots_[ports];
    std::atomic<std::uint32_t> vi_count_{0};
};

// The process's rumble (over the input mapping's motors) and its calls: the input record's
// set-rumble entry, the car dynamics, the VI callback and the rumble code's two hooks.
Rumble& process_rumble();
void set_rumble(int port, bool on);
void apply_slip_rumble(std::uint8_t* rdram, std::uint32_t car);
void rumble_timeout();
std::int32_t log_pak_probe(std::uint32_t port, std::int32_t status);
void log_rumble_motor(std::uint32_t on);

}  // namespace vantor
