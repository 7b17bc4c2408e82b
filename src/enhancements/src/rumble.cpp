/*
 * Runs the controllers' rumble motors from two sources: the game's own requests and the wheel spin
 * or slide of the car driven on a port. Both are kept in a per-port slot, and the motor is called
 * when their combined wish changes. Slip strength becomes an on/off pulse pattern that moves one
 * step with each slip update. The timeout counts VIs and ends the slip part once updates stop
 * coming. One mutex guards the slots, since the callers share them.
 */
#include "enhancements/rumble.h"

#include <algorithm>
#include <cmath>

#include "car_views.h"
#include "enhancements/game_options.h"
#include "enhancements/pedals.h"
#include "game_memory.h"
#include "vantorinput/rumble.h"

namespace vantor {

namespace {

using car_views::CarRecord;

// 24-byte controller-pak entries per port; the first byte's high nibble is the accessory kind
// (a rumble pak: not 0) and its low nibble the game's rumble pattern.
constexpr std::uint32_t pak_entries = 0x8019A2E0;
constexpr std::uint32_t pak_entry_size = 24;

constexpr std::int32_t controller_pak_ready = 0;
constexpr std::int32_t not_a_controller_pak = 11;

}  // namespace

Rumble::Rumble(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals, MotorCall motor,
               LogStreams logs)
    : switches_(std::move(switches)), options_(options), pedals_(pedals), motor_(motor), logs_(logs) {}

// The stronger of two ramps from 0 to 1, not their sum. Spin starts to count at 0.05 and is full
// at 0.40. The slide is a product, so it needs both speed and angle: speed 20 gives 0.5 and angle
// 17 gives 0.5, together 0.25. Spin and speed count by size alone, but a negative angle gives no
// slide.
double Rumble::slip_level(double spin, double angle, double speed, bool neutral) {
    const double spin_part = neutral ? 0.0 : std::clamp((std::fabs(spin) - 0.05) / 0.35, 0.0, 1.0);
    const double slide_part =
        std::clamp((std::fabs(speed) - 10.0) / 20.0, 0.0, 1.0) * std::clamp((angle - 4.0) / 26.0, 0.0, 1.0);
    return std::max(spin_part, slide_part);
}

// The number of motor-on steps in one pulse cycle, 0 to 3: level 0.25 gives ceil(0.5) = 1, level
// 0.5 gives ceil(1.25) = 2 and level 1 gives ceil(2.75) = 3.
std::uint32_t Rumble::pulses(double level) {
    if (level < 0.08) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(3.0, std::max(0.0, std::ceil(3.0 * level - 0.25))));
}

// The caller must hold mutex_. When one source ends while the other still wants the motor, nothing
// is sent and it keeps running.
void Rumble::decide(std::uint32_t port, Slot& slot) {
    const bool wanted = slot.game_request || slot.slip_on;
    if (wanted != slot.motor_on) {
        slot.motor_on = wanted;
        motor_(port, wanted);
    }
}

void Rumble::set_rumble(int port, bool on) {
    // A port without a slot is passed straight to the motor call, with no state kept for it.
    if (port < 0 || static_cast<std::uint32_t>(port) >= ports) {
        motor_(static_cast<std::size_t>(port), on);
        return;
    }
    std::lock_guard lock{mutex_};
    Slot& slot = slots_[port];
    slot.game_request = on;
    decide(static_cast<std::uint32_t>(port), slot);
}

void Rumble::apply_slip_rumble(std::uint8_t* rdram, std::uint32_t car_address) {
    if (options_.value(GameOption::slip_rumble) != 1 || !game_memory::is_game_record(car_address, CarRecord::size)) {
        return;
    }
    const std::optional<std::uint32_t> found = pedals_.live_port_of(car_address);
    if (!found) {
        return;
    }
    const std::uint32_t port = *found;
    const CarRecord car{rdram, car_address};
    // Only a rumble pak that the game leaves idle rumbles for the slip.
    const std::uint8_t pak = read_u8(rdram, pak_entries + pak_entry_size * port);
    // A level of 0 still goes through the slot update below, so a pulse that is running gets
    // switched off.
    const double level = (pak >> 4) == 0 || (pak & 0xF) != 0
                             ? 0.0
                             : slip_level(car.wheel_spin(), car.slip_angle(), car.speed(),
                                          car.gear() == car_views::gear::neutral);
    bool slip_on = false;
    {
        std::lock_guard lock{mutex_};
        Slot& slot = slots_[port];
        slot.last_slip_vi = vi_count_.load();
        // The on steps come first in the cycle: with 2 pulses, phases 0 and 1 run the motor and
        // later phases pause it.
        slot.slip_on = slot.phase < pulses(level);
        slot.phase = (slot.phase + 1) % pulse_cycle;
        slip_on = slot.slip_on;
        decide(port, slot);
    }
    if (switches_.rumble_log && level > 0.0) {
        std::fprintf(logs_.out, "[rumble] slip port %d %.2f %s\n", static_cast<int>(port), level, slip_on ? "on" : "off");
    }
}

void Rumble::rumble_timeout() {
    const std::uint32_t now = vi_count_.fetch_add(1) + 1;
    std::lock_guard lock{mutex_};
    for (std::uint32_t port = 0; port < ports; ++port) {
        Slot& slot = slots_[port];
        // Unsigned subtraction keeps the age right when the VI count wraps. A slot stopped in the
        // pause of its cycle is reset too, so the next slip starts with a pulse. The game's
        // request is not touched.
        if ((slot.slip_on || slot.phase != 0) && now - slot.last_slip_vi > slip_timeout) {
            slot.slip_on = false;
            slot.last_slip_vi = 0;
            slot.phase = 0;
            decide(port, slot);
        }
    }
}

// Only status 0 passes through; a 5, for example, becomes 11. The caller gets the mapped status
// whether or not logging is on.
std::int32_t Rumble::log_pak_probe(std::uint32_t port, std::int32_t status) const {
    // A controller pak sent to rumble set-up would be taken for a rumble pak.
    const std::int32_t result = status == controller_pak_ready ? status : not_a_controller_pak;
    if (switches_.rumble_log) {
        std::fprintf(logs_.out, "[rumble] boot pak probe port %d: %d -> %d\n", static_cast<int>(port), status, result);
    }
    return result;
}

void Rumble::log_rumble_motor(bool on) const {
    if (switches_.rumble_log) {
        std::fprintf(logs_.out, "[rumble] motor %s\n", on ? "start" : "stop");
    }
}

Rumble& process_rumble() {
    static Rumble rumble{process_port_switches(), process_game_options(), process_pedals().table(),
                         vantorinput::set_rumble};
    return rumble;
}

void set_rumble(int port, bool on) { process_rumble().set_rumble(port, on); }
void apply_slip_rumble(std::uint8_t* rdram, std::uint32_t car) { process_rumble().apply_slip_rumble(rdram, car); }
void rumble_timeout() { process_rumble().rumble_timeout(); }
std::int32_t log_pak_probe(std::uint32_t port, std::int32_t status) {
    return process_rumble().log_pak_probe(port, status);
}
void log_rumble_motor(std::uint32_t on) { process_rumble().log_rumble_motor(on != 0); }

}  // namespace vantor
