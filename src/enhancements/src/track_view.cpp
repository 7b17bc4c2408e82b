/*
 * Controls how much of the track the game draws and keeps a record of it for each frame. The
 * camera's start section can be corrected first; then begin_track_view() sets the distance limits
 * and the section count behind, and update_view_effects() gives the count ahead.
 * cull_far_sections() links the near sections into the game's draw chain and stamps them with the
 * frame, and the car flags are later decided from those stamps. check_track_drawn() closes the
 * frame: it reports, clears the counters and selects the next buffer.
 */
#include "enhancements/track_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "enhancements/game_hooks.h"
#include "enhancements/game_options.h"
#include "enhancements/object_lists.h"
#include "enhancements/renderer_shared_state.h"
#include "game_memory.h"
#include "halvane/renderer_context.h"

namespace vantor {

namespace {

using namespace game_memory;

constexpr std::uint32_t max_last_section = 4095;
// One more than max_last_section, so each index of a usable table can have a stamp.
constexpr std::uint32_t stamped_sections = 4096;
constexpr double far_away = 1e30;
constexpr std::uint32_t logged_corrections = 20;
constexpr std::uint32_t no_track_reports_per_table = 10;

// Camera record fields.
constexpr std::uint32_t camera_start_section = 0xF8;

// The distance doubles the game's track view reads.
constexpr std::uint32_t view_distance_near = 0x800AA608;
constexpr std::uint32_t view_distance_far_squared = 0x800AA610;
constexpr std::uint32_t view_distance_third = 0x800AA618;
constexpr double game_near = 1000000.0;
constexpr double game_far_squared = 49000000.0;  // 7000 squared
constexpr double game_third = 40000.0;

// Car record fields.
constexpr std::uint32_t car_draw_flags = 0x119;
constexpr std::uint32_t car_section = 0x16A;
constexpr std::uint8_t car_section_flags = 0x30;
// One of the two bits in car_section_flags, so clearing those clears this one too.
constexpr std::uint8_t car_drawn_flag = 0x20;
constexpr std::uint32_t car_collision_bits = 0x5;

// The section counts in use unless the maximum draw distance raises them in a single view.
constexpr std::int32_t base_behind = 10;
constexpr std::int32_t base_ahead = 20;

struct SectionTable {
    std::uint32_t address = 0;
    std::uint32_t last = 0;  // N: sections 0..N
};

// The track being drawn, when its table and last index are usable.
bool valid_table(const std::uint8_t* rdram, SectionTable& table) {
    table = {read_u32(rdram, section_table_word), read_u16(rdram, last_section_index_half)};
    return table.last >= 1 && table.last <= max_last_section && is_game_address(table.address);
}

Position section_centre_at(const std::uint8_t* rdram, std::uint32_t table, std::uint32_t index) {
    return read_position(rdram, table + section_size * index + section_centre);
}

// Left squared, so that a search for the nearest section needs no square root for each one.
double squared_distance(const Position& a, const Position& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

TrackView::TrackView(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
                     LogStreams logs)
    : switches_(switches), options_(options), shared_(shared), logs_(logs) {}

std::uint32_t TrackView::draw_distance() const { return options_.value(GameOption::draw_distance); }

// A negative stored value means that no count has been taken yet, and it reads as 0.
std::int32_t TrackView::game_section_count() const {
    return std::max(0, game_section_count_.load(std::memory_order_relaxed));
}

// The length of a run of sections at the cached average spacing, plus a tenth, and at least 7000:
// 20 sections that are 400 apart give 8800, while 10 of them give 7000. It reads the atomic
// spacing_ and none of the game's memory.
double TrackView::cached_section_spacing_distance(double a) const {
    return std::max(7000.0, a * spacing_.load(std::memory_order_relaxed) * 1.1);
}

// Measures the average spacing once for each new section table and answers from the cache after
// that. While the table is unusable or its last index is 0, the earlier spacing stays in force.
double TrackView::section_spacing_distance(const std::uint8_t* rdram, double a) {
    const std::uint32_t last = read_u16(rdram, last_section_index_half);
    const std::uint32_t table = read_u32(rdram, section_table_word);
    if (last != 0 && table != spacing_table_ && is_game_address(table)) {
        double total = 0.0;
        Position previous = section_centre_at(rdram, table, 0);
        const Position first = previous;
        for (std::uint32_t i = 1; i <= last; ++i) {
            const Position centre = section_centre_at(rdram, table, i);
            total += std::sqrt(squared_distance(previous, centre));
            previous = centre;
        }
        // The step from the last section back to the first closes the lap, so there are as many
        // gaps as sections and last + 1 is the right divisor.
        total += std::sqrt(squared_distance(previous, first));
        spacing_.store(total / (last + 1), std::memory_order_relaxed);
        spacing_table_ = table;
        if (switches_.cull_log) {
            std::fprintf(logs_.out, "[cull] %d sections, %.0f units apart: objects within %.0f\n",
                         static_cast<int>(last + 1), spacing_.load(std::memory_order_relaxed),
                         cached_section_spacing_distance(a));
        }
    }
    return cached_section_spacing_distance(a);
}

// Finds the section centre nearest to the camera and replaces the camera's start section when that
// one is much farther off. It must run before begin_track_view() for the view to report the
// corrected start.
void TrackView::choose_view_section(std::uint8_t* rdram, std::uint32_t camera) {
    SectionTable table;
    if (!is_game_address(camera) || !valid_table(rdram, table)) {
        return;
    }
    const Position eye = read_position(rdram, camera + camera_eye);
    camera_x_ = eye.x;
    camera_y_ = eye.y;
    camera_z_ = eye.z;

    std::uint32_t nearest = 0;
    double nearest_squared = std::numeric_limits<double>::infinity();
    for (std::uint32_t i = 0; i <= table.last; ++i) {
        const double d = squared_distance(section_centre_at(rdram, table.address, i), eye);
        if (d < nearest_squared) {
            nearest_squared = d;
            nearest = i;
        }
    }
    const std::int32_t start = read_s16(rdram, camera + camera_start_section);
    // An index outside the table counts as 1e30 away, so the comparison below replaces it.
    const double start_distance =
        start >= 0 && static_cast<std::uint32_t>(start) <= table.last
            ? std::sqrt(
                  squared_distance(section_centre_at(rdram, table.address, static_cast<std::uint32_t>(start)), eye))
            : far_away;
    nearest_section_ = static_cast<std::int32_t>(nearest);
    nearest_distance_ = std::sqrt(nearest_squared);
    start_distance_ = start_distance;

    section_spacing_distance(rdram, 1);
    const double spacing = section_spacing_distance(rdram, 1000);
    // The spacing asked for 1000 sections includes the extra tenth, so dividing by 1100 gives one
    // section. The margin is three sections but at least 3000: with sections 400 apart and the
    // nearest centre at 500, the start section is replaced only beyond 2 * 500 + 3000 = 4000. The
    // wide margin leaves a start section that is merely not the nearest alone.
    if (2 * nearest_distance_ + std::max(3000.0, 3 * spacing / 1100) < start_distance) {
        write_u16(rdram, camera + camera_start_section, static_cast<std::uint16_t>(nearest));
        if (corrections_logged_ < logged_corrections) {
            ++corrections_logged_;
            std::fprintf(logs_.err,
                         "[track] f%u view section %d is %.0f from the camera, nearest %d at %.0f: drawn from %d\n",
                         frame_counter_, start, start_distance, nearest_section_, nearest_distance_, nearest_section_);
        }
    }
}

// The counts behind and ahead of the start section. Together they never exceed the last index, so
// with the start section itself they go round the lap once at most and no section is asked for
// twice.
TrackView::SectionCounts TrackView::section_counts(const std::uint8_t* rdram) {
    const auto last = static_cast<std::int32_t>(read_u16(rdram, last_section_index_half));
    std::int32_t behind = base_behind;
    std::int32_t ahead = base_ahead;
    if (draw_distance() == draw_distance_maximum && single_view()) {
        const double f = section_spacing_distance(rdram, 1000);
        // One section's spacing plus a tenth. At 400 units apart this is 440, so a reach of 30000
        // covers 68 sections each way.
        const double per_section = 1.1 * f / 1100;
        const double reach = 30000.0 / per_section;
        // A double outside the int32 range has no defined conversion, so a huge reach is capped
        // before the cast.
        const std::int32_t g =
            reach < 1e9 ? static_cast<std::int32_t>(reach) : std::numeric_limits<std::int32_t>::max();
        behind = ahead = f / 1100 > 0 && g > 20 ? g : 20;
    }
    const std::int32_t half = last / 2;
    // Behind gets at most half the lap and ahead what remains: with a last index of 30 that is 10
    // and 20, and with 12 it is 6 and 6.
    return {std::min(half, behind), std::min(last - std::min(half, behind), ahead)};
}

// Returns the number of sections to draw behind, never fewer than the game asked for. The game's
// own number is kept, because update_view_effects() compares it with the count ahead.
std::int32_t TrackView::begin_track_view(std::uint8_t* rdram, std::int32_t behind, bool overlay_loaded) {
    game_behind_ = behind;
    if (overlay_loaded) {
        buffers_[current_buffer_].overlay_loaded = true;
    }
    if (const std::uint32_t camera = current_camera(rdram)) {
        start_section_ = read_s16(rdram, camera + camera_start_section);
    }
    ++views_this_frame_;
    track_view_total_.fetch_add(1, std::memory_order_relaxed);

    write_f64(rdram, view_distance_third, game_third);
    // The game's own limits are written back here, since an earlier view may have left larger ones
    // in memory.
    if (draw_distance() == draw_distance_original) {
        write_f64(rdram, view_distance_near, game_near);
        write_f64(rdram, view_distance_far_squared, game_far_squared);
        return behind;
    }
    const SectionCounts counts = section_counts(rdram);
    const std::int32_t sections = read_u16(rdram, last_section_index_half) + 1;
    // When the count ahead reaches half the lap, spacing sets no limit and section_cull_distance
    // alone can shorten the view.
    double reach = 1000000.0;
    if (counts.ahead < sections / 2) {
        reach = section_spacing_distance(rdram, counts.ahead);
    }
    const double far = std::min(section_cull_distance, reach);
    write_f64(rdram, view_distance_near, game_near);
    write_f64(rdram, view_distance_far_squared, far * far);
    return std::max(behind, counts.behind);
}

// Relies on begin_track_view() having run for the same view, as it uses the count behind that was
// stored there.
std::int32_t TrackView::update_view_effects(std::uint8_t* rdram, std::int32_t ahead, std::uint32_t refresh_rate_mode) {
    // Holds the larger of the game's own two counts. Behind 10 and ahead 20 store 20; a later view
    // with ahead 5 leaves that in place, because 5 is below its count behind.
    if (ahead >= game_behind_ || game_section_count_.load(std::memory_order_relaxed) < 0) {
        game_section_count_.store(std::max(ahead, game_behind_), std::memory_order_relaxed);
    }

    const std::uint32_t camera = current_camera(rdram);
    if (options_.value(GameOption::motion_blur) == 1 && camera != 0 && refresh_rate_mode != 0 && single_view()) {
        const Position eye = read_position(rdram, camera + camera_eye);
        shared_.set_motion_blur_camera(eye.x, eye.y, eye.z, true);
    } else {
        // The camera is withdrawn explicitly, so the renderer does not go on using the eye of an
        // earlier view.
        shared_.set_motion_blur_camera(0, 0, 0, false);
    }

    if (draw_distance() == draw_distance_original) {
        return ahead;
    }
    return std::max(ahead, section_counts(rdram).ahead);
}

// Links one section into the game's draw chain, or counts it as dropped. Both counters feed the
// report in check_track_drawn().
void TrackView::cull_far_sections(std::uint8_t* rdram, std::uint32_t section) {
    const std::uint32_t camera = current_camera(rdram);
    if (camera == 0 || !is_game_address(section)) {
        return;
    }
    const Position eye = read_position(rdram, camera + camera_eye);
    const Position centre = read_position(rdram, section + section_centre);
    // The largest difference along one axis, not the straight line: a centre 3000 away in x and
    // 4000 in z counts as 4000.
    const double d = std::max({std::abs(centre.x - eye.x), std::abs(centre.y - eye.y), std::abs(centre.z - eye.z)});
    if (d > section_cull_distance) {
        ++dropped_;
        return;
    }

    // The pool's last node is reused by the clamp; linking it after itself would make the chain
    // a loop, so a section that finds no free node is dropped instead.
    const std::uint32_t previous = read_u32(rdram, draw_node_pointer_word);
    const std::uint32_t node = clamp_to_relocated_list(previous + section_size);
    if (!is_game_address(previous) || node == previous) {
        ++dropped_;
        return;
    }
    ++kept_;
    const std::uint32_t table = read_u32(rdram, section_table_word);
    // The lower bound is tested first, because the unsigned difference would wrap for a section
    // below the table.
    if (section >= table && section - table < stamped_sections * section_size) {
        const std::uint32_t index = (section - table) / section_size;
        if (index >= section_stamps_.size()) {
            section_stamps_.resize(index + 1, 0);
        }
        // One is added so that 0 can mean never drawn, even for a section drawn in frame 0.
        section_stamps_[index] = frame_counter_ + 1;
    }

    write_u32(rdram, draw_node_pointer_word, node);
    // The new node takes over the old link before the previous node is pointed at it; in the other
    // order the rest of the chain would be lost.
    write_u32(rdram, node + 0x10, read_u32(rdram, previous + 0x10));
    write_u32(rdram, previous + 0x10, node);
    write_u16(rdram, node + 0x00, read_u16(rdram, section + 0x24));
    write_u16(rdram, node + 0x02, read_u16(rdram, section + 0x26));
    write_u32(rdram, node + 0x14, read_u32(rdram, section + 0x00));
    // The centre is stored relative to the camera's eye.
    write_f32(rdram, node + 0x18, static_cast<float>(centre.x - eye.x));
    write_f32(rdram, node + 0x1C, static_cast<float>(centre.y - eye.y));
    write_f32(rdram, node + 0x20, static_cast<float>(centre.z - eye.z));
}

double TrackView::view_cone_half_angle() const { return draw_distance() != draw_distance_original ? 65.0 : 45.0; }

// The extra bits are added only while car_update_ is set, and car_update_draw_flags() ends that.
std::uint32_t TrackView::extend_car_collision_flags(std::uint32_t value) const {
    return car_update_ && draw_distance() != draw_distance_original ? value | car_collision_bits : value;
}

void TrackView::car_update_draw_flags(std::uint8_t* rdram) {
    // Cleared ahead of the address check, so an unusable car address cannot leave the collision
    // bits extended.
    car_update_ = false;
    const std::uint32_t car = read_u32(rdram, current_car_word);
    if (!is_game_address(car)) {
        return;
    }
    const std::uint8_t flags = read_u8(rdram, car + car_draw_flags);
    // A car without the drawn flag loses its section flags at once. With the flag set they go only
    // at an extended draw distance, and only if the car's section was drawn lately.
    bool clear = (flags & car_drawn_flag) == 0;
    if (!clear && draw_distance() != draw_distance_original) {
        const std::uint16_t index = read_u16(rdram, car + car_section);
        // A section that has no stamp yet reads as 0, never drawn, and the car then keeps its
        // flags.
        const std::uint32_t stamp = index < section_stamps_.size() ? section_stamps_[index] : 0;
        // The stamp is the frame plus one, so in frame 50 a stamp of 51 means this frame and 50
        // the one before. Both count, 49 does not.
        clear = stamp != 0 && stamp >= frame_counter_;
    }
    if (clear) {
        // Only the two section bits are taken out: 0x35 becomes 0x05.
        write_u8(rdram, car + car_draw_flags, flags & static_cast<std::uint8_t>(~car_section_flags));
    }
}

// Closes the frame and opens the next, so it has to run once per frame, after the views. The
// reports come first, because they use counters that are cleared further down.
void TrackView::check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index, std::uint32_t overlay_loads) {
    const std::uint32_t table = read_u32(rdram, section_table_word);
    if (views_this_frame_ > 0 && kept_ == 0) {
        // The limit applies to each table in turn, so a new track gets its own ten reports.
        if (table != no_track_table_) {
            no_track_table_ = table;
            no_track_reports_ = 0;
        }
        if (no_track_reports_ < no_track_reports_per_table) {
            ++no_track_reports_;
            std::fprintf(logs_.err,
                         "[track] f%u no track drawn: start section %d of %d, %u dropped, camera %.0f %.0f %.0f\n",
                         frame_counter_, start_section_, read_u16(rdram, last_section_index_half) + 1, dropped_,
                         camera_x_, camera_y_, camera_z_);
        }
    }
    if (switches_.view_log && views_this_frame_ > 0) {
        std::fprintf(logs_.err, "[view] f%u start %d (%.0f) nearest %d (%.0f) added %u dropped %u cam %.0f %.0f %.0f\n",
                     frame_counter_, start_section_, start_distance_, nearest_section_, nearest_distance_, kept_,
                     dropped_, camera_x_, camera_y_, camera_z_);
        // Flushed at once, so the line is not lost if the process stops right after it.
        std::fflush(logs_.err);
    }

    kept_ = 0;
    dropped_ = 0;
    // Advanced before the buffer's entry is written, which makes that entry carry the number of
    // the frame now starting.
    ++frame_counter_;
    current_buffer_ = buffer_index & 1;
    buffers_[current_buffer_] = {frame_counter_, overlay_loads, false};
    views_previous_frame_ = views_this_frame_;
    views_this_frame_ = 0;

    if (draw_distance() != draw_distance_original) {
        // The game is pointed at the port's own lists for the buffer just selected, so this has to
        // follow the change of current_buffer_.
        write_u32(rdram, display_list_pointer_word, port_display_lists[current_buffer_]);
        write_u32(rdram, frame_data_pointer_word, port_frame_data[current_buffer_]);
    }
}

TrackView& process_track_view() {
    static TrackView view{process_port_switches(), process_game_options(), renderer_shared_state};
    return view;
}

double section_spacing_distance(std::uint8_t* rdram, double a) {
    return process_track_view().section_spacing_distance(rdram, a);
}
void choose_view_section(std::uint8_t* rdram, std::uint32_t camera) {
    process_track_view().choose_view_section(rdram, camera);
}
std::int32_t begin_track_view(std::uint8_t* rdram, std::int32_t behind) {
    return process_track_view().begin_track_view(rdram, behind, frontend_overlay_loaded());
}
std::int32_t update_view_effects(std::uint8_t* rdram, std::int32_t ahead) {
    return process_track_view().update_view_effects(rdram, ahead,
                                                    halvane::renderer::current_graphics_config().rr_option);
}
void cull_far_sections(std::uint8_t* rdram, std::uint32_t section) {
    process_track_view().cull_far_sections(rdram, section);
}
double view_cone_half_angle() { return process_track_view().view_cone_half_angle(); }
void begin_car_update() { process_track_view().begin_car_update(); }
std::uint32_t extend_car_collision_flags(std::uint32_t value) {
    return process_track_view().extend_car_collision_flags(value);
}
void car_update_draw_flags(std::uint8_t* rdram) { process_track_view().car_update_draw_flags(rdram); }
void check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index) {
    process_track_view().check_track_drawn(rdram, buffer_index, frontend_overlay_load_count());
}
// The section-match log and the once-a-frame check of the track copy both use this number.
std::uint32_t port_frame_counter() { return process_track_view().frame_counter(); }

}  // namespace vantor
