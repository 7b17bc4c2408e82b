#pragma once

// The records of the car simulation in RDRAM: the car record of the car table with its axle and
// controls records, the specification and parameter records it points to, the car's game object,
// the step states of the car's wheel and body parts, which embed race control's track probes
// (game/race_records.h). The rest of the game and the port's hooks read and write the same
// records, so every offset is binding.

#include <cstdint>

#include "game/globals.h"
#include "game/objects.h"
#include "game/race_records.h"

namespace game {

// The step state of a wheel part object (object +0x120); its probe is the wheel's wall probe.
class WheelStepState : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint16_t> wheel() const { return field<std::uint16_t>(0x00); }  // 0, 1 front; 2, 3 rear
    // The wheel's offset from the car object in the car's model frame.
    Field<float> local_x() const { return field<float>(0x04); }
    Field<float> local_y() const { return field<float>(0x08); }
    Field<float> local_z() const { return field<float>(0x0C); }
    Field<float> spare() const { return field<float>(0x10); }  // cleared at start
    Field<float> spin_angle() const { return field<float>(0x14); }
    Field<float> steering_angle() const { return field<float>(0x18); }
    // The wheel's jitter on its surface, which the wall code also sets as the wheel's lift.
    Field<float> jitter() const { return field<float>(0x1C); }
    // The probe's state holds the wheel's surface kind; its contact height is the wheel's height.
    TrackProbe probe() const { return record<TrackProbe>(0x20); }
    Field<double> height() const { return probe().contact_y(); }
    TrackProbeSet probe_set() const { return record<TrackProbeSet>(0x68); }
};

// The step state of the body part object: the body track record, whose probe gives the car's
// track position, section and surface.
class BodyTrackRecord : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint32_t> spare(unsigned word) const { return field<std::uint32_t>(4 * word); }  // 0..3, cleared
    // The body model's display index without the alternate bank and the brake light, and the one
    // shown last (0xFFFF before the first).
    Field<std::uint16_t> base_display_index() const { return field<std::uint16_t>(0x10); }
    Field<std::uint16_t> shown_display_index() const { return field<std::uint16_t>(0x12); }
    TrackProbe probe() const { return record<TrackProbe>(0x18); }
    TrackProbeSet probe_set() const { return record<TrackProbeSet>(0x60); }
};

// The controls record inside the car record: what a controller (or a computer driver) asks of
// the car this frame.
class CarControls : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x14;

    Field<std::int16_t> accelerator() const { return field<std::int16_t>(0x00); }    // 256 pressed, 0 released
    Field<std::int16_t> shift_request() const { return field<std::int16_t>(0x02); }  // 256 up, -256 down, 0
    Field<std::int16_t> brake() const { return field<std::int16_t>(0x04); }          // 256 pressed, 0 released
    Field<std::int16_t> spare() const { return field<std::int16_t>(0x06); }          // cleared at set-up
    Field<float> steering() const { return field<float>(0x08); }                     // smoothed
    Field<float> steering_step() const { return field<float>(0x0C); }
    Field<std::uint16_t> buttons() const { return field<std::uint16_t>(0x10); }  // a copy of a pad's buttons
    // 0x8000 idle, 1 C-up, 2 C-down, 3 C-right, 0 while a C button is held.
    Field<std::int16_t> view_request() const { return field<std::int16_t>(0x12); }
};

// One axle of a car (0xA8 bytes): its load, grip and forces; the driven rear axle also tracks
// the wheels' speed. The axle's tyres keep their life and grip here too.
class AxleState : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0xA8;

    Field<double> load() const { return field<double>(0x18); }
    Field<double> grip() const { return field<double>(0x20); }  // load times the grip coefficient
    Field<double> lateral_grip_left() const { return field<double>(0x28); }
    Field<double> slip_ratio() const { return field<double>(0x30); }  // lateral
    Field<double> lateral_force() const { return field<double>(0x38); }
    // Two copies of the car's heading in degrees, set at set-up.
    Field<double> heading(unsigned copy) const { return field<double>(0x40 + 8 * copy); }
    // The driven axle's wheels: engine revolutions from their speed, the ground speed they
    // track, their own speed and acceleration term, and the tracker's last step.
    Field<double> wheel_engine_speed() const { return field<double>(0x50); }
    Field<double> ground_speed() const { return field<double>(0x58); }
    Field<double> wheel_speed() const { return field<double>(0x60); }
    Field<double> wheel_acceleration() const { return field<double>(0x68); }
    Field<double> ground_speed_step() const { return field<double>(0x70); }
    WorldPoint point() const { return record<WorldPoint>(0x78); }
    Field<double> tyre_life() const { return field<double>(0x90); }
    Field<double> base_grip() const { return field<double>(0x98); }
    Field<double> grip_coefficient() const { return field<double>(0xA0); }
};

// A car's set-up choices (22 bytes of unsigned halfwords), written by the front end and the race
// set-up.
class CarSpecification : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 22;

    Field<std::uint16_t> gearbox() const { return field<std::uint16_t>(0x00); }  // non-zero manual, 0 automatic
    Field<std::uint16_t> steer_rate_row() const { return field<std::uint16_t>(0x02); }
    Field<std::uint16_t> brake_code() const { return field<std::uint16_t>(0x04); }
    Field<std::uint16_t> tyre_model() const { return field<std::uint16_t>(0x06); }
    Field<std::uint16_t> front_load_code() const { return field<std::uint16_t>(0x08); }
    Field<std::uint16_t> rear_load_code() const { return field<std::uint16_t>(0x0A); }
    Field<std::uint16_t> aero_row() const { return field<std::uint16_t>(0x0C); }
    Field<std::uint16_t> aero_column() const { return field<std::uint16_t>(0x0E); }
    Field<std::uint16_t> engine_index() const { return field<std::uint16_t>(0x10); }
    Field<std::uint16_t> fuel_class() const { return field<std::uint16_t>(0x12); }
    Field<std::uint16_t> tyre_set() const { return field<std::uint16_t>(0x14); }  // 0 or 1
};

// A car model's physical constants (48 bytes of singles, game data).
class CarParameters : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 48;

    Field<float> mass() const { return field<float>(0x00); }
    Field<float> wheelbase() const { return field<float>(0x04); }
    Field<float> centre_of_gravity_height() const { return field<float>(0x08); }
    Field<float> static_front_load() const { return field<float>(0x0C); }
    Field<float> static_rear_load() const { return field<float>(0x10); }
    Field<float> turn_factor() const { return field<float>(0x14); }
    Field<float> drag_coefficient() const { return field<float>(0x1C); }
    // Distances of the axle points from the car's reference point.
    Field<float> front_axle_distance() const { return field<float>(0x20); }
    Field<float> rear_axle_distance() const { return field<float>(0x24); }
    // The wheels' spacing front to rear and side to side.
    Field<float> axle_spacing() const { return field<float>(0x28); }
    Field<float> track_width() const { return field<float>(0x2C); }
};

// The gears of the car record's gear halfword.
namespace gear {
inline constexpr std::int16_t reverse = 0;
inline constexpr std::int16_t neutral = 1;
inline constexpr std::int16_t first = 2;
inline constexpr std::int16_t sixth = 7;
}  // namespace gear

// A car's record in the car table (1008 bytes): everything the car simulation keeps from frame
// to frame.
class CarRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x3F0;
    static constexpr unsigned wheels = 4;

    Field<std::uint32_t> specification_address() const { return field<std::uint32_t>(0x000); }
    Field<std::uint32_t> parameters_address() const { return field<std::uint32_t>(0x004); }
    CarSpecification specification() const { return {rdram(), specification_address().get()}; }
    CarParameters parameters() const { return {rdram(), parameters_address().get()}; }

    AxleState front_axle() const { return record<AxleState>(0x008); }
    AxleState rear_axle() const { return record<AxleState>(0x0B0); }
    // The driven wheels' values that the engine, gearbox and contact code take as the car's:
    // the engine speed in revolutions per minute, the road speed the wheels track (the source of
    // the speed terms) and the wheels' own speed, which the engine turns with in gear.
    Field<double> engine_speed() const { return rear_axle().wheel_engine_speed(); }
    Field<double> ground_speed() const { return rear_axle().ground_speed(); }
    Field<double> driven_wheel_speed() const { return rear_axle().wheel_speed(); }

    // Signed; a magnitude of at most 1.0 counts as standing.
    Field<double> road_speed() const { return field<double>(0x158); }
    Field<double> free_engine_speed() const { return field<double>(0x160); }
    Field<double> sound_engine_speed() const { return field<double>(0x168); }
    Field<double> longitudinal_force() const { return field<double>(0x170); }
    // A value of `gear`; its low byte is the gear shown.
    Field<std::int16_t> gear() const { return field<std::int16_t>(0x178); }
    Field<std::int16_t> last_shift_request() const { return field<std::int16_t>(0x17A); }
    Field<double> throttle() const { return field<double>(0x180); }              // pedal position 0..1
    Field<double> brake() const { return field<double>(0x188); }                 // pedal position 0..1
    Field<double> spare() const { return field<double>(0x190); }                 // cleared at set-up
    Field<double> steering_angle() const { return field<double>(0x198); }        // -30..30
    Field<double> steering_wheel_angle() const { return field<double>(0x1A0); }  // -30..30, shown
    // The grip product of the four wheels' surfaces, also the drive's rolling-resistance factor.
    Field<float> surface_grip() const { return field<float>(0x1A8); }
    Field<float> mass() const { return field<float>(0x1AC); }  // a copy of the parameters' mass
    Field<double> front_share_times_wheelbase() const { return field<double>(0x1B0); }
    Field<double> rear_share_times_wheelbase() const { return field<double>(0x1B8); }
    Field<double> front_load_share() const { return field<double>(0x1C0); }
    Field<double> rear_load_share() const { return field<double>(0x1C8); }
    Field<double> speed() const { return field<double>(0x1D8); }
    Field<double> speed_squared() const { return field<double>(0x1E0); }
    Field<double> distance_per_frame() const { return field<double>(0x1E8); }  // the signed car speed
    Field<double> drag() const { return field<double>(0x1F0); }
    Field<double> fuel() const { return field<double>(0x1F8); }
    CarControls controls() const { return record<CarControls>(0x200); }
    // Ground angles in degrees about the x and z axes, and the wheels' average height.
    Field<float> ground_pitch() const { return field<float>(0x2AC); }
    Field<float> ground_roll() const { return field<float>(0x2B0); }
    Field<float> average_wheel_height() const { return field<float>(0x2B4); }
    Field<double> lateral_acceleration() const { return field<double>(0x2C0); }  // smoothed
    Field<double> distance_travelled() const { return field<double>(0x2C8); }
    Field<std::uint32_t> model_index() const { return field<std::uint32_t>(0x2D0); }  // 0..5
    // The low halfword of the model index: the voice of the nearest-car sound.
    Field<std::uint16_t> effect_voice() const { return field<std::uint16_t>(0x2D2); }
    // Car number - 1: the pad of a controller-driven car, its sound source and rumble pad.
    Field<std::uint16_t> car_index() const { return field<std::uint16_t>(0x2D4); }
    // World points: the car's outline corners 0..3 and the wheel parts' positions.
    WorldPoint outline_corner(unsigned corner) const { return record<WorldPoint>(0x2D8 + WorldPoint::size * corner); }
    WorldPoint wheel_position(unsigned wheel) const { return outline_corner(4 + wheel); }
    Field<std::uint16_t> sounded_contacts() const { return field<std::uint16_t>(0x398); }
    // Pushes from contacts, applied and decayed once a frame.
    Field<float> push_x() const { return field<float>(0x39C); }
    Field<float> push_z() const { return field<float>(0x3A0); }
    Field<float> yaw_push() const { return field<float>(0x3A4); }                     // degrees
    Field<float> turn_rate() const { return field<float>(0x3A8); }                    // degrees per frame
    Field<std::uint16_t> route_index() const { return field<std::uint16_t>(0x3B0); }  // course number - 1
    Field<std::uint16_t> route_point() const { return field<std::uint16_t>(0x3B2); }
    Field<std::int16_t> throttle_repress_timer() const { return field<std::int16_t>(0x3B4); }  // frames
    Field<double> body_yaw() const { return field<double>(0x3B8); }                            // degrees
    Field<double> travel_direction() const { return field<double>(0x3C0); }                    // degrees
    Field<std::uint32_t> low_speed_reset() const { return field<std::uint32_t>(0x3C8); }       // cleared when slow
    Field<float> slide_angle() const { return field<float>(0x3CC); }                           // -80..80
    Field<float> travel_turn() const { return field<float>(0x3D0); }  // this frame's turn of the direction
    Field<float> slide_rate() const { return field<float>(0x3D4); }
    // The step states of the wheel part objects (0 and 1 front, 2 and 3 rear); a zero ends the list.
    Field<std::uint32_t> wheel_address(unsigned wheel) const { return field<std::uint32_t>(0x3D8 + 4 * wheel); }
    WheelStepState wheel(unsigned index) const { return {rdram(), wheel_address(index).get()}; }
    Field<std::uint32_t> body_track_record_address() const { return field<std::uint32_t>(0x3E8); }
    BodyTrackRecord body_track_record() const { return {rdram(), body_track_record_address().get()}; }
};

// The state flags of a car object (CarObject::state).
namespace car_state {
inline constexpr std::uint32_t front_end_first_car = 0x1;  // with 0x2: the car pass runs the display and camera
inline constexpr std::uint32_t front_end_car = 0x2;
inline constexpr std::uint32_t race_car = 0x4;  // pushes move the drawn position and the object yaw
inline constexpr std::uint32_t brake_light = 0x10;
inline constexpr std::uint32_t draw_mask_request = 0x40;
inline constexpr std::uint32_t counts_wear = 0x100;      // fuel and tyre wear are counted
inline constexpr std::uint32_t scaled_distance = 0x200;  // the dynamics scale the distance, add steering gain
inline constexpr std::uint32_t runs_gearbox = 0x400;
inline constexpr std::uint32_t no_heavy_slide_effects = 0x800;
inline constexpr std::uint32_t look_around = 0x4000;
inline constexpr std::uint32_t on_contact_surface = 0x10000;
inline constexpr std::uint32_t condition_sound = 0x20000;
inline constexpr std::uint32_t body_on_kind_5_or_7 = 0x40000;
inline constexpr std::uint32_t moving = 0x100000;  // faster than 10
inline constexpr std::uint32_t car_contact_hit = 0x200000;
inline constexpr std::uint32_t out_of_fuel = 0x400000;
inline constexpr std::uint32_t automatic_armed = 0x01000000;
inline constexpr std::uint32_t automatic_forward = 0x02000000;
inline constexpr std::uint32_t automatic_backward = 0x04000000;
inline constexpr std::uint32_t automatic_gearbox = 0x08000000;
inline constexpr std::uint32_t outline_computed = 0x10000000;
inline constexpr std::uint32_t wall_probes_active = 0x20000000;
inline constexpr std::uint32_t skid = 0x40000000;
}  // namespace car_state

// The effect requests of a car object (CarObject::effect_requests), taken once a frame by the
// car's effect root.
namespace effect_request {
inline constexpr std::uint32_t scatter_g = 0x0000000F;
inline constexpr std::uint32_t scatter_h = 0x000000F0;
inline constexpr std::uint32_t corners = 0x00000F00;  // the wall-contact kinds
inline constexpr std::uint32_t wheels = 0x000F0000;
inline constexpr std::uint32_t backward = 0x00F00000;
inline constexpr std::uint32_t anchored = 0x04000000;
inline constexpr std::uint32_t receding = 0x08000000;
inline constexpr std::uint32_t car_draw_mask = 0x40000000;
inline constexpr std::uint32_t end_effects = 0x80000000;
}  // namespace effect_request

// A game object that draws a model of a car: the car object, its parts and its effects. The
// model is the display index inside the model set (+0x74).
class CarModelObject : public GameObject {
public:
    using GameObject::GameObject;

    Field<std::uint16_t> car_number() const { return field<std::uint16_t>(0x22); }  // 1..8
    Field<float> scale() const { return field<float>(0x58); }
    Field<std::uint16_t> display_index() const { return field<std::uint16_t>(0x76); }
    // ModelRenderEntry's flags (game/graphics.h).
    Field<std::uint8_t> draw_flags() const { return field<std::uint8_t>(0x80); }
    // 0: none of its own. A race car carries its player's viewport record here, set by the race view.
    Field<std::uint32_t> lights() const { return field<std::uint32_t>(0x108); }
    // sprite_animation's bits.
    Field<std::uint8_t> animation_flags() const { return field<std::uint8_t>(0x118); }
};

// The bits of a model object's animation flags that update_sprite_animation reads and sets.
namespace sprite_animation {
inline constexpr std::uint8_t reload = 0x80;      // reload the model and its animation at the next update
inline constexpr std::uint8_t played_out = 0x40;  // the animation has shown its last frame
}  // namespace sprite_animation

// A car's game object: the drawn car, and the frame-to-frame values of its steps.
class CarObject : public CarModelObject {
public:
    using CarModelObject::CarModelObject;

    // The angles in degrees about y and x that orient the car's effects; the race view sets them
    // from its heading and elevation each frame.
    Field<float> effect_yaw() const { return field<float>(0x10C); }
    Field<float> effect_pitch() const { return field<float>(0x110); }
    // Bits 0..2 the wheels' surface summary; 0x08 the body touched a wall; 0x10 hides the wheels
    // and the extra part, 0x20 every part.
    Field<std::uint8_t> surface_and_hide_bits() const { return field<std::uint8_t>(0x119); }
    // The reference (previous) position, which the dynamics move.
    WorldPoint reference() const { return record<WorldPoint>(0x120); }
    Field<double> ride_height() const { return field<double>(0x138); }
    // The angles set at placement (pitch 0, heading, roll 0); then the body's pitch and roll.
    Field<float> body_pitch() const { return field<float>(0x140); }
    Field<float> start_heading() const { return field<float>(0x144); }
    Field<float> body_roll() const { return field<float>(0x148); }
    Field<float> ride_height_offset() const { return field<float>(0x14C); }
    // Display values: steering-wheel angle, ground speed, driven-wheel speed.
    Field<float> shown_steering_wheel_angle() const { return field<float>(0x150); }
    Field<float> shown_ground_speed() const { return field<float>(0x154); }
    Field<float> shown_wheel_speed() const { return field<float>(0x158); }
    Field<float> secondary_engine_value() const { return field<float>(0x15C); }  // absolute
    Field<float> shown_engine_speed() const { return field<float>(0x160); }
    Field<std::uint8_t> shown_gear() const { return field<std::uint8_t>(0x164); }
    Field<std::uint8_t> fuel_gauge_step() const { return field<std::uint8_t>(0x165); }  // 0..9
    Field<std::uint8_t> spare() const { return field<std::uint8_t>(0x166); }            // cleared at placement
    Field<std::uint8_t> outline_computed() const { return field<std::uint8_t>(0x168); }
    Field<std::uint16_t> track_position() const { return field<std::uint16_t>(0x16A); }
    Field<std::uint16_t> previous_track_position() const { return field<std::uint16_t>(0x16C); }
    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x170); }  // car_state flags
    Field<std::uint32_t> effect_requests() const { return field<std::uint32_t>(0x174); }
};

// The step state of a car's effect root (object +0x120): the matrix the effects turn with, the
// car model's effect lists, the request words the effects take their slots from, and how many
// effects of each kind live (each kind is capped).
class EffectRootState : public RecordView {
public:
    using RecordView::RecordView;

    std::uint32_t matrix_address() const { return address(); }  // fixed point, rebuilt every frame
    // The model's lists in the game's data: four signed anchored codes (negative: none), the
    // receding code, the four wheel codes by slot.
    Field<std::uint32_t> anchored_codes() const { return field<std::uint32_t>(0x40); }
    Field<std::uint32_t> receding_code() const { return field<std::uint32_t>(0x44); }
    Field<std::uint32_t> wheel_codes() const { return field<std::uint32_t>(0x48); }
    Field<std::uint16_t> model_index() const { return field<std::uint16_t>(0x4C); }
    // The request word of the frame that asked for scatter G or fixed-wheel effects (their starts
    // take and clear their slot bits there), and the scatter H slots left to start.
    Field<std::uint32_t> scatter_g_requests() const { return field<std::uint32_t>(0x50); }
    Field<std::uint32_t> scatter_h_slots() const { return field<std::uint32_t>(0x54); }
    Field<std::uint32_t> wheel_requests() const { return field<std::uint32_t>(0x58); }
    Field<float> engine_value() const { return field<float>(0x5C); }  // the car's, copied every frame
    Field<std::uint8_t> scatter_alive_in_slot(unsigned slot) const { return field<std::uint8_t>(0x60 + slot); }
    // Bit i for slot or corner i.
    Field<std::uint8_t> backward_pending() const { return field<std::uint8_t>(0x64); }
    Field<std::uint8_t> backward_active() const { return field<std::uint8_t>(0x65); }
    Field<std::uint8_t> corner_spots_pending() const { return field<std::uint8_t>(0x66); }
    Field<std::uint8_t> corner_follows_pending() const { return field<std::uint8_t>(0x67); }
    Field<std::uint8_t> corner_follows_active() const { return field<std::uint8_t>(0x68); }
    // Counts.
    Field<std::uint8_t> scatter_alive() const { return field<std::uint8_t>(0x69); }
    Field<std::uint8_t> receding_alive() const { return field<std::uint8_t>(0x6A); }
    Field<std::uint8_t> anchored_alive() const { return field<std::uint8_t>(0x6B); }  // also the next code's index
    Field<std::uint8_t> corner_spots_alive() const { return field<std::uint8_t>(0x6C); }
    Field<std::uint8_t> wheel_effects_alive() const { return field<std::uint8_t>(0x6D); }
    static constexpr std::uint32_t counters_offset = 0x60;
    static constexpr std::uint32_t counters_end = 0x6E;
};

// The step state of an effect object (object +0x120): the table its offset came from, its offset
// in the car's frame, the car's position when it started, and its slot or corner.
class EffectState : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint32_t> offset_table() const { return field<std::uint32_t>(0x04); }
    Field<double> offset_x() const { return field<double>(0x08); }
    Field<double> offset_y() const { return field<double>(0x10); }
    Field<double> offset_z() const { return field<double>(0x18); }
    WorldPoint start_position() const { return record<WorldPoint>(0x30); }
    Field<std::uint16_t> slot() const { return field<std::uint16_t>(0x48); }
};

// A 4 by 4 matrix of doubles, row-major (rows of 32 bytes).
class DoubleMatrix : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 128;

    Field<double> at(unsigned row, unsigned column) const { return field<double>(32 * row + 8 * column); }
};

// A vector of four doubles.
class DoubleVector : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 32;

    Field<double> at(unsigned index) const { return field<double>(8 * index); }
};

}  // namespace game
