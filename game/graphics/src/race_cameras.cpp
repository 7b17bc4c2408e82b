// The race cameras: the car half (camera buttons, view selection, smoothing, the car's camera
// block and its publishing) and the camera half (the view computations of the player's camera
// object), in address order.

#include <cmath>
#include <optional>

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/race_cameras.h"
#include "view_tasks.h"

using game::argument;

namespace {

using game::CameraCar;
using game::CarCamera;
using game::RaceCameraRecord;
using game::Vector3d;
using game::Vector3f;

// The target of the chase and orbit views: this far above the pivot, in the camera's frame.
constexpr Vector3f look_height{0.0f, 100.0f, 0.0f};
// The aims of the forward, rear and mounted kinds.
constexpr Vector3d aim_ahead{0.0, 2.0, 100.0};
constexpr Vector3d aim_behind{0.0, 2.0, -100.0};

CameraCar car_object(std::uint8_t* rdram) { return {rdram, game::current_object_u32_800DB5D0.get(rdram)}; }
CarCamera car_camera(std::uint8_t* rdram, std::uint32_t car) { return {rdram, car + CarCamera::in_car_record}; }
// The published record of a player (numbers from 1, unchecked as on the console).
RaceCameraRecord player_record(std::uint8_t* rdram, std::uint32_t player) {
    return {rdram, game::race_camera_records_80164DA0 + RaceCameraRecord::size * (player - 1)};
}
RaceCameraRecord current_player_record(std::uint8_t* rdram) {
    return player_record(rdram, car_object(rdram).car_number().get());
}

Vector3f narrowed(const Vector3d& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
// A sum of singles formed in double precision and rounded to a single, as the view keeps it.
Vector3f sum(const Vector3f& a, const Vector3f& b, const Vector3f& c = {}) {
    const auto add = [](float x, float y, float z) {
        return static_cast<float>(static_cast<double>(x) + static_cast<double>(y) + static_cast<double>(z));
    };
    return {add(a.x, b.x, c.x), add(a.y, b.y, c.y), add(a.z, b.z, c.z)};
}
Vector3d widened(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Stores a vector of the car's camera block through its game routine.
void store(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t routine, const CarCamera& camera,
           const Vector3d& value) {
    game::call(rdram, ctx, routine, camera.address(), value.x, value.y, value.z);
}

// set_camera_offset, _aim, _pivot and _angles: a vector into a block, or into the current
// player's record when the block is 0.
void set_block_vector(std::uint8_t* rdram, vantor::RegisterContext* ctx, RaceCameraRecord::Slot slot) {
    const auto [block, x, y, z] = game::arguments<std::uint32_t, double, double, double>(rdram, ctx);
    const RaceCameraRecord record = block != 0 ? RaceCameraRecord{rdram, block} : current_player_record(rdram);
    record.set_vector(slot, {x, y, z});
}

// The view offset of a table entry.
Vector3d view_entry(std::uint8_t* rdram, std::uint32_t table, std::uint32_t index) {
    const std::uint32_t entry = table + game::camera_view_size * index;
    return {vantor::read_f32(rdram, entry), vantor::read_f32(rdram, entry + 4), vantor::read_f32(rdram, entry + 8)};
}

// The rotation of a view computation: rotations joined in turn, on the game stack.
class ViewRotation {
public:
    ViewRotation(std::uint8_t* rdram, vantor::RegisterContext* ctx) : rdram_(rdram), ctx_(ctx), frame_(ctx, frame_size) {}

    // Turns `degrees` about `axis` after the rotations so far.
    ViewRotation& then(float degrees, const Vector3f& axis) {
        using namespace game::view_tasks;
        if (empty_) {
            rotation(rdram_, ctx_, matrix(), degrees, axis);
            empty_ = false;
        } else {
            rotation(rdram_, ctx_, scratch(), degrees, axis);
            concat(rdram_, ctx_, matrix(), scratch(), matrix());
        }
        return *this;
    }
    Vector3f turn(const Vector3f& point) const {
        return game::view_tasks::transform(rdram_, ctx_, matrix(), point, frame_.address(result_offset));
    }

private:
    static constexpr std::uint32_t matrix_offset = 0x10;  // above the home area of the calls
    static constexpr std::uint32_t scratch_offset = 0x50;
    static constexpr std::uint32_t result_offset = 0x90;
    static constexpr std::uint32_t frame_size = 0xA0;
    std::uint32_t matrix() const { return frame_.address(matrix_offset); }
    std::uint32_t scratch() const { return frame_.address(scratch_offset); }

    std::uint8_t* rdram_;
    vantor::RegisterContext* ctx_;
    game::StackFrame frame_;
    bool empty_ = true;
};

constexpr Vector3f x_axis{1.0f, 0.0f, 0.0f};
constexpr Vector3f y_axis{0.0f, 1.0f, 0.0f};
constexpr Vector3f z_axis{0.0f, 0.0f, 1.0f};

// What a view computation (a0 the ViewCamera, a1 the player's index from 0) reads of the
// player's record, as singles.
struct Placement {
    game::ViewCamera camera;
    Vector3f offset, aim, pivot, angles;
};
Placement placement(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto [camera, index] = game::arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const RaceCameraRecord record = player_record(rdram, index + 1);
    return {{rdram, camera},
            narrowed(record.offset()),
            narrowed(record.aim()),
            narrowed(record.pivot()),
            narrowed(record.angles())};
}

// The camera's eye, target and roll.
void look(const Placement& at, const Vector3f& eye, const Vector3f& target) {
    at.camera.set_eye(widened(eye));
    at.camera.set_target(widened(target));
    at.camera.set_roll(at.angles.z);
}

// The chase and orbit views: the eye at the turned offset from the point above the pivot, which
// it looks at.
void look_past_pivot(const Placement& at, const ViewRotation& rotation) {
    const Vector3f above = rotation.turn(look_height);
    look(at, sum(at.pivot, rotation.turn(at.offset), above), sum(at.pivot, above));
}

}  // namespace

// The camera of a car without a player's buttons: its mounted view, smoothed and published, with
// a1 as its heading and the heading it smooths towards.
GAME_FUNCTION(update_car_camera) {
    using namespace game;
    const auto [car, heading] = arguments<std::uint32_t, float>(rdram, ctx);
    const CameraCar object = car_object(rdram);
    object.state().set(object.state().get() | camera_mode::normal_once);
    call(rdram, ctx, address::set_camera_view, car, 1u);
    call(rdram, ctx, address::smooth_camera_angles, car, heading);
    call(rdram, ctx, address::set_camera_heading, car, heading);
    call(rdram, ctx, address::update_camera_position, car);
}

// A player's car each frame: its controls read from a3's controller (none when negative), its
// camera buttons taken, the heading smoothed towards a2, the heading a1 kept, and the camera
// placed and published.
GAME_FUNCTION(update_player_controls_and_camera) {
    using namespace game;
    const auto [car, heading, target, port] = arguments<std::uint32_t, float, float, std::int32_t>(rdram, ctx);
    if (port >= 0) {
        const CarRecord record{rdram, car};
        call(rdram, ctx, address::read_car_controls, record.controls().address(), port,
             record.specification().steer_rate_row().get());
    }
    call(rdram, ctx, address::handle_camera_buttons, car);
    call(rdram, ctx, address::smooth_camera_angles, car, target);
    call(rdram, ctx, address::set_camera_heading, car, heading);
    call(rdram, ctx, address::update_camera_position, car);
}

// The camera half: the eye, target and roll of a0's ViewCamera from the published record of the
// player whose car is the camera object's parent, by the record's kind.
GAME_FUNCTION(update_race_camera) {
    using namespace game;
    const std::uint32_t view = argument(rdram, ctx, 0);
    const GameObject camera{rdram, current_object_u32_800DB5D0.get(rdram)};
    current_parent_u32_800DB5D4.set(rdram, camera.parent());
    const std::uint32_t player = CarObject{rdram, camera.parent()}.car_number().get();
    switch (player_record(rdram, player).kind().get()) {
        case camera_kind::chase:
            call(rdram, ctx, address::compute_chase_view, view, player - 1);
            break;
        case camera_kind::forward:
        case camera_kind::rear:
        case camera_kind::mounted:
            call(rdram, ctx, address::compute_fixed_view, view, player - 1);
            break;
        case camera_kind::orbit:
            call(rdram, ctx, address::compute_orbit_view, view, player - 1);
            break;
        default:
            break;
    }
}

// f0 = the next step of an angle smoothed towards a target (degrees, wrapped into 0..360): a
// share of the difference through a sine, at most 4 degrees a frame, or a quarter of a larger
// difference than 16.
GAME_FUNCTION(smooth_angle) {
    using namespace game;
    const auto [current, target] = arguments<float, float>(rdram, ctx);
    const double difference = call_f64(rdram, ctx, address::angle_difference, static_cast<double>(current),
                                       static_cast<double>(target));
    const double size = std::fabs(difference);
    const double largest_step = size > 16.0 ? size * 0.0625 * 4.0 : 4.0;
    const float sine = call_f32(rdram, ctx, address::game_sinf,
                                static_cast<float>(difference / 180.0 * smoothing_radians_f64_800AB868.get(rdram)));
    const float next = current + static_cast<float>(largest_step * sine);
    set_result_f32(ctx, static_cast<float>(call_f64(rdram, ctx, address::wrap_angle_360, static_cast<double>(next))));
}

// A chase view: the camera pitched, then turned to its heading.
GAME_FUNCTION(compute_chase_view) {
    const Placement at = placement(rdram, ctx);
    ViewRotation rotation{rdram, ctx};
    rotation.then(at.angles.x, x_axis).then(at.angles.y, y_axis);
    look_past_pivot(at, rotation);
}

// A forward, rear or mounted view: the eye at the turned offset from the pivot, looking along the
// turned aim; rolled, pitched, then turned to its heading.
GAME_FUNCTION(compute_fixed_view) {
    const Placement at = placement(rdram, ctx);
    ViewRotation rotation{rdram, ctx};
    rotation.then(at.angles.z, z_axis).then(at.angles.x, x_axis).then(at.angles.y, y_axis);
    const Vector3f eye = sum(at.pivot, rotation.turn(at.offset));
    look(at, eye, sum(eye, rotation.turn(at.aim)));
}

// An orbit view: a chase view turned about the pivot by the orbit angle first.
GAME_FUNCTION(compute_orbit_view) {
    const Placement at = placement(rdram, ctx);
    ViewRotation rotation{rdram, ctx};
    rotation.then(at.aim.y, y_axis).then(at.angles.z, z_axis).then(at.angles.x, x_axis).then(at.angles.y, y_axis);
    look_past_pivot(at, rotation);
}

// Publishes a camera block (its vectors and kind) as the current player's record.
GAME_FUNCTION(publish_camera_block) {
    (void)ctx;
    const RaceCameraRecord source{rdram, argument(rdram, ctx, 0)};
    const RaceCameraRecord target = current_player_record(rdram);
    game::command::copy_words(rdram, source.address(), target.address(), RaceCameraRecord::vector_bytes);
    target.kind().set(source.kind().get());
}

// Stores a camera block's eye offset.
GAME_FUNCTION(set_camera_offset) { set_block_vector(rdram, ctx, RaceCameraRecord::offset_slot); }

// Stores a camera block's aim.
GAME_FUNCTION(set_camera_aim) { set_block_vector(rdram, ctx, RaceCameraRecord::aim_slot); }

// Stores a camera block's pivot.
GAME_FUNCTION(set_camera_pivot) { set_block_vector(rdram, ctx, RaceCameraRecord::pivot_slot); }

// Stores a camera block's angles.
GAME_FUNCTION(set_camera_angles) { set_block_vector(rdram, ctx, RaceCameraRecord::angles_slot); }

// Smooths the car camera's heading towards a1 and its pitch towards the car body's.
GAME_FUNCTION(smooth_camera_angles) {
    using namespace game;
    const auto [car, target] = arguments<std::uint32_t, float>(rdram, ctx);
    const CarCamera camera = car_camera(rdram, car);
    camera.smoothed_heading().set(call_f32(rdram, ctx, address::smooth_angle, camera.smoothed_heading().get(), target));
    camera.smoothed_pitch().set(
        call_f32(rdram, ctx, address::smooth_angle, camera.smoothed_pitch().get(), car_object(rdram).pitch().get()));
}

// Keeps this frame's heading of the car camera, without roll.
GAME_FUNCTION(set_camera_heading) {
    const auto [car, heading] = game::arguments<std::uint32_t, float>(rdram, ctx);
    const CarCamera camera = car_camera(rdram, car);
    camera.heading().set(heading);
    camera.roll().set(0.0f);
}

// Chooses the car camera's offset and kind for view a1 by the car's camera mode: an alternate
// view, a random view (a new one when the last has run out, orbiting or not), the rear view
// while it is held, or a normal view.
GAME_FUNCTION(set_camera_view) {
    using namespace game;
    const auto [car, view] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CameraCar object = car_object(rdram);
    const CarCamera camera = car_camera(rdram, car);
    std::uint32_t mode = object.state().get() & ~camera_mode::forward_or_rear;
    std::optional<Vector3d> offset;
    std::optional<std::uint16_t> kind;
    if ((mode & camera_mode::alternate_views) != 0 && (mode & camera_mode::normal_once) == 0) {
        offset = view_entry(rdram, alternate_views_80092D84, view);
        kind = camera_kind::chase;
    } else if ((mode & (camera_mode::random_views | camera_mode::normal_once)) == camera_mode::random_views) {
        const std::int16_t left = camera.random_countdown().get();
        camera.random_countdown().set(static_cast<std::int16_t>(left - 1));
        if (left <= 0) {
            const auto draw = [&](std::uint32_t range) { return call(rdram, ctx, address::next_random) % range; };
            std::uint32_t flags = 0;
            flags |= draw(100) >= 50 ? CarCamera::orbits : 0;
            flags |= draw(100) >= 50 ? CarCamera::orbits_forward : 0;
            camera.random_flags().set(flags);
            offset = view_entry(rdram, alternate_views_80092D84, draw(last_alternate_view + 1));
            camera.random_countdown().set(static_cast<std::int16_t>(draw(30) * 4 + 60));
        }
        const std::uint32_t flags = camera.random_flags().get();
        if ((flags & CarCamera::orbits) != 0) {
            camera.orbit_angle().set(camera.orbit_angle().get() + ((flags & CarCamera::orbits_forward) != 0 ? 1.0f : -1.0f));
            kind = camera_kind::orbit;
        } else {
            kind = camera_kind::chase;
        }
    } else if ((mode & camera_mode::rear_view) != 0 && (mode & camera_mode::normal_once) == 0) {
        offset = view_entry(rdram, fixed_views_80092D00, 0);
        mode |= camera_mode::forward_or_rear;
        kind = camera_kind::rear;
    } else {
        mode &= ~camera_mode::normal_once;
        if (view == 0) {
            offset = view_entry(rdram, fixed_views_80092D00, 0);
            mode |= camera_mode::forward_or_rear;
            kind = camera_kind::forward;
        } else if (view == 1) {
            offset = view_entry(rdram, mounted_views_80092D3C, CarRecord{rdram, car}.model_index().get());
            kind = camera_kind::mounted;
        } else if (view < fixed_view_count) {
            offset = view_entry(rdram, fixed_views_80092D00, view);
            kind = camera_kind::chase;
        }
    }
    object.state().set(mode);
    if (offset) {
        store(rdram, ctx, address::set_camera_offset, camera, *offset);
    }
    if (kind) {
        camera.kind().set(*kind);
    }
}

// Fills the car camera's pivot (the car's position), angles and aim by its kind, then publishes
// the block; a kind above 4 is published as it stands.
GAME_FUNCTION(update_camera_position) {
    using namespace game;
    const std::uint32_t car = argument(rdram, ctx, 0);
    const CarRecord record{rdram, car};
    const CarCamera camera = car_camera(rdram, car);
    const CameraCar object = car_object(rdram);
    const float pitch = record.ground_pitch().get();
    const float roll = record.ground_roll().get();
    std::optional<Vector3d> angles;
    std::optional<Vector3d> aim;
    switch (camera.kind().get()) {
        case camera_kind::chase:
            angles = {camera.smoothed_pitch().get(), camera.smoothed_heading().get(), 0.5 * camera.roll().get()};
            break;
        case camera_kind::forward:
            angles = {pitch, camera.heading().get(), camera.roll().get()};
            aim = aim_ahead;
            break;
        case camera_kind::orbit:
            angles = {pitch, object.yaw().get(), roll};
            aim = {0.0, camera.orbit_angle().get(), 0.0};
            break;
        case camera_kind::rear:
            angles = {pitch, camera.heading().get(), roll};
            aim = aim_behind;
            break;
        case camera_kind::mounted:
            angles = {0.5 * (object.pitch().get() + pitch), camera.heading().get(), 0.5 * (object.roll().get() + roll)};
            aim = aim_ahead;
            break;
        default:
            break;
    }
    if (angles) {
        const WorldPoint position = object.position();
        store(rdram, ctx, address::set_camera_pivot, camera, {position.x().get(), position.y().get(), position.z().get()});
        store(rdram, ctx, address::set_camera_angles, camera, *angles);
    }
    if (aim) {
        store(rdram, ctx, address::set_camera_aim, camera, *aim);
    }
    call(rdram, ctx, address::publish_camera_block, camera.address());
}

// Takes the car's camera button: the mode button cycles normal, alternate and random views
// (entering the last two restarts the orbit); previous and next step through the mode's views
// (the alternate ones round, the normal ones stopping at their ends); then selects the view.
GAME_FUNCTION(handle_camera_buttons) {
    using namespace game;
    const std::uint32_t car = argument(rdram, ctx, 0);
    const auto button = static_cast<std::uint16_t>(CarRecord{rdram, car}.controls().view_request().get());
    const CameraCar object = car_object(rdram);
    const CarCamera camera = car_camera(rdram, car);
    if (button == camera_button::camera_mode) {
        std::uint32_t mode = object.state().get();
        if ((mode & camera_mode::alternate_views) != 0) {
            mode = (mode & ~camera_mode::alternate_views) | camera_mode::random_views;
            camera.orbit_angle().set(0.0f);
        } else if ((mode & camera_mode::random_views) != 0) {
            mode &= ~(camera_mode::alternate_views | camera_mode::random_views);
        } else {
            mode |= camera_mode::alternate_views;
            camera.orbit_angle().set(0.0f);
        }
        object.state().set(mode);
    }
    const std::uint8_t step = button == camera_button::previous_view ? 0xFF : button == camera_button::next_view ? 1 : 0;
    const std::uint32_t mode = object.state().get();
    if ((mode & camera_mode::alternate_views) != 0) {
        auto view = static_cast<std::uint8_t>(object.alternate_view().get() + step);
        view = view == 0xFF ? last_alternate_view : view > last_alternate_view ? 0 : view;
        object.alternate_view().set(view);
        call(rdram, ctx, address::set_camera_view, car, std::uint32_t{view});
    } else if ((mode & camera_mode::random_views) != 0) {
        call(rdram, ctx, address::set_camera_view, car, 0u);
    } else {
        auto view = static_cast<std::uint8_t>(object.view().get() + step);
        view = view == 0xFF ? 0 : view > last_normal_view ? last_normal_view : view;
        object.view().set(view);
        call(rdram, ctx, address::set_camera_view, car, std::uint32_t{view});
    }
}

// Sets a new car's camera up: the chase view 3 looking along its starting heading, nothing
// smoothed yet, placed and published.
GAME_FUNCTION(reset_car_camera) {
    using namespace game;
    const std::uint32_t car = argument(rdram, ctx, 0);
    const CarRecord record{rdram, car};
    const CarCamera camera = car_camera(rdram, car);
    const CameraCar object = car_object(rdram);
    object.view().set(3);
    object.alternate_view().set(0);
    camera.random_countdown().set(0);
    const auto heading = static_cast<float>(record.body_yaw().get());
    camera.smoothed_heading().set(heading);
    camera.heading().set(heading);
    camera.random_flags().set(0);
    for (const Field<float>& angle : {camera.smoothed_pitch(), camera.orbit_angle(), camera.roll(), record.ground_pitch(),
                                      record.ground_roll(), record.average_wheel_height()}) {
        angle.set(0.0f);
    }
    call(rdram, ctx, address::update_camera_position, car);
    call(rdram, ctx, address::set_camera_view, car, std::uint32_t{object.view().get()});
    call(rdram, ctx, address::publish_camera_block, camera.address());
}
