#pragma once

// The records of race control in RDRAM: the course's track sections with the probes that follow
// points across them, its racing lines and the grid and pit lines, the participant records of the
// race state with their computer drivers, and the start positions of the race set-up. The car simulation embeds the probes in its step states, and the rest of race
// control, the port's hooks and the front end read the same records, so every offset is binding.

#include <cstdint>

#include "game/globals.h"

namespace game {

// A vertex of a course's section outline (course data): a point of the horizontal plane.
class TrackVertex : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;

    Field<float> x() const { return field<float>(0x00); }
    Field<float> z() const { return field<float>(0x04); }
};

// A section's reference to one of its vertices: the course vertex, moved by two entries of the
// vertex offset table.
namespace track_vertex_reference {
inline constexpr std::uint16_t index_mask = 0xFFF;
inline constexpr unsigned z_offset_shift = 12;  // 2 bits
inline constexpr unsigned x_offset_shift = 14;  // 2 bits
inline constexpr std::uint16_t offset_mask = 0x3;
}  // namespace track_vertex_reference

// A track section (32 bytes, course data): an outline of up to four vertices in the horizontal
// plane with the road's plane, the stretch of the lap it belongs to, and which of its edges are
// walls. Its interior lies to the left of each edge (a cross value of 0 or more).
class TrackSection : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x20;
    static constexpr unsigned max_vertices = 4;

    // Bits 25..16 progress index, 15..12 zone, 11..8 attribute, 7..4 the walls (bit 4 + i for
    // edge i, from vertex i to the next), 3..0 the vertex count.
    Field<std::uint32_t> layout() const { return field<std::uint32_t>(0x00); }
    std::uint32_t progress_index() const { return (layout().get() >> 16) & 0x3FF; }
    std::uint32_t zone() const { return (layout().get() >> 12) & 0xF; }
    std::uint32_t attribute() const { return (layout().get() >> 8) & 0xF; }
    bool edge_is_wall(unsigned edge) const { return (layout().get() >> (4 + edge)) & 1; }
    std::uint32_t vertex_count() const { return layout().get() & 0xF; }

    // See track_vertex_reference.
    Field<std::uint16_t> vertex_reference(unsigned i) const { return field<std::uint16_t>(0x04 + 2 * i); }
    // The road's plane: normal · (x, y, z) = constant.
    Field<float> normal_x() const { return field<float>(0x0C); }
    Field<float> normal_y() const { return field<float>(0x10); }
    Field<float> normal_z() const { return field<float>(0x14); }
    Field<double> plane_constant() const { return field<double>(0x18); }
};

// A course's sections and their vertices (course data). A loaded course has at least one section.
class TrackSectionTable : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int16_t> count() const { return field<std::int16_t>(0x00); }
    Field<std::uint32_t> vertices() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> sections() const { return field<std::uint32_t>(0x08); }
    TrackSection section(std::uint32_t index) const { return {rdram(), sections().get() + TrackSection::size * index}; }
};

// A track probe (72 bytes): a point that its owner moves each frame and the track-section code
// keeps on a section, reporting the walls its movements cross or come near.
class TrackProbe : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x48;

    // The state word; its fields are in track_probe_state.
    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x00); }
    // Degrees (0 up to 360) of the wall edge that the last movement crossed; -1.0 for none.
    Field<float> wall_angle() const { return field<float>(0x04); }
    // How near a wall edge the point may come before it counts as touching; 0.0 for no test.
    Field<float> proximity_radius() const { return field<float>(0x08); }
    // The road's normal on the section last accepted.
    Field<float> normal_x() const { return field<float>(0x0C); }
    Field<float> normal_y() const { return field<float>(0x10); }
    Field<float> normal_z() const { return field<float>(0x14); }
    // The point its owner moved it to.
    Field<double> x() const { return field<double>(0x20); }
    Field<double> z() const { return field<double>(0x28); }
    // The point last accepted on a section (or where a wall was crossed), with the road height there.
    Field<double> contact_x() const { return field<double>(0x30); }
    Field<double> contact_y() const { return field<double>(0x38); }
    Field<double> contact_z() const { return field<double>(0x40); }
};

namespace track_probe_state {
inline constexpr std::uint32_t progress_index_mask = 0x3FF;  // the track position: the stretch of the lap
inline constexpr unsigned surface_kind_shift = 10;           // 4 bits: the section's attribute
inline constexpr std::uint32_t surface_kind_mask = 0xF;
inline constexpr unsigned section_shift = 14;  // 11 bits
inline constexpr std::uint32_t section_mask = 0x7FF;
inline constexpr unsigned slot_shift = 25;  // 4 bits: the owner's car number
inline constexpr std::uint32_t slot_mask = 0xF;
inline constexpr std::uint32_t no_wall_test = 0x20000000;
inline constexpr std::uint32_t no_contact_height = 0x40000000;
// The search tries the backward order of candidates first (the last match lay behind).
inline constexpr std::uint32_t backward = 0x80000000;
}  // namespace track_probe_state

// The probes an owner hands to the track-section code: a count, the course's section table and
// the first probe; the probes follow each other every TrackProbe::size bytes.
class TrackProbeSet : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 12;

    Field<std::int16_t> count() const { return field<std::int16_t>(0x00); }
    Field<std::uint32_t> section_table() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> first_probe() const { return field<std::uint32_t>(0x08); }
    TrackSectionTable table() const { return {rdram(), section_table().get()}; }
    TrackProbe probe(std::uint32_t index) const { return {rdram(), first_probe().get() + TrackProbe::size * index}; }
};

// A point of a racing line (16 bytes, course data); the AI keeps its targets in the same shape.
class LinePoint : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;

    Field<double> x() const { return field<double>(0x00); }
    Field<double> z() const { return field<double>(0x08); }
    void set(const LinePoint& point) const {
        x().set(point.x().get());
        z().set(point.z().get());
    }
};

// The current course's record (course data): its main racing line with a passing hint per point,
// the lap's length in progress indices, the pit lane's entry and exit, and what the race
// presentation reads: the points that rank the racers and the trackside cameras.
class CourseRecord : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::uint32_t> main_line() const { return field<std::uint32_t>(0x00); }      // LinePoints
    Field<std::uint32_t> passing_hints() const { return field<std::uint32_t>(0x04); }  // see passing_hint
    // A point per progress index (floats x, z in half units), toward which racers are ranked.
    Field<std::uint32_t> progress_points() const { return field<std::uint32_t>(0x08); }
    // The trackside cameras: the ranges of progress indices and the camera definitions.
    Field<std::uint32_t> camera_ranges() const { return field<std::uint32_t>(0x0C); }
    Field<std::uint32_t> camera_definitions() const { return field<std::uint32_t>(0x10); }
    Field<std::uint16_t> main_line_points() const { return field<std::uint16_t>(0x14); }
    Field<std::uint16_t> lap_progress_indices() const { return field<std::uint16_t>(0x16); }
    // Points of the main line: where an AI car turns into the pit lane, and where cars rejoin.
    Field<std::uint16_t> pit_entry_point() const { return field<std::uint16_t>(0x18); }
    Field<std::uint8_t> pit_exit_point() const { return field<std::uint8_t>(0x1D); }
    // The point of the pit lane line from which a car brakes for its bay.
    Field<std::uint8_t> pit_braking_point() const { return field<std::uint8_t>(0x1C); }
    // The player's pit entry: taken at this progress index within the radius of the position.
    Field<std::uint16_t> player_pit_progress_index() const { return field<std::uint16_t>(0x1A); }
    Field<float> player_pit_radius() const { return field<float>(0x20); }
    LinePoint player_pit_position() const { return record<LinePoint>(0x28); }

    std::int8_t passing_hint(std::uint32_t point) const {
        return load<std::int8_t>(rdram(), passing_hints().get() + point);
    }
};

// A point's passing hint: how a car blocked there may pass.
namespace passing_hint {
inline constexpr std::int8_t straight_ahead = -128;  // a short detour straight on
inline constexpr std::int8_t none = 0;               // stay behind
// Passes on the side of the sign.
inline constexpr std::int8_t wide = 1;
inline constexpr std::int8_t close = 2;
}  // namespace passing_hint

// The course pair's grid and pit lines (course data): two grid lines with a start index per
// slot, the pit lane, and each car's bay entry and exit lines with the lane points that join them.
class GridLineSet : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t bays = 8;

    Field<std::uint32_t> grid_line_a() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> grid_line_b() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> start_indices() const { return field<std::uint32_t>(0x08); }  // a byte per slot
    // A byte per car index: the lane point after which the car turns into its bay entry line, and
    // the one it aims at when it leaves its bay exit line.
    Field<std::uint32_t> bay_entry_points() const { return field<std::uint32_t>(0x0C); }
    Field<std::uint32_t> lane_exit_points() const { return field<std::uint32_t>(0x10); }
    Field<std::uint32_t> pit_lane() const { return field<std::uint32_t>(0x14); }
    Field<std::uint32_t> bay_entry_line(std::uint32_t car_index) const {
        return field<std::uint32_t>(0x18 + 4 * car_index);
    }
    Field<std::uint32_t> bay_exit_line(std::uint32_t car_index) const {
        return field<std::uint32_t>(0x38 + 4 * car_index);
    }
    Field<std::uint16_t> pit_lane_points() const { return field<std::uint16_t>(0x58); }
    Field<std::uint16_t> bay_line_points() const { return field<std::uint16_t>(0x5A); }  // of every bay line

    // The game reads the start index of a slot number it computes, which may lie before the bytes.
    std::uint8_t start_index(std::int32_t slot) const {
        return load<std::uint8_t>(rdram(), start_indices().get() + static_cast<std::uint32_t>(slot));
    }
    std::uint8_t bay_entry_point(std::uint32_t car_index) const {
        return load<std::uint8_t>(rdram(), bay_entry_points().get() + car_index);
    }
    std::uint8_t lane_exit_point(std::uint32_t car_index) const {
        return load<std::uint8_t>(rdram(), lane_exit_points().get() + car_index);
    }
};

// The flags byte of a participant.
namespace participant_flag {
inline constexpr std::uint8_t pit_stop_done = 0x01;
inline constexpr std::uint8_t in_pit_lane = 0x02;  // turned into the pit lane
// A heavy contact since the last realign step, which then reverses its steering.
inline constexpr std::uint8_t heavy_contact = 0x04;
inline constexpr std::uint8_t past_pit_braking_point = 0x10;
inline constexpr std::uint8_t pit_stop_wanted = 0x20;
inline constexpr std::uint8_t on_grid_line = 0x40;
// A car driving the pit or a grid line turns by the scaled rule and keeps its mode at each point.
inline constexpr std::uint8_t fixed_line = past_pit_braking_point | on_grid_line;
// No traffic logic runs for these.
inline constexpr std::uint8_t no_traffic = in_pit_lane | fixed_line;
}  // namespace participant_flag

// The passing flags of a participant: the search for a car ahead and the detour around it.
namespace passing_flag {
inline constexpr std::uint8_t reserved = 0x01;        // stops the search like 0x40 and 0x80
inline constexpr std::uint8_t straight_detour = 0x02;  // the saved target waits in the first detour point
inline constexpr std::uint8_t second_point = 0x04;     // the second detour point is still to come
inline constexpr std::uint8_t following = 0x08;        // braking to the blocking car's speed
inline constexpr std::uint8_t detour_ended = 0x10;     // the next traffic step only clears it
// The codes of a blocking car: found (0x40), and straight ahead (both bits).
inline constexpr std::uint8_t straight_ahead = 0x20;
inline constexpr std::uint8_t blocked = 0x40;
inline constexpr std::uint8_t detour = 0x80;  // a detour is driven
// The target is not the line's point while any of these is set.
inline constexpr std::uint8_t off_line = reserved | blocked | detour;
}  // namespace passing_flag

// A participant's AI mode.
namespace ai_mode {
inline constexpr std::uint8_t free = 0x00;
inline constexpr std::uint8_t plan = 0x01;            // plan the speed for the point just reached
inline constexpr std::uint8_t corner_braking = 0x10;  // down to the corner speed
inline constexpr std::uint8_t corner = 0x20;          // at the corner speed
inline constexpr std::uint8_t realign = 0x30;         // turning back to the course's direction
inline constexpr std::uint8_t no_heading_check = 0x40;
inline constexpr std::uint8_t follow_braking = 0x50;  // down to the speed of the car ahead
}  // namespace ai_mode

// A participant of the race (168 bytes, in the race state): the car's ratings and tyre wear, and
// its computer driver's state. Angles are degrees; speeds are distance units per frame.
class RaceParticipant : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0xA8;

    Field<std::uint8_t> flags() const { return field<std::uint8_t>(0x00); }  // participant_flag
    Field<std::uint8_t> passing_flags() const { return field<std::uint8_t>(0x01); }
    Field<std::uint8_t> ai_mode() const { return field<std::uint8_t>(0x02); }
    // Frames to the next search for a car ahead, while it stays 0 or more.
    Field<std::int8_t> search_countdown() const { return field<std::int8_t>(0x04); }
    Field<std::uint8_t> speed_row() const { return field<std::uint8_t>(0x05); }   // of the speed-row factors
    Field<std::uint16_t> grip_row() const { return field<std::uint16_t>(0x06); }  // of the grip factors
    // Laps run on the current tyres, up to 15; -1 after a late decision to stop.
    Field<std::int16_t> wear_count() const { return field<std::int16_t>(0x08); }
    // The line followed and the points driven from and to.
    Field<std::int16_t> previous_point() const { return field<std::int16_t>(0x0A); }  // -1: none
    Field<std::uint16_t> current_point() const { return field<std::uint16_t>(0x0C); }
    Field<std::uint16_t> point_count() const { return field<std::uint16_t>(0x0E); }
    Field<std::uint32_t> line() const { return field<std::uint32_t>(0x10); }
    LinePoint line_point(std::uint32_t index) const { return {rdram(), line().get() + LinePoint::size * index}; }
    Field<std::int32_t> pit_service_countdown() const { return field<std::int32_t>(0x14); }
    // Clock units during which the car does not accelerate.
    Field<std::int32_t> stun_timer() const { return field<std::int32_t>(0x18); }
    // Headings from the car to its target, of the segment leaving the target and of the one
    // arriving there; the steering angle is the error towards the target.
    Field<float> target_heading() const { return field<float>(0x1C); }
    Field<float> leaving_heading() const { return field<float>(0x20); }
    Field<float> arriving_heading() const { return field<float>(0x24); }
    Field<float> steering_angle() const { return field<float>(0x28); }
    // At the start of the frame; while realigning, the squared heading error.
    Field<double> target_distance_squared() const { return field<double>(0x30); }
    LinePoint target() const { return record<LinePoint>(0x38); }
    // The rating that drifts from lap to lap, and the speeds derived from it.
    Field<float> base_rating() const { return field<float>(0x48); }
    Field<float> cruise_speed() const { return field<float>(0x4C); }
    Field<float> effective_cruise_speed() const { return field<float>(0x50); }
    Field<float> current_speed() const { return field<float>(0x54); }
    Field<float> top_speed() const { return field<float>(0x58); }
    Field<float> effective_acceleration() const { return field<float>(0x5C); }
    Field<float> base_acceleration() const { return field<float>(0x60); }
    // The acceleration's factor above speed 200.
    Field<float> high_speed_factor() const { return field<float>(0x64); }
    // Braking: per frame, over the segment driven (or to the car ahead), down to a speed.
    Field<float> deceleration() const { return field<float>(0x68); }
    Field<float> braking_distance() const { return field<float>(0x6C); }
    Field<float> brake_to_speed() const { return field<float>(0x70); }
    Field<float> max_turn() const { return field<float>(0x74); }  // per frame
    // Cleared with each new target; nothing reads it.
    Field<float> target_spare() const { return field<float>(0x78); }
    Field<float> passing_boost() const { return field<float>(0x7C); }
    Field<std::uint32_t> blocking_car() const { return field<std::uint32_t>(0x80); }  // its game object
    // The saved target of a straight-ahead detour, or the next detour point, and the one after.
    LinePoint first_detour() const { return record<LinePoint>(0x88); }
    LinePoint second_detour() const { return record<LinePoint>(0x98); }
};

// A start position of the race set-up's tables (24 bytes, game data).
class StartRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 24;

    Field<double> x() const { return field<double>(0x00); }
    Field<double> z() const { return field<double>(0x08); }
    Field<float> heading() const { return field<float>(0x10); }  // degrees
};

}  // namespace game
