#pragma once

// Views of the game records that the car hooks read and write: the car record of the car table,
// the car's game object, its wheel contact and centre records, the AI record of race control and
// the track's polygon list. Each offset is written once, here.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game_memory.h"
#include "vantor/rdram.h"

namespace vantor::car_views {

struct Point {
    double x = 0.0, z = 0.0;
};

// A record at a game address.
class View {
public:
    View(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}
    std::uint32_t address() const { return address_; }

protected:
    double f64(std::uint32_t offset) const { return read_f64(rdram_, address_ + offset); }
    void set_f64(std::uint32_t offset, double value) const { write_f64(rdram_, address_ + offset, value); }
    float f32(std::uint32_t offset) const { return read_f32(rdram_, address_ + offset); }
    void set_f32(std::uint32_t offset, float value) const { write_f32(rdram_, address_ + offset, value); }
    std::uint32_t u32(std::uint32_t offset) const { return read_u32(rdram_, address_ + offset); }
    void set_u32(std::uint32_t offset, std::uint32_t value) const { write_u32(rdram_, address_ + offset, value); }
    std::uint16_t u16(std::uint32_t offset) const { return read_u16(rdram_, address_ + offset); }
    std::int16_t s16(std::uint32_t offset) const { return read_s16(rdram_, address_ + offset); }
    Point point(std::uint32_t x, std::uint32_t z) const { return {f64(x), f64(z)}; }
    void set_point(std::uint32_t x, std::uint32_t z, Point p) const {
        set_f64(x, p.x);
        set_f64(z, p.z);
    }
    void add_point(std::uint32_t x, std::uint32_t z, Point d) const { set_point(x, z, {f64(x) + d.x, f64(z) + d.z}); }

    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// The gear halfword's values.
namespace gear {
inline constexpr std::int16_t reverse = 0;
inline constexpr std::int16_t neutral = 1;
}  // namespace gear

// A car record of the car table (eight records of 1008 bytes).
class CarRecord : public View {
public:
    using View::View;
    static constexpr std::uint32_t table = 0x80162E20;
    static constexpr std::uint32_t size = 1008;
    static constexpr std::uint32_t wheels = 4;

    static CarRecord of_number(std::uint8_t* rdram, std::uint32_t number) { return {rdram, table + size * (number - 1)}; }
    // Car number - 1 for a record of the table.
    std::uint32_t table_index() const { return (address_ - table) / size; }

    double engine_speed() const { return f64(0x100); }  // RPM
    double speed() const { return f64(0x110); }         // km/h
    double road_speed() const { return f64(0x158); }
    double wheel_engine_speed() const { return f64(0x168); }  // the driven wheels' rotation as RPM
    std::int16_t gear() const { return s16(0x178); }
    double throttle() const { return f64(0x180); }
    void set_throttle(double value) const { set_f64(0x180, value); }
    double brake() const { return f64(0x188); }
    void set_brake(double value) const { set_f64(0x188, value); }
    double travel_speed() const { return f64(0x1E8); }
    void set_travel_speed(double value) const { set_f64(0x1E8, value); }
    // The control block that the controls are read into.
    static constexpr std::uint32_t controls_offset = 0x200;
    std::int16_t accelerate_control() const { return s16(0x200); }
    std::int16_t brake_control() const { return s16(0x204); }
    std::uint32_t shift_point_index() const { return u32(0x2D0); }
    double heading() const { return f64(0x3B8); }
    void set_heading(double degrees) const { set_f64(0x3B8, degrees); }
    double travel_direction() const { return f64(0x3C0); }
    void set_travel_direction(double degrees) const { set_f64(0x3C0, degrees); }
    std::uint32_t wheel(std::uint32_t index) const { return u32(0x3D8 + 4 * index); }
    std::uint32_t centre() const { return u32(0x3E8); }

    // The car's two copies of its position.
    void move(Point delta) const {
        add_point(0x80, 0x90, delta);
        add_point(0x128, 0x138, delta);
    }
    void place(Point p) const {
        set_point(0x80, 0x90, p);
        set_point(0x128, 0x138, p);
    }

    // Degrees between the heading and the direction of travel, 0..180; backwards in reverse
    // gear counts as straight.
    double slip_angle() const {
        double angle = std::fabs(std::remainder(travel_direction() - heading(), 360.0));
        if (gear() == gear::reverse && angle > 90.0) {
            angle = 180.0 - angle;
        }
        return angle;
    }
    // How much faster the driven wheels turn than the engine, as a share of the engine speed
    // (at least 3000 RPM).
    double wheel_spin() const { return (wheel_engine_speed() - engine_speed()) / std::max(3000.0, engine_speed()); }
};

// A car's game object (the current object while its step runs).
class CarObject : public View {
public:
    using View::View;
    static constexpr std::uint32_t size = 416;

    std::uint16_t car_number() const { return u16(0x22); }
    Point position() const { return point(0x40, 0x50); }
    double y() const { return f64(0x48); }
    std::uint16_t section() const { return u16(0x16A); }
    // The position and its copy.
    void move(Point delta) const {
        add_point(0x40, 0x50, delta);
        add_point(0x120, 0x130, delta);
    }
    void place(Point p) const {
        set_point(0x40, 0x50, p);
        set_point(0x120, 0x130, p);
    }
};

// A track probe's state word: the section the probe is on.
inline constexpr unsigned probe_section_shift = 14;
inline constexpr std::uint32_t probe_section_mask = 0x7FF;
inline std::uint32_t section_of_state(std::uint32_t state) { return (state >> probe_section_shift) & probe_section_mask; }
inline std::uint32_t with_section(std::uint32_t state, std::uint32_t section) {
    return (state & ~(probe_section_mask << probe_section_shift)) | ((section & probe_section_mask) << probe_section_shift);
}

// A track probe: the state word, the point its owner moved it to (+0x20) and the point the game
// last accepted (+0x30, +0x40).
class TrackProbe : public View {
public:
    using View::View;
    static constexpr std::uint32_t size = 0x48;

    std::uint32_t state() const { return u32(0x00); }
    void set_state(std::uint32_t state) const { set_u32(0x00, state); }
    float wall_angle() const { return f32(0x04); }
    Point target() const { return point(0x20, 0x28); }
    void set_target(Point p) const { set_point(0x20, 0x28, p); }
    Point contact() const { return {f64(0x30), f64(0x40)}; }
};

// A wheel's contact record, the step state of a wheel part: its probe at +0x20 is the wheel's
// wall probe, whose wall angle is negative while the wheel touches no wall. T is where the wheel
// was moved to, C the point the game put it back to: C - T is how far it went into the wall.
class WheelContact : public View {
public:
    using View::View;
    static constexpr std::uint32_t size = 0x20 + TrackProbe::size;

    TrackProbe probe() const { return {rdram_, address_ + 0x20}; }
    std::uint32_t flags() const { return probe().state(); }
    float wall_angle() const { return probe().wall_angle(); }
    Point t() const { return probe().target(); }
    Point c() const { return probe().contact(); }
};

// The car's centre record, the body part's step state: its probe at +0x18 holds the car's track
// section, and the probe set after it the track's polygon list and the set's first probe.
class CentreRecord : public View {
public:
    using View::View;
    static constexpr std::uint32_t size = 0x6C;

    TrackProbe probe() const { return {rdram_, address_ + 0x18}; }
    std::uint32_t state() const { return probe().state(); }
    std::uint32_t section() const { return section_of_state(state()); }
    float wall_angle() const { return probe().wall_angle(); }
    Point contact() const { return probe().contact(); }
    std::uint32_t polygon_list() const { return u32(0x64); }
    std::uint32_t first_probe() const { return u32(0x68); }
};

// The AI record of a car number (168 bytes from 0x801626B0 + 168 x number).
class AiRecord : public View {
public:
    using View::View;
    float target_speed() const { return f32(0x54); }
    void set_target_speed(float speed) const { set_f32(0x54, speed); }
};

// The track's polygon list (its section table): a count, the vertex array (f32 x, z) and the
// 32-byte polygons, whose vertices are moved by entries of a table of four offsets.
class TrackPolygons : public View {
public:
    static constexpr std::uint32_t polygon_size = 32;
    static constexpr std::uint32_t max_vertices = 14;
    static constexpr std::uint32_t vertex_offsets = 0x80094990;

    TrackPolygons(std::uint8_t* rdram, std::uint32_t address) : View(rdram, address) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            offsets_[i] = read_f64(rdram, vertex_offsets + 8 * i);
        }
    }

    // A list whose arrays lie in game memory.
    bool valid() const {
        return game_memory::is_game_record(address_, 12) && game_memory::is_game_record(polygons(), polygon_size * count());
    }
    std::uint32_t count() const { return u16(0x00); }
    std::uint32_t vertices() const { return u32(0x04); }
    std::uint32_t polygons() const { return u32(0x08); }
    std::uint32_t polygon(std::uint32_t index) const { return polygons() + polygon_size * index; }

    std::uint32_t vertex_count(std::uint32_t index) const {
        return std::min(read_u32(rdram_, polygon(index)) & 0xF, max_vertices);
    }
    std::uint32_t first_word(std::uint32_t index) const { return read_u32(rdram_, polygon(index)); }
    std::uint16_t surface_flags(std::uint32_t index) const { return read_u16(rdram_, polygon(index) + 2); }
    // The lap position of a section: the low 10 bits of its first halfword.
    std::uint32_t lap_position(std::uint32_t index) const { return read_u16(rdram_, polygon(index)) & 0x3FF; }

    // Vertex k of a polygon; a vertex outside game memory reads as the origin.
    Point vertex(std::uint32_t index, std::uint32_t k) const {
        const std::uint16_t reference = read_u16(rdram_, polygon(index) + 4 + 2 * k);
        const std::uint32_t at = vertices() + 8 * (reference & 0xFFFu);
        if (!game_memory::is_game_record(at, 8)) {
            return {};
        }
        return {static_cast<double>(read_f32(rdram_, at)) + offsets_[(reference >> 14) & 3],
                static_cast<double>(read_f32(rdram_, at + 4)) + offsets_[(reference >> 12) & 3]};
    }

private:
    double offsets_[4];
};

}  // namespace vantor::car_views
