#pragma once

// The track's draw distance: the game draws a run of 40-byte track sections around the camera,
// a start section and counts behind and ahead of it. These hooks lengthen the run for the
// "draw_distance" option, keep the camera's start section near the camera, drop sections more
// than 32000 units away, give the game bigger display-list and frame-data buffers in expansion
// RAM, widen its visibility cone, flag the cars whose section was drawn and publish the race
// camera for motion blur. They also keep the port frame counter that the other hooks' logs and
// per-frame work use.
//
// The hooks run on the game's graphics and car code (game threads, one at a time); the per-VI
// tracker reads the track-view total, the game's section count and the section spacing on the
// VI thread, so those are relaxed atomics.

#include <atomic>
#include <cstdint>
#include <vector>

#include "enhancements/port_switches.h"

namespace vantor {

class GameOptionSource;
class RendererSharedState;

// Expansion-RAM buffers that replace the game's while the draw distance is extended.
inline constexpr std::uint32_t port_display_lists[2] = {0x80410000, 0x80428000};  // 96 KiB each
inline constexpr std::uint32_t port_frame_data[2] = {0x80440000, 0x80460000};     // 128 KiB each

// A section farther than this on any axis is not drawn.
inline constexpr double section_cull_distance = 32000.0;

// What the frame builder recorded for one display-list buffer (read before a task is sent).
struct FrameBufferRecord {
    std::uint32_t built_frame = 0;
    std::uint32_t overlay_loads = 0;
    bool overlay_loaded = false;  // the front-end overlay was loaded while it was built
};

class TrackView {
public:
    TrackView(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
              LogStreams logs = {});

    // max(7000, a x the mean distance between neighbouring sections x 1.1); the mean is computed
    // again when the game loads another section table.
    double section_spacing_distance(const std::uint8_t* rdram, double a);
    // The same from the last computed mean, without reading the table: for the VI thread.
    double cached_section_spacing_distance(double a) const;

    // Track view 0x8000A350, in order: may move the camera's start section to the nearest
    // section; gives the counts behind and ahead to list; the listing adds each section.
    void choose_view_section(std::uint8_t* rdram, std::uint32_t camera);
    std::int32_t begin_track_view(std::uint8_t* rdram, std::int32_t behind, bool overlay_loaded);
    std::int32_t update_view_effects(std::uint8_t* rdram, std::int32_t ahead, std::uint32_t refresh_rate_mode);
    void cull_far_sections(std::uint8_t* rdram, std::uint32_t section);

    // Half the angle of the cone the game's projection set-up accepts, in degrees.
    double view_cone_half_angle() const;

    // The car frame 0x80028604 and its `step_car`.
    void begin_car_update() { car_update_ = true; }
    std::uint32_t extend_car_collision_flags(std::uint32_t value) const;
    void car_update_draw_flags(std::uint8_t* rdram);

    // The frame builder, at the start of each frame, with the display-list buffer index.
    void check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index, std::uint32_t overlay_loads);

    std::uint32_t frame_counter() const { return frame_counter_; }
    const FrameBufferRecord& frame_buffer(std::uint32_t index) const { return buffers_[index & 1]; }
    // Every track view begun so far.
    std::uint32_t track_view_total() const { return track_view_total_.load(std::memory_order_relaxed); }
    // The larger of the game's own counts of the latest view; 0 before any.
    std::int32_t game_section_count() const;
    // Sections culled since the frame began, for being far or for finding no free node.
    std::uint32_t dropped_sections() const { return dropped_; }

private:
    struct SectionCounts {
        std::int32_t behind, ahead;
    };
    SectionCounts section_counts(const std::uint8_t* rdram);
    bool single_view() const { return views_this_frame_ <= 1 && views_previous_frame_ <= 1; }
    std::uint32_t draw_distance() const;

    PortSwitches switches_;
    const GameOptionSource& options_;
    RendererSharedState& shared_;
    LogStreams logs_;

    std::uint32_t frame_counter_ = 0;
    // Per section number: the frame counter + 1 of the frame it was last listed in, 0 for never.
    std::vector<std::uint32_t> section_stamps_;
    std::uint32_t kept_ = 0, dropped_ = 0;
    std::uint32_t views_this_frame_ = 0, views_previous_frame_ = 0;
    std::atomic<std::uint32_t> track_view_total_{0};
    std::atomic<std::int32_t> game_section_count_{-1};  // -1: none kept yet
    std::int32_t game_behind_ = 0;

    // The latest view, for the logs.
    std::int32_t start_section_ = 0;
    std::int32_t nearest_section_ = 0;
    double nearest_distance_ = 0.0, start_distance_ = 0.0;
    double camera_x_ = 0.0, camera_y_ = 0.0, camera_z_ = 0.0;
    std::uint32_t corrections_logged_ = 0;

    std::atomic<double> spacing_{0.0};
    std::uint32_t spacing_table_ = 0;

    FrameBufferRecord buffers_[2];
    std::uint32_t current_buffer_ = 0;

    std::uint32_t no_track_table_ = 0;
    std::uint32_t no_track_reports_ = 0;

    bool car_update_ = false;
};

// The process's track view, and the calls of the translated game.
TrackView& process_track_view();
double section_spacing_distance(std::uint8_t* rdram, double a);
void choose_view_section(std::uint8_t* rdram, std::uint32_t camera);
std::int32_t begin_track_view(std::uint8_t* rdram, std::int32_t behind);
std::int32_t update_view_effects(std::uint8_t* rdram, std::int32_t ahead);
void cull_far_sections(std::uint8_t* rdram, std::uint32_t section);
double view_cone_half_angle();
void begin_car_update();
std::uint32_t extend_car_collision_flags(std::uint32_t value);
void car_update_draw_flags(std::uint8_t* rdram);
// The frame builder, with the display-list buffer index of the frame it starts.
void check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index);
std::uint32_t port_frame_counter();

}  // namespace vantor
