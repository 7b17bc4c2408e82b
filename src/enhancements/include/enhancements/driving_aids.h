#pragma once

// Traction control and the automatic gearbox of player cars. Traction control ("traction_control"
// on) cuts a player car's throttle back while its driven wheels spin or it slides at speed; it
// runs from the throttle cap of the pedals. The gearbox ("auto_gearbox" at "Custom") gives a
// player car with an automatic transmission later shift points for the game's shift logic, and
// drops a gear while the car coasts; AI cars keep the game's points. Game threads only.

#include <cstdint>

#include "enhancements/port_switches.h"
#include "vantor/register_context.h"

namespace vantor {

class GameOptionSource;
class PedalTable;

class TractionControl {
public:
    TractionControl(PortSwitches switches, const GameOptionSource& options, FrameCounter frame, LogStreams logs = {});

    // The throttle cap of 0..1 for a spin and a slip angle at a speed.
    static double throttle_cap(double spin, double angle, double speed);

    void traction_control(std::uint8_t* rdram, std::uint32_t car, bool brake_step);

private:
    PortSwitches switches_;
    const GameOptionSource& options_;
    FrameCounter frame_;
    LogStreams logs_;
    std::uint32_t calls_ = 0;
};

class AutoGearbox {
public:
    static constexpr std::uint32_t shift_points = 0x80093158;  // 64 entries: f32 up-shift, down-shift RPM
    static constexpr float upshift_rpm = 9000.0f;
    static constexpr float downshift_rpm = 5500.0f;

    AutoGearbox(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals, LogStreams logs = {});

    // Just before and after the game's automatic shift logic of one car.
    void apply_auto_gearbox(std::uint8_t* rdram, std::uint32_t car);
    void log_gear_shift(std::uint8_t* rdram, const RegisterContext& ctx);

private:
    // Puts the pending car's table entry back.
    void restore(std::uint8_t* rdram);

    PortSwitches switches_;
    const GameOptionSource& options_;
    const PedalTable& pedals_;
    LogStreams logs_;

    std::uint32_t pending_car_ = 0;
    std::uint32_t entry_ = 0;
    float saved_[2] = {};
    std::int32_t last_logged_gear_ = -1;
};

// The process's aids and the calls of the translated game.
TractionControl& process_traction_control();
AutoGearbox& process_auto_gearbox();
void traction_control(std::uint8_t* rdram, std::uint32_t car, bool brake_step);
void apply_auto_gearbox(std::uint8_t* rdram, std::uint32_t car);
void log_gear_shift(std::uint8_t* rdram, RegisterContext* ctx);

}  // namespace vantor
