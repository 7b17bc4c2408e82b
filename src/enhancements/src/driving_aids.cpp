/*
 * Two optional driving aids that act on the game's car records in RDRAM. Traction control lowers
 * the throttle when the wheels spin or the car slides. The automatic gearbox works as a pair of
 * hooks around the game's own gear step: the first swaps the port's shift points into a table
 * shared by the cars, the second puts the old ones back and may drop a gear when coasting. The
 * gearbox remembers one pending car between its hooks, so at most one swap is outstanding.
 */
#include "enhancements/driving_aids.h"

#include <algorithm>
#include <cmath>

#include "car_views.h"
#include "enhancements/game_options.h"
#include "enhancements/pedals.h"
#include "enhancements/track_view.h"
#include "game_calls.h"

namespace vantor {

using car_views::CarRecord;

TractionControl::TractionControl(PortSwitches switches, const GameOptionSource& options, FrameCounter frame,
                                 LogStreams logs)
    : switches_(std::move(switches)), options_(options), frame_(std::move(frame)), logs_(logs) {}

// Both limits fall in a straight line and the stricter one wins. Spin 0.03 gives 1 - 0.02 / 0.04 =
// 0.5; at speed 20 an angle of 5 gives 1 - 4 / 5 = 0.2, so the cap is 0.2. At speeds up to 15, in
// either direction, the angle is ignored.
double TractionControl::throttle_cap(double spin, double angle, double speed) {
    // Full throttle up to 1 % spin, none from 5 %; at speed, full up to 1 degree of slide, none from 6.
    const double spin_cap = std::clamp(1.0 - (spin - 0.01) / 0.04, 0.0, 1.0);
    if (std::fabs(speed) <= 15.0) {
        return spin_cap;
    }
    return std::min(spin_cap, std::clamp(1.0 - (angle - 1.0) / 5.0, 0.0, 1.0));
}

// Does nothing on a brake step, with the option off, for an address that is not a whole car
// record, or in neutral.
void TractionControl::traction_control(std::uint8_t* rdram, std::uint32_t car_address, bool brake_step) {
    if (brake_step || options_.value(GameOption::traction_control) != 1 ||
        !game_memory::is_game_record(car_address, CarRecord::size)) {
        return;
    }
    const CarRecord car{rdram, car_address};
    if (car.gear() == car_views::gear::neutral) {
        return;
    }
    const double spin = car.wheel_spin();
    const double angle = car.slip_angle();
    const double cap = throttle_cap(spin, angle, car.speed());
    // The cap only ever lowers the throttle; a driver already below it keeps the pedal position.
    if (car.throttle() > cap) {
        car.set_throttle(cap);
    }
    // The counter moves only while logging is on, giving one line for every four calls that get
    // this far. The throttle printed is the value after the cap.
    if (switches_.traction_log && calls_++ % 4 == 0) {
        std::fprintf(logs_.err, "[tc] f%u gear %d speed %.1f spin %.3f angle %.1f thr %.2f brk %.2f cap %.2f\n",
                     frame_(), int{car.gear()}, std::fabs(car.speed()), spin, angle, car.throttle(), car.brake(), cap);
    }
}

AutoGearbox::AutoGearbox(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals,
                         LogStreams logs)
    : switches_(std::move(switches)), options_(options), pedals_(pedals), logs_(logs) {}

// Needs a pending swap, since entry_ and saved_ have meaning only between the two hooks. Clearing
// pending_car_ marks the table as the game's again.
void AutoGearbox::restore(std::uint8_t* rdram) {
    write_f32(rdram, entry_, saved_[0]);
    write_f32(rdram, entry_ + 4, saved_[1]);
    pending_car_ = 0;
}

void AutoGearbox::apply_auto_gearbox(std::uint8_t* rdram, std::uint32_t car_address) {
    // A step that never reached its second hook would leave the port's points in the shared
    // table for every other car.
    if (pending_car_ != 0) {
        restore(rdram);
    }
    if (options_.value(GameOption::auto_gearbox) != 1 || !pedals_.is_player_car(car_address) ||
        !game_memory::is_game_record(car_address, CarRecord::size)) {
        return;
    }
    const std::uint32_t index = CarRecord{rdram, car_address}.shift_point_index();
    // Limits the write to table entries 0 to 63.
    if (index > 63) {
        return;
    }
    pending_car_ = car_address;
    // Each entry is two floats, 8 bytes in all: the upshift point, then the downshift point. Index
    // 5 starts 40 bytes into the table.
    entry_ = shift_points + 8 * index;
    saved_[0] = read_f32(rdram, entry_);
    saved_[1] = read_f32(rdram, entry_ + 4);
    write_f32(rdram, entry_, upshift_rpm);
    write_f32(rdram, entry_ + 4, downshift_rpm);
}

// Second hook, after the game's gear step. Without a pending car the first hook changed nothing,
// so there is nothing to undo.
void AutoGearbox::log_gear_shift(std::uint8_t* rdram, const RegisterContext& ctx) {
    if (pending_car_ == 0) {
        return;
    }
    // Built before restore, which sets pending_car_ to 0.
    const CarRecord car{rdram, pending_car_};
    restore(rdram);
    const std::int16_t gear = car.gear();
    // The coast test switch makes both pedals read as released, so the coasting rule can be tried
    // with a pedal held down.
    const bool accelerating = !switches_.gear_coast_test && car.accelerate_control() != 0;
    const bool braking = !switches_.gear_coast_test && car.brake_control() != 0;
    // Coasting in third gear or above at low revolutions drops a gear.
    if (!accelerating && !braking && gear >= 3 && car.engine_speed() <= downshift_rpm) {
        // Uses the game's own shift function, on a copy of the registers so that the hooked code
        // finds its own unchanged.
        game_calls::call_on_copy(rdram, ctx, game_calls::shift_gear, {car.address()});
    }
    if (switches_.gear_log && gear != last_logged_gear_) {
        std::fprintf(logs_.out, "[gear] car %08X gear %d at %.0f RPM\n", car.address(), car.gear() - 1,
                     car.engine_speed());
        last_logged_gear_ = gear;
    }
}

TractionControl& process_traction_control() {
    static TractionControl traction{process_port_switches(), process_game_options(), port_frame_counter};
    return traction;
}

AutoGearbox& process_auto_gearbox() {
    static AutoGearbox gearbox{process_port_switches(), process_game_options(), process_pedals().table()};
    return gearbox;
}

void traction_control(std::uint8_t* rdram, std::uint32_t car, bool brake_step) {
    process_traction_control().traction_control(rdram, car, brake_step);
}

void apply_auto_gearbox(std::uint8_t* rdram, std::uint32_t car) { process_auto_gearbox().apply_auto_gearbox(rdram, car); }

void log_gear_shift(std::uint8_t* rdram, RegisterContext* ctx) { process_auto_gearbox().log_gear_shift(rdram, *ctx); }

}  // namespace vantor
