/*
 * Turns analog trigger amounts into upper limits for the throttle and brake that the game works
 * out from its buttons. apply_pedal_input runs per controller port and fills that port's entry in
 * table_ with a car, two caps and a live flag; set_pedal_car then names the car being stepped, and
 * apply_pedal_caps lowers its pedals to the caps. While a replay is recorded the caps are kept by
 * the address of the replay entry, and playback looks them up again. A cap of 1.0 leaves the pedal
 * as the game shaped it.
 */
#include "enhancements/pedals.h"

#include <algorithm>

#include "car_views.h"
#include "enhancements/driving_aids.h"
#include "enhancements/frame_pacing.h"
#include "enhancements/game_options.h"
#include "game_memory.h"
#include "vantorinput/console_input.h"
#include "vantorinput/game_input.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"

namespace vantor {

namespace {

using car_views::CarRecord;

constexpr std::uint32_t pad_records = 0x800F1420;  // 6 bytes per port
constexpr std::uint32_t pad_record_size = 6;
constexpr std::uint16_t button_a = 0x8000;
constexpr std::uint16_t button_b = 0x4000;

// A replay-poll record counts while it is this many polls old or younger.
constexpr std::uint32_t replay_poll_age = 3;
// A kept entry serves the replay entries up to this many bytes above it.
constexpr std::uint32_t kept_entry_reach = 16;
constexpr std::uint32_t replay_log_period = 60;
constexpr std::uint32_t cap_log_period = 30;

}  // namespace

// Car 0 marks an entry without a car, so it is ruled out before the search; otherwise it would
// match unused ports.
bool PedalTable::is_player_car(std::uint32_t car) const {
    return car != 0 && std::ranges::any_of(entries_, [car](const PedalEntry& e) { return e.car == car; });
}

// Counts down from the last port, so if two live ports hold the same car the higher one is
// returned. Ports in replay playback are not live and are passed over.
std::optional<std::uint32_t> PedalTable::live_port_of(std::uint32_t car) const {
    for (std::uint32_t port = pedal_ports; port-- > 0;) {
        if (car != 0 && entries_[port].car == car && entries_[port].live) {
            return port;
        }
    }
    return std::nullopt;
}

float shape_pedal(float amount) { return amount <= 0.04f ? 0.0f : std::min(1.0f, (amount - 0.04f) / 0.96f); }

// Takes the largest value among both binding slots of the controller and keyboard profiles, so
// whichever device is pressed furthest wins. A negative profile index means no profile and is
// skipped. While the UI captures input the result is 0.
float read_analog_game_input(std::uint32_t player, vantorinput::GameInput input) {
    if (vantorinput::is_ui_capturing_input()) {
        return 0.0f;
    }
    const bool single = vantorinput::is_single_player_mode();
    const std::int32_t profiles[2] = {
        single ? vantorinput::get_sp_controller_profile_index()
               : vantorinput::get_player_profile_index(player, vantorinput::InputDevice::Controller),
        single ? vantorinput::get_sp_keyboard_profile_index()
               : vantorinput::get_player_profile_index(player, vantorinput::InputDevice::Keyboard),
    };
    float value = 0.0f;
    for (const std::int32_t profile : profiles) {
        if (profile < 0) {
            continue;
        }
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const vantorinput::InputField field = vantorinput::get_input_binding(profile, input, slot);
            value = std::max(value, vantorinput::get_input_field_value(static_cast<int>(player), field));
        }
    }
    return std::clamp(value, 0.0f, 1.0f);
}

Pedals::Pedals(PortSwitches switches, const GameOptionSource& options, const FramePacing& pacing,
               TractionControl& traction, AnalogSource analog, LogStreams logs)
    : switches_(std::move(switches)),
      options_(options),
      pacing_(pacing),
      traction_(traction),
      analog_(std::move(analog)),
      logs_(logs) {}

void Pedals::play_back(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t entry) {
    PedalEntry& pedals = table_.entry(port);
    // upper_bound finds the first kept address above the entry; one step back gives the nearest at
    // or below it. An entry kept at 0x100 therefore serves 0x100 to 0x110. Without a usable match
    // the caps stay at the 1.0 set by apply_pedal_input.
    auto kept = kept_.upper_bound(entry);
    if (kept != kept_.begin()) {
        --kept;
        const auto& [address, values] = *kept;
        // A word changed since it was kept belongs to another replay.
        if (entry - address <= kept_entry_reach && game_memory::is_game_record(address, 4) &&
            values.word == read_u32(rdram, address)) {
            pedals.throttle = values.throttle;
            pedals.brake = values.brake;
        }
    }
    if (switches_.replay_log && playback_calls_++ % replay_log_period == 0) {
        std::fprintf(logs_.out, "[replay] port %d play entry %08X throttle %.2f brake %.2f\n", static_cast<int>(port),
                     entry, pedals.throttle, pedals.brake);
    }
}

void Pedals::read_caps(const std::uint8_t* rdram, std::uint32_t port, std::uint32_t pad, PedalEntry& entry) const {
    // With the option at any value but 1 both caps are full, and the pedals act as plain buttons.
    if (options_.value(GameOption::analog_triggers) != 1) {
        entry.throttle = entry.brake = 1.0f;
        return;
    }
    const float t = analog_(port, vantorinput::GameInput::A);
    const float o = analog_(port, vantorinput::GameInput::B);
    const std::uint16_t buttons = read_u16(rdram, pad);
    const bool a = (buttons & button_a) != 0;
    const bool b = (buttons & button_b) != 0;
    // A button that says otherwise than its analog amount (a digital binding) leaves the pedal
    // as the game shapes it.
    if (switches_.pedal_test && port == 0) {
        // The test amount stands in for the trigger on port 0 while A is held, and goes through
        // the same dead zone as a real one.
        entry.throttle = a ? shape_pedal(static_cast<float>(*switches_.pedal_test)) : 1.0f;
    } else if ((a && t < 0.5f && !switches_.pedal_test) || (!a && t >= 0.5f) || (switches_.pedal_test && !a)) {
        entry.throttle = 1.0f;
    } else {
        entry.throttle = shape_pedal(t);
    }
    // Button and trigger have to agree about the 0.5 mark. B held with 0.76 gives a cap of 0.75,
    // while B held with 0.3 looks like a digital press and gives 1.0.
    entry.brake = (b && o < 0.5f) || (!b && o >= 0.5f) ? 1.0f : shape_pedal(o);
}

void Pedals::apply_pedal_input(std::uint8_t* rdram, std::uint32_t controls, std::uint32_t pad) {
    // Only an address at the exact start of a port's record is taken. For example 0x800F142C is 12
    // bytes in, which gives port 2.
    if (pad < pad_records || pad >= pad_records + pedal_ports * pad_record_size ||
        (pad - pad_records) % pad_record_size != 0) {
        return;
    }
    const std::uint32_t port = (pad - pad_records) / pad_record_size;
    PedalEntry& entry = table_.entry(port);
    // Reset on every poll, so nothing from an earlier poll survives when playback finds no kept
    // caps. The car's address is worked back from that of its controls.
    entry = {controls - CarRecord::controls_offset, 1.0f, 1.0f, false};

    std::optional<std::uint32_t> record_at;
    const ReplayPoll poll = port < 2 ? pacing_.replay_poll(port) : ReplayPoll{};
    // Ages of 0, 1 and 2 polls pass. The unsigned difference stays right when the poll counter
    // wraps.
    if (poll.kind != ReplayPollKind::never && poll.entry != 0 && pacing_.poll_count() - poll.poll < replay_poll_age) {
        entry.live = poll.kind != ReplayPollKind::played_back;
        if (poll.kind == ReplayPollKind::played_back) {
            play_back(rdram, port, poll.entry);
            return;
        }
        record_at = poll.entry;
    } else {
        entry.live = true;
    }

    read_caps(rdram, port, pad, entry);
    if (record_at && game_memory::is_game_record(*record_at, 4)) {
        // The word now at the replay address is stored with the caps, so play_back can tell
        // whether the memory has since been reused.
        kept_.insert_or_assign(*record_at, KeptEntry{read_u32(rdram, *record_at), entry.throttle, entry.brake});
    }
    if (switches_.replay_log && input_calls_++ % replay_log_period == 0) {
        std::fprintf(logs_.out, "[replay] port %d %s entry %08X throttle %.2f brake %.2f (%zu kept)\n",
                     static_cast<int>(port), record_at ? "rec" : "live", record_at.value_or(0), entry.throttle,
                     entry.brake, kept_.size());
    }
}

// Runs once for the throttle and once, with which equal to 1, for the brake. Caps only ever lower
// a pedal. The loop goes on after a match, so if two ports share the car the lower cap wins.
void Pedals::apply_pedal_caps(std::uint8_t* rdram, std::uint32_t which) {
    const bool brake_step = which == 1;
    for (std::uint32_t port = 0; port < pedal_ports; ++port) {
        const PedalEntry& entry = table_.entry(port);
        if (entry.car == 0 || entry.car != pedal_car_ || !game_memory::is_game_record(entry.car, CarRecord::size)) {
            continue;
        }
        const CarRecord car{rdram, entry.car};
        const double cap = brake_step ? entry.brake : entry.throttle;
        if (brake_step && car.brake() > cap) {
            car.set_brake(cap);
        } else if (!brake_step && car.throttle() > cap) {
            car.set_throttle(cap);
        }
        // Traction control comes after the cap, so it works on the pedal the player is really
        // allowed.
        traction_.traction_control(rdram, entry.car, brake_step);
        if (!brake_step && switches_.pedal_log && cap_logs_++ % cap_log_period == 0) {
            std::fprintf(logs_.err, "[pedals] car %08X throttle cap %.2f pedal %.3f speed %.2f\n", entry.car,
                         entry.throttle, car.throttle(), car.road_speed());
        }
    }
}

Pedals& process_pedals() {
    static Pedals pedals{process_port_switches(), process_game_options(), process_frame_pacing(),
                         process_traction_control()};
    return pedals;
}

void apply_pedal_input(std::uint8_t* rdram, std::uint32_t controls, std::uint32_t pad) {
    process_pedals().apply_pedal_input(rdram, controls, pad);
}

void set_pedal_car(std::uint32_t car) { process_pedals().set_pedal_car(car); }

void apply_pedal_caps(std::uint8_t* rdram, std::uint32_t which) { process_pedals().apply_pedal_caps(rdram, which); }

}  // namespace vantor
