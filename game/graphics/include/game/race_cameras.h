#pragma once

// The race cameras, in two halves that run in two objects' steps. The car half, in each car's
// step: the player's camera buttons choose a view (normal views, alternate views, random views
// with an orbit), the heading and pitch are smoothed, and the car's camera block (offset, aim,
// pivot, angles and kind, kept in its car record) is filled and published into the player's race
// camera record. The camera half, in the player's camera object: the published record becomes the
// eye, target and roll of the object's ViewCamera, which then queues the view.

#include "game/car_records.h"
#include "game/function.h"
#include "game/globals.h"
#include "game/graphics.h"

namespace game {

// Per player (numbers from 1) the published camera block.
inline constexpr std::uint32_t race_camera_records_80164DA0 = 0x80164DA0;
// View tables (game data): per view the eye offset as three singles. The fixed views 0..5 (view
// 0 also the rear view), the mounted views by the car's model index, the alternate and random
// views 0..7.
inline constexpr std::uint32_t fixed_views_80092D00 = 0x80092D00;
inline constexpr std::uint32_t mounted_views_80092D3C = 0x80092D3C;
inline constexpr std::uint32_t alternate_views_80092D84 = 0x80092D84;
inline constexpr std::uint32_t camera_view_size = 12;
inline constexpr std::uint32_t fixed_view_count = 6;
inline constexpr std::uint32_t last_alternate_view = 7;
inline constexpr std::uint32_t last_normal_view = 4;
// Turns the smoothing step's degrees / 180 into radians (game data).
inline constexpr GlobalF64 smoothing_radians_f64_800AB868{0x800AB868};

// A camera block's kind: the view computation the camera half runs.
namespace camera_kind {
inline constexpr std::uint16_t chase = 0;
inline constexpr std::uint16_t forward = 1;
inline constexpr std::uint16_t orbit = 2;  // a chase view turned about the pivot by the orbit angle
inline constexpr std::uint16_t rear = 3;
inline constexpr std::uint16_t mounted = 4;  // the car's own view
}  // namespace camera_kind

// The camera button of a car's controls (CarControls::view_request), once per press.
namespace camera_button {
inline constexpr std::uint16_t previous_view = 1;
inline constexpr std::uint16_t next_view = 2;
inline constexpr std::uint16_t camera_mode = 3;
}  // namespace camera_button

// The camera bits of a car object's state word (CarObject::state).
namespace camera_mode {
// Set with the forward and rear kinds, cleared at every view selection.
inline constexpr std::uint32_t forward_or_rear = car_state::draw_mask_request;
inline constexpr std::uint32_t alternate_views = 0x1000;
inline constexpr std::uint32_t random_views = 0x2000;
inline constexpr std::uint32_t rear_view = car_state::look_around;  // held by the car's controls
inline constexpr std::uint32_t normal_once = 0x8000;                // the next selection takes the normal view
}  // namespace camera_mode

// A camera block (`RaceCameraRecord`, 168 bytes): four vectors of three doubles in 32-byte slots
// and the kind. Degrees: x pitch, y heading, z roll.
class RaceCameraRecord : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = 168;
    enum Slot : std::uint32_t { offset_slot = 0x00, aim_slot = 0x20, pivot_slot = 0x40, angles_slot = 0x60 };
    static constexpr std::uint32_t vector_bytes = 0x80;
    using FieldsView::FieldsView;
    // The eye's offset from the pivot in the camera's turned frame.
    Vector3d offset() const { return vector3d(offset_slot); }
    // The look vector of the forward, rear and mounted kinds; an orbit's angle in y.
    Vector3d aim() const { return vector3d(aim_slot); }
    Vector3d pivot() const { return vector3d(pivot_slot); }  // the car's position
    Vector3d angles() const { return vector3d(angles_slot); }
    void set_vector(Slot slot, const Vector3d& value) const { set_vector3d(slot, value); }
    Field<std::uint16_t> kind() const { return field<std::uint16_t>(0xA0); }
};

// A car's own camera block, in its car record at +0x218, with the car half's state in the bytes
// that publishing leaves out.
class CarCamera : public RaceCameraRecord {
public:
    static constexpr std::uint32_t in_car_record = 0x218;
    // Random view flags.
    static constexpr std::uint32_t orbits = 0x10;
    static constexpr std::uint32_t orbits_forward = 0x20;  // the orbit angle grows, else it falls
    using RaceCameraRecord::RaceCameraRecord;
    Field<float> smoothed_heading() const { return field<float>(0x80); }
    Field<float> heading() const { return field<float>(0x84); }  // the caller's, this frame
    Field<float> smoothed_pitch() const { return field<float>(0x88); }
    Field<float> orbit_angle() const { return field<float>(0x8C); }
    Field<float> roll() const { return field<float>(0x90); }  // 0.0 every frame
    // +0x94..+0x9F are CarRecord's ground pitch and roll (the pitch and roll of the driver's and
    // mounted views) and its average wheel height.
    Field<std::int16_t> random_countdown() const { return field<std::int16_t>(0xA2); }  // calls left
    Field<std::uint32_t> random_flags() const { return field<std::uint32_t>(0xA4); }
};

// A car object with its camera views: the normal view 0..4 and the alternate view 0..7.
class CameraCar : public CarObject {
public:
    using CarObject::CarObject;
    Field<std::uint8_t> view() const { return field<std::uint8_t>(0x166); }
    Field<std::uint8_t> alternate_view() const { return field<std::uint8_t>(0x167); }
};

}  // namespace game

GAME_FUNCTION(update_car_camera);
GAME_FUNCTION(update_player_controls_and_camera);
GAME_FUNCTION(update_race_camera);
GAME_FUNCTION(smooth_angle);
GAME_FUNCTION(compute_chase_view);
GAME_FUNCTION(compute_fixed_view);
GAME_FUNCTION(compute_orbit_view);
GAME_FUNCTION(publish_camera_block);
GAME_FUNCTION(set_camera_offset);
GAME_FUNCTION(set_camera_aim);
GAME_FUNCTION(set_camera_pivot);
GAME_FUNCTION(set_camera_angles);
GAME_FUNCTION(smooth_camera_angles);
GAME_FUNCTION(set_camera_heading);
GAME_FUNCTION(set_camera_view);
GAME_FUNCTION(update_camera_position);
GAME_FUNCTION(handle_camera_buttons);
GAME_FUNCTION(reset_car_camera);
