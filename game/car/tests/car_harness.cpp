#include "car_harness.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "game/addresses.h"
#include "game/call.h"
#include "game/host_calls.h"
#include "game/matrices.h"
#include "game/objects.h"
#include "game/sections.h"

namespace car_test {

using namespace game;

namespace {

// Where the builders put the objects they make, clear of the game's own memory.
constexpr std::uint32_t built_objects = 0x80400000;
// Where the harness's own calls leave their results.
constexpr std::uint32_t polar_results = 0x804F0000;
// The two doubles at polar_results fill the 16 bytes before this address, and the three floats
// stored here end at 0x804F001C, short of the matrix.
constexpr std::uint32_t transform_results = 0x804F0010;
// Overwritten for each rotation in turned_in_order, so a rotation has to be applied before the
// next one is built.
constexpr std::uint32_t rotation_matrix = 0x804F0040;

// The neighbours' calls that the car code makes and the harness records.
constexpr std::pair<std::uint32_t, const char*> recorded_routines[] = {
    {address::play_sound_effect, "play_sound_effect"},
    {address::stop_sound_effect, "stop_sound_effect"},
    {address::start_car_engine_sound, "start_car_engine_sound"},
    {address::update_car_engine_sound, "update_car_engine_sound"},
    {address::update_car_sound_state, "update_car_sound_state"},
    {address::reset_car_sound_slot, "reset_car_sound_slot"},
    {address::update_car_surface_sound, "update_car_surface_sound"},
    {address::update_car_effect_sound, "update_car_effect_sound"},
    {address::request_rumble, "request_rumble"},
    {address::request_rumble_pattern, "request_rumble_pattern"},
    {address::update_player_controls_and_camera, "update_player_controls_and_camera"},
    {address::reset_car_camera, "reset_car_camera"},
    {address::update_sprite_animation, "update_sprite_animation"},
    {address::add_model_to_render_list, "add_model_to_render_list"},
};

// Each GAME_ROUTINE entry of the included list becomes an address paired with its name as text;
// the constructor uses the text in its failure message.
constexpr std::pair<std::uint32_t, const char*> untranslated_routines[] = {
#define GAME_ROUTINE(address, name) {address, #name},
#include "game/main_section.inc"
};

void plant_constants(testsupport::Rdram& rdram) {
    for (const GlobalF64 turn : {wrap_turn_f64_800AB560, backward_turn_f64_800AB568, forward_turn_f64_800AB578}) {
        rdram.write_f64(turn.address, full_turn);
    }
    // The car code divides degrees by these before multiplying by a radians factor of pi: 90 / 180
    // * pi is a quarter turn.
    for (const GlobalF64 half : {backward_half_turn_f64_800AB570, forward_half_turn_f64_800AB580,
                                 offset_angle_divisor_f64_800AB540, sine_angle_divisor_f64_800AB5C8}) {
        rdram.write_f64(half.address, half_turn);
    }
    rdram.write_f64(turn_reciprocal_f64_800AB558.address, turn_reciprocal);
    // This factor is a single and already includes the division by 180, unlike the doubles planted
    // below.
    rdram.write_f32(axis_rotation_factor_data_f32_800AD640.address, rotation_factor);
    for (const GlobalF64 factor : {plane_radians_f64_800AB550, offset_radians_f64_800AB548, sine_radians_f64_800AB5D0,
                                   approach_rise_radians_f64_800AB798, approach_fall_radians_f64_800AB7A0,
                                   product_radians_f64_800AB918, scaled_sine_radians_f64_800AB928}) {
        rdram.write_f64(factor.address, pi);
    }
}

}  // namespace

// The division is done in single precision and the product in double, then rounded to single. Keep
// these roundings: tests compare results for exact equality, and a different order can change the
// last bit.
float game_radians(float degrees) { return static_cast<float>(static_cast<double>(degrees / 180.0f) * pi); }
// The sine is rounded to single and widened again, so it is not the ideal value: 180 degrees gives
// about -8.7e-8, because the single nearest pi lies slightly above pi.
double game_sine(float degrees) { return static_cast<float>(std::sin(static_cast<double>(game_radians(degrees)))); }
double game_cosine(float degrees) { return static_cast<float>(std::cos(static_cast<double>(game_radians(degrees)))); }

// Passing x first to atan2 measures the angle from the z axis: (1, 0) gives 90 and (0, -1) gives
// 180.
float direction_degrees(double x, double z) {
    auto degrees = static_cast<float>(std::atan2(x, z) * (180.0 / pi));
    // atan2 covers -180 to 180, so the negative half moves up by a turn: (-1, 0) gives -90, then
    // 270.
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    return degrees;
}

CarTest::CarTest() {
    for (const FunctionEntry& entry : main_code_section().functions) {
        bind(entry.address, entry.function);
    }
    std::set<std::uint32_t> recorded;
    for (const auto& [address, name] : recorded_routines) {
        fakes.bind(address, name);
        recorded.insert(address);
    }
    fakes.bind(address::update_car_track_section, "update_car_track_section",
               [this](std::uint8_t* memory, vantor::RegisterContext* registers) {
                   const TrackProbeSet set{memory, argument(memory, registers, 0)};
                   // Walks the probes as one contiguous array starting at first_probe; a count of
                   // zero or less writes nothing.
                   for (std::int16_t i = 0; i < set.count().get(); ++i) {
                       const TrackProbe probe{memory, set.first_probe().get() + TrackProbe::size * i};
                       const auto scripted = wall_angles.find(probe.address());
                       // Writes the angle on every call, so a value left by an earlier frame is
                       // replaced by -1 when nothing is scripted. A scripted 0 stays a real angle.
                       probe.wall_angle().set(scripted != wall_angles.end() ? scripted->second : -1.0f);
                   }
               });
    recorded.insert(address::update_car_track_section);
    // The two doubles arrive in the floating-point argument registers f12 and f14, and the single
    // result goes back in f0.
    fakes.bind(address::atan2_degrees, "atan2_degrees", [](std::uint8_t*, vantor::RegisterContext* registers) {
        registers->f0.fl = direction_degrees(registers->f12.d, registers->f14.d);
    });
    recorded.insert(address::atan2_degrees);
    for (const auto& [address, name] : untranslated_routines) {
        if (!recorded.contains(address)) {
            // ADD_FAILURE does not stop the test, so a run can report several unexpected routines.
            // The name is copied into the closure, and no result register is set.
            fakes.bind(address, name, [routine = std::string(name)](std::uint8_t*, vantor::RegisterContext*) {
                ADD_FAILURE() << "the car code called " << routine << ", which the car harness does not model";
            });
        }
    }
    plant_constants(rdram);

    // The hook lambdas capture nothing and find the test through this static pointer, so it has to
    // be set before a hook can run.
    recording_ = this;
    // Starting from the defaults leaves the hooks that are not replaced below with their default
    // behaviour.
    HostCalls hooks = default_host_calls();
    // The memory pointer is not recorded; the words go in as arguments 0 and 1, and the remaining
    // two are zero.
    hooks.apply_pedal_input = [](std::uint8_t*, std::uint32_t controls, std::uint32_t pad) {
        recording_->hook_called("apply_pedal_input", {controls, pad});
    };
    hooks.set_pedal_car = [](std::uint32_t car) { recording_->hook_called("set_pedal_car", {car}); };
    hooks.apply_pedal_caps = [](std::uint8_t*, std::uint32_t which) { recording_->hook_called("apply_pedal_caps", {which}); };
    hooks.apply_auto_gearbox = [](std::uint8_t*, std::uint32_t car) {
        recording_->hook_called("apply_auto_gearbox", {car});
    };
    hooks.log_gear_shift = [](std::uint8_t*, vantor::RegisterContext*) {
        recording_->hook_called("log_gear_shift", {});
    };
    hooks.wall_test_hold = [](std::uint8_t*, std::uint32_t car) { recording_->hook_called("wall_test_hold", {car}); };
    hooks.apply_slip_rumble = [](std::uint8_t*, std::uint32_t car) { recording_->hook_called("apply_slip_rumble", {car}); };
    hooks.wall_test_harness = [](std::uint8_t*, std::uint32_t car) {
        recording_->hook_called("wall_test_harness", {car});
    };
    hooks.extend_car_collision_flags = [](std::uint32_t flags) {
        recording_->hook_called("extend_car_collision_flags", {flags});
        // The added bits are read after the hook's action has run, so an action can still change
        // them. Flags 0x3 with 0x100 added return 0x103.
        return flags | recording_->collision_flags_added;
    };
    hooks.wall_pushout = [](std::uint8_t*, vantor::RegisterContext*, std::uint32_t car) {
        recording_->hook_called("wall_pushout", {car});
    };
    hooks.drop_repeated_part_draw = [](std::uint8_t*) { recording_->hook_called("drop_repeated_part_draw", {}); };
    host_calls() = hooks;
}

// The default table goes back first, so no installed hook can reach the pointer once it is null.
CarTest::~CarTest() {
    host_calls() = default_host_calls();
    recording_ = nullptr;
}

// Records the call before running its action, so the action finds its own call already in the
// list. The action receives the local copy, which stays valid even if it appends to or clears
// `fakes.calls`.
void CarTest::hook_called(std::string name, std::array<std::uint32_t, 4> args) {
    const testsupport::RecordedCall call{std::move(name), args, {}, {}, {}};
    fakes.calls.push_back(call);
    // Looks up `call.name` because `name` has been moved from.
    if (const auto action = hook_actions.find(call.name); action != hook_actions.end()) {
        action->second(call);
    }
}

void CarTest::expect_results(std::initializer_list<DoubleResult> cases) {
    for (const DoubleResult& c : cases) {
        // Exact comparison without a tolerance; a failing row prints its `what` and the remaining
        // rows still run.
        EXPECT_EQ(call_f64(c.function, c.args), c.expected) << c.what;
    }
}

void CarTest::plant(std::initializer_list<std::pair<GlobalF64, double>> constants) {
    for (const auto& [constant, value] : constants) {
        rdram.write_f64(constant.address, value);
    }
}

std::pair<double, double> CarTest::polar(double radius, double angle) {
    call(address::polar_to_plane, {polar_results, polar_results + 8, radius, angle});
    return {rdram.read_f64(polar_results), rdram.read_f64(polar_results + 8)};
}

CarTest::Point3 CarTest::transformed(std::uint32_t matrix, Point3 point) {
    call(address::transform_point_fixed,
         {matrix, point[0], point[1], point[2], transform_results, transform_results + 4, transform_results + 8});
    return {rdram.read_f32(transform_results), rdram.read_f32(transform_results + 4),
            rdram.read_f32(transform_results + 8)};
}

// The output of one rotation is the input of the next, so the list order matters; an empty list
// returns the point unchanged.
CarTest::Point3 CarTest::turned_in_order(Point3 point, std::initializer_list<std::pair<float, Point3>> rotations) {
    for (const auto& [degrees, axis] : rotations) {
        call(address::make_rotate_matrix, {rotation_matrix, degrees, axis[0], axis[1], axis[2]});
        point = transformed(rotation_matrix, point);
    }
    return point;
}

std::vector<std::string> CarTest::called(
    const std::function<std::string(const testsupport::RecordedCall&)>& described) const {
    std::vector<std::string> names;
    for (const testsupport::RecordedCall& call : fakes.calls) {
        // Calling an empty std::function throws, so the default argument is tested first and the
        // plain name is used.
        const std::string text = described ? described(call) : std::string{};
        names.push_back(text.empty() ? call.name : text);
    }
    return names;
}

// Takes the next slot and does not reuse slots within a test: the first object is at 0x80400000,
// the second GameObject::size above it. Nothing is written to the slot.
std::uint32_t CarTest::new_object() { return built_objects + GameObject::size * objects_built_++; }

CarObject CarTest::car_object(std::uint16_t car_number) {
    const CarObject object{rdram.base(), new_object()};
    object.car_number().set(car_number);
    // The object built last becomes the current one, so a test that builds several must select the
    // one it wants to run.
    current_object_u32_800DB5D0.set(rdram.base(), object.address());
    return object;
}

CarRecord CarTest::car_record(std::uint16_t car_number) {
    // Car numbers start at 1: car 1 is at the table's base and car 2 one record further.
    return {rdram.base(), car_table_80162E20 + CarRecord::size * (car_number - 1u)};
}

CarSpecification CarTest::specification(const CarRecord& car, std::uint32_t car_index) {
    // The index counts from 0 and is independent of the car number; the caller chooses the
    // pairing.
    const CarSpecification record{rdram.base(), car_specifications_8015FD98 + CarSpecification::size * car_index};
    car.specification_address().set(record.address());
    return record;
}

CarParameters CarTest::parameters(const CarRecord& car, std::uint32_t model_index) {
    const CarParameters record{rdram.base(), car_parameters_80093660 + CarParameters::size * model_index};
    car.parameters_address().set(record.address());
    return record;
}

std::array<WheelStepState, CarRecord::wheels> CarTest::wheels(const CarRecord& car) {
    const auto wheel = [&](unsigned index) {
        const WheelStepState state{rdram.base(), GameObject{rdram.base(), new_object()}.step_state_address()};
        state.probe_set().count().set(1);
        state.probe_set().first_probe().set(state.probe().address());
        car.wheel_address(index).set(state.address());
        return state;
    };
    // Braced initialisers are evaluated left to right, so the wheels take their object slots in
    // index order.
    return {wheel(0), wheel(1), wheel(2), wheel(3)};
}

BodyTrackRecord CarTest::body_track_record(const CarRecord& car) {
    const BodyTrackRecord body{rdram.base(), GameObject{rdram.base(), new_object()}.step_state_address()};
    body.probe_set().count().set(1);
    body.probe_set().first_probe().set(body.probe().address());
    car.body_track_record_address().set(body.address());
    return body;
}

}  // namespace car_test
