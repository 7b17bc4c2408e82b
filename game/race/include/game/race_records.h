#pragma once

// The records of race control in RDRAM: the course's track sections with the probes that follow
// points across them, the participant records of the race state, and the start positions of the
// race set-up. The car simulation embeds the probes in its step states, and the rest of race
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

// The flags byte of a participant.
namespace participant_flag {
inline constexpr std::uint8_t pit_stop_done = 0x01;
inline constexpr std::uint8_t pit_stop_wanted = 0x20;
}  // namespace participant_flag

// A participant of the race (168 bytes, in the race state): the car's ratings and tyre wear, and
// its computer driver's state.
class RaceParticipant : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0xA8;

    Field<std::uint8_t> flags() const { return field<std::uint8_t>(0x00); }  // participant_flag, AI and pit flags
    Field<std::uint8_t> passing_flags() const { return field<std::uint8_t>(0x01); }
    Field<std::uint8_t> ai_mode() const { return field<std::uint8_t>(0x02); }
    Field<std::int8_t> search_countdown() const { return field<std::int8_t>(0x04); }
    Field<std::uint8_t> speed_row() const { return field<std::uint8_t>(0x05); }   // of the speed-row factors
    Field<std::uint16_t> grip_row() const { return field<std::uint16_t>(0x06); }  // of the grip factors
    // Laps run on the current tyres, up to 15; -1 after a late decision to stop.
    Field<std::int16_t> wear_count() const { return field<std::int16_t>(0x08); }
    Field<std::int16_t> previous_point() const { return field<std::int16_t>(0x0A); }  // -1: none
    Field<std::uint16_t> current_point() const { return field<std::uint16_t>(0x0C); }
    Field<std::uint16_t> point_count() const { return field<std::uint16_t>(0x0E); }
    Field<std::uint32_t> line() const { return field<std::uint32_t>(0x10); }
    Field<std::int32_t> pit_service_countdown() const { return field<std::int32_t>(0x14); }
    Field<std::int32_t> stun_timer() const { return field<std::int32_t>(0x18); }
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
    Field<float> distance_ahead() const { return field<float>(0x6C); }  // braking distance
    Field<float> brake_to_speed() const { return field<float>(0x70); }
    Field<float> passing_boost() const { return field<float>(0x7C); }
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
