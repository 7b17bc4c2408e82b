/*
 * Follows the game's flow once per VI and tells the renderer about the card box, race state,
 * fades, view distance and aspect ratio. update counts the VI, reads the flow step, then runs its
 * parts in a fixed order, because race detection feeds the fades and the fades decide when the
 * aspect ratio may change. log_viewport runs as views are drawn: it widens full views, adjusts
 * their viewport and leaves the VI of the last race or windowed view in atomics that update reads.
 * settled_, leaving_, the two fade phases and aspect_forced_ carry the state from one VI to the
 * next.
 */
#include "enhancements/port_state.h"

#include <bit>
#include <chrono>

#include "enhancements/diagnostics.h"
#include "enhancements/game_options.h"
#include "enhancements/renderer_shared_state.h"
#include "enhancements/track_view.h"
#include "game_memory.h"
#include "halvane/renderer_context.h"

namespace vantor {

namespace {

using namespace game_memory;

// The data fix: one halfword of the game's data that is 117 where 118 belongs.
constexpr std::uint32_t data_fix_condition = 0x8008DD90;
constexpr std::uint32_t data_fix_word = 0x8008DD94;

// The two credits entries and their rows.
constexpr std::uint32_t organisation_entry = 0x801C9860;
constexpr std::uint32_t publisher_entry = 0x801C98B0;
constexpr std::uint32_t credit_rows[] = {8, 32, 56};
constexpr std::uint32_t credit_row_size = 24;
constexpr std::uint16_t port_phrase_lead = 106;
constexpr std::uint16_t port_author_lead = 115;

// Flow steps.
constexpr std::uint32_t first_tracked_step = 0x8000311C;
constexpr std::uint32_t short_box_step_a = 0x800034A0;
constexpr std::uint32_t short_box_step_b = 0x800034F8;
constexpr std::uint32_t intro_step = 0x80003540;
constexpr std::uint32_t last_menu_step = 0x8000423F;
constexpr std::uint32_t first_race_view_step = 0x80004240;
constexpr std::uint32_t race_setup_step = 0x800042E8;
constexpr std::uint32_t race_step = 0x800046C4;
constexpr std::uint32_t race_replay_step = 0x80004940;

// The card box: 288 x 208 pixels, 8 lines less on some screens.
constexpr std::int32_t box_left = 16, box_right = 304;
constexpr std::int32_t box_top = 16, box_bottom = 224, short_box_bottom = 216;
constexpr std::uint32_t intro_short_box_vis = 1200;

constexpr std::uint32_t race_view_timeout = 120;
constexpr std::uint32_t remap_delay = 3;
constexpr std::uint32_t track_drawn_vis = 5;
constexpr std::uint32_t depth_of_field_vis = 60;
constexpr float extended_far_plane = 16.0f;
constexpr std::uint32_t aspect_test_period = 300;

// Camera record: its viewport and rectangle records.
constexpr std::uint32_t camera_viewport = 0xCC;
constexpr std::uint32_t camera_rectangle = 0xD0;
// The viewport of a full 320 x 240 screen, and enlarged by the card box's stretch (320/288, 240/208).
constexpr std::int16_t full_scale_x = 640, full_scale_y = 480, full_translate_x = 640, full_translate_y = 480;
// 640 * 320 / 288 rounds to 711 and 480 * 240 / 208 rounds to 554.
constexpr std::int16_t stretched_scale_x = 711, stretched_scale_y = 554;

struct Rectangle {
    std::int32_t x0, y0, x1, y1;
    bool operator==(const Rectangle&) const = default;
};
constexpr Rectangle boxed_view{20, 16, 300, 224};
constexpr Rectangle full_screen{0, 0, 320, 240};

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The row's terminated text equals `text`.
bool row_holds(const std::uint8_t* rdram, std::uint32_t row, std::string_view text) {
    // A text of 24 characters or more would leave no room in the row for its terminator, so it
    // cannot match.
    if (text.size() >= credit_row_size) {
        return false;
    }
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        if (read_u8(rdram, row + i) != static_cast<std::uint8_t>(text[i])) {
            return false;
        }
    }
    // Without this check a text would also match a longer one that begins with it.
    return read_u8(rdram, row + static_cast<std::uint32_t>(text.size())) == 0;
}

// The rotation makes the order count, so two fields that swap values still change the signature.
std::uint64_t mix(std::uint64_t signature, std::uint64_t value) { return std::rotl(signature, 9) ^ value; }

}  // namespace

// Writes the same text to all three rows. It is cut to 23 characters and the rest of each row is
// zeroed, so a terminator is always there and nothing of the old text remains.
void write_credit_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint16_t leading, std::string_view text) {
    write_u16(rdram, entry, leading);
    const std::size_t length = std::min<std::size_t>(text.size(), credit_row_size - 1);
    for (const std::uint32_t row : credit_rows) {
        for (std::uint32_t i = 0; i < credit_row_size; ++i) {
            write_u8(rdram, entry + row + i, i < length ? static_cast<std::uint8_t>(text[i]) : 0);
        }
    }
}

PortStateTracker::PortStateTracker(PortSwitches switches, const GameOptionSource& options, RendererSharedState& shared,
                                   const TrackView& track, CreditLines credits, LogStreams logs)
    : switches_(switches), options_(options), shared_(shared), track_(track), credits_(credits), logs_(logs) {}

void PortStateTracker::update(std::uint8_t* rdram) {
    if (rdram == nullptr) {
        return;
    }
    // Counted before anything else, so all the steps below measure their ages and fades against
    // the same VI number. The early return further down still leaves the VI counted.
    vi_count_.fetch_add(1, std::memory_order_relaxed);

    // The second halfword must be 5 before the data is touched. Once 118 is written the test fails
    // until the game loads the data again.
    if (read_u16(rdram, data_fix_word) == 117 && read_u16(rdram, data_fix_condition) == 5) {
        write_u16(rdram, data_fix_word, 118);
    }
    patch_credits(rdram);

    const std::uint32_t step = read_u32(rdram, flow_step_word);
    if (step != last_logged_step_ && switches_.mode_log) {
        std::fprintf(logs_.err, "[mode] %08X t=%.2f\n", step, steady_seconds());
    }
    // Stored even when logging is off or the step is below the tracked range, so only real changes
    // are logged.
    last_logged_step_ = step;
    if (step < first_tracked_step) {
        return;
    }

    update_card_box(step);
    // Both fades may set the brightness; the renderer sees only the VI's last word.
    std::optional<float> blend;
    const bool race = detect_race(step, blend);
    if (switches_.mode_log && static_cast<int>(race) != last_logged_race_) {
        std::fprintf(logs_.err, "[race] %d mode=%08X t=%.2f\n", race, step, steady_seconds());
        last_logged_race_ = race;
    }
    shared_.set_race_flag(race);
    update_track_effects();
    // Runs after detect_race and may overwrite the brightness set there, so the race-start fade
    // wins when both are active in one VI.
    update_race_start_fade(step, race, blend);
    // Read by detect_race on the next VI. It is taken before update_aspect_ratio runs, so a race
    // whose aspect ratio is restored in this VI settles one VI later.
    settled_ = race && !aspect_forced_ && fade_phase_ == 0;
    update_remap(step, race);
    update_aspect_ratio(race);
    // With no fade running nothing is sent, and the renderer keeps the last amount; for that
    // reason each fade ends by setting 1.0.
    if (blend) {
        shared_.set_blend_amount(*blend);
    }
}

// Both entries have to hold the game's own text in their first row, which shows that the credits
// data is loaded at these addresses. After the rewrite the rows no longer match, so the work is
// not repeated until the data is loaded again.
void PortStateTracker::patch_credits(std::uint8_t* rdram) {
    if (!credits_.complete() || !row_holds(rdram, organisation_entry + credit_rows[0], credits_.game_organisation) ||
        !row_holds(rdram, publisher_entry + credit_rows[0], credits_.game_publisher)) {
        return;
    }
    write_credit_entry(rdram, organisation_entry, port_phrase_lead, credits_.port_phrase);
    write_credit_entry(rdram, publisher_entry, port_author_lead, credits_.port_author);
}

void PortStateTracker::update_card_box(std::uint32_t step) {
    const std::uint32_t vi = vi_count();
    // Only the change into the intro step starts the count, so the short box lasts for the first
    // 1200 VIs of the intro and not for as long as the step stays.
    if (step == intro_step && previous_step_ != intro_step) {
        intro_start_ = vi;
    }
    previous_step_ = step;
    std::int32_t top = box_top;
    std::int32_t bottom = box_bottom;
    if (step == short_box_step_a || step == short_box_step_b ||
        (step == intro_step && vi - intro_start_ < intro_short_box_vis)) {
        bottom = short_box_bottom;
    }
    // The switches are applied last and override the choice made by step.
    top = switches_.card_box_top.value_or(top);
    bottom = switches_.card_box_bottom.value_or(bottom);
    // The renderer is told only when an edge moves.
    if (top != box_top_ || bottom != box_bottom_) {
        shared_.set_card_box(box_left, top, box_right, bottom);
        box_top_ = top;
        box_bottom_ = bottom;
    }
}

// Decides whether the screen shows a race and runs the fade out of one. The result can stay true
// after the race has ended, so that the picture keeps its race settings while it dims.
bool PortStateTracker::detect_race(std::uint32_t step, std::optional<float>& blend) {
    const std::uint32_t vi = vi_count();
    bool candidate = false;
    if (step <= last_menu_step) {
        leaving_ = false;
    } else {
        // A race view must have been drawn within the last 120 VIs. Before the race has settled
        // any step past the menus will do; afterwards only the race and replay steps count, so
        // moving on to another step ends it at once.
        candidate = vi - race_view_vi_.load(std::memory_order_relaxed) <= race_view_timeout &&
                    (!settled_ || step == race_replay_step || step == race_step);
    }
    bool race = candidate && !leaving_;

    // The exit fade: dim over 8 VIs, black until 32, back over 10.
    if (settled_ && exit_phase_ == 0 && !race) {
        // Starts only from a settled race and with no exit fade running. leaving_ then holds race
        // detection off until a menu step or a new race setup clears it.
        leaving_ = true;
        exit_phase_ = 1;
        exit_start_ = vi;
    }
    const std::uint32_t e = vi - exit_start_;
    switch (exit_phase_) {
        case 1:
            // Goes from 1.0 at e = 0 to 0.125 at e = 7, with race held true; at e = 8 the screen
            // is black and race is let go, so the aspect ratio changes unseen.
            blend = 1.0f - static_cast<float>(e) / 8.0f;
            if (e <= 7) {
                race = true;
            } else {
                blend = 0.0f;
                // Updates that return early still count VIs, so e can jump past 32 between two
                // calls; the black hold is then skipped.
                exit_phase_ = e >= 32 ? 3 : 2;
            }
            break;
        case 2:
            blend = 0.0f;
            if (e >= 32) {
                exit_phase_ = 3;
            }
            break;
        case 3:
            // At e = 37 this gives 5 / 10 = 0.5. From e = 42 on the amount is set to exactly 1.0,
            // which also covers a late call that would overshoot.
            blend = static_cast<float>(e - 32) / 10.0f;
            if (e - 32 >= 10) {
                exit_phase_ = 0;
                blend = 1.0f;
            }
            break;
        default:
            break;
    }
    // A new race is being set up: the exit fade gives way to the race-start fade, from black.
    if (leaving_ && step >= race_setup_step && step < race_step) {
        leaving_ = false;
        exit_phase_ = 0;
        // Phase 2 is the black hold, so the 24 VI dim of phase 1 is skipped. race is made false as
        // well, which keeps the aspect ratio forced under the black.
        fade_phase_ = 2;
        fade_start_ = vi;
        race_seen_ = false;
        blend = 0.0f;
        race = false;
    }
    return race;
}

// A change in the track view total is the sign that the track is being drawn. The age of the last
// change drives the effects, and a track_vi_ of 0 means that no change has been seen yet.
void PortStateTracker::update_track_effects() {
    const std::uint32_t vi = vi_count();
    const std::uint32_t total = track_.track_view_total();
    if (total != last_track_count_) {
        last_track_count_ = total;
        track_vi_ = vi;
    }
    // Allows 0 to 4 VIs since the last change, because the game may draw a new frame less often
    // than once per VI.
    const bool drawn = track_vi_ != 0 && vi - track_vi_ < track_drawn_vis;
    const std::uint32_t draw_distance = options_.value(GameOption::draw_distance);
    shared_.set_draw_distance_factor(drawn && draw_distance != draw_distance_original ? extended_far_plane : 1.0f);

    // Depth of field stays off at 0 unless the option is on, the draw distance is extended and the
    // track was drawn within 60 VIs. This window is longer than the one above, so short pauses in
    // drawing do not switch the effect off.
    float start = 0.0f;
    if (track_vi_ != 0 && vi - track_vi_ <= depth_of_field_vis && options_.value(GameOption::depth_of_field) == 1 &&
        draw_distance != draw_distance_original) {
        // The spacing the graphics thread computed last; this thread never walks the table.
        start = static_cast<float>(track_.game_section_count() * (track_.cached_section_spacing_distance(1000) / 1100));
    }
    shared_.set_dof_start(start);
    if (!drawn) {
        shared_.set_motion_blur_camera(0, 0, 0, false);
    }
}

// Hides the change of aspect ratio at the start of a race. The phases run 1, 2, 4, 3: dim, black,
// black while the ratio changes, and back. Leaving the setup and race steps with no race detected
// cancels the fade and restores full brightness.
void PortStateTracker::update_race_start_fade(std::uint32_t step, bool race, std::optional<float>& blend) {
    const std::uint32_t vi = vi_count();
    if ((step >= race_setup_step && step <= race_step) || race) {
        // An exit from the race takes over from a start fade that is still running.
        if (fade_phase_ != 0 && leaving_) {
            fade_phase_ = 0;
            blend = 1.0f;
        }
        // aspect_forced_ says that update_aspect_ratio has put the ratio to 0 and will have to
        // restore it. If the user's ratio was 0 already there is nothing to hide, and no fade
        // starts.
        if (aspect_forced_ && fade_phase_ == 0 && !leaving_) {
            fade_phase_ = 1;
            fade_start_ = vi;
            race_seen_ = false;
        }
    } else if (fade_phase_ != 0) {
        fade_phase_ = 0;
        blend = 1.0f;
    }

    const std::uint32_t race_views = race_view_count_.load(std::memory_order_relaxed);
    // Several race views may be drawn in one VI, or none. race_view_vis_ goes up by at most one
    // per VI, so it counts the VIs that had a new race view and not the views themselves.
    if (race_views != last_race_view_count_) {
        last_race_view_count_ = race_views;
        ++race_view_vis_;
    }
    if (fade_phase_ != 0 && race && !race_seen_) {
        race_seen_ = true;
        // The waits below count from this mark, so race views drawn before the race was detected
        // do not shorten them.
        race_mark_ = race_view_vis_;
    }

    // To black over 24 VIs, black until the race view has shown for 24 VIs (at most 300), a
    // black hold of 3 race-view VIs (at most 60) for the aspect change, then back over 15.
    const std::uint32_t e = vi - fade_start_;
    switch (fade_phase_) {
        case 1:
            // At e = 12 this gives 0.5, and at e = 24 the screen is black. The start is then
            // reset, so e in the next phase counts from there.
            blend = 1.0f - static_cast<float>(e) / 24.0f;
            if (e >= 24) {
                fade_phase_ = 2;
                fade_start_ = vi;
            }
            break;
        case 2:
            blend = 0.0f;
            // Both ways out need race_seen_, so the screen stays black while no race is detected.
            // The normal way also waits for the race step itself; the 300 VI limit does not.
            if (race_seen_ && (e >= 300 || (step == race_step && e >= 24 && race_view_vis_ - race_mark_ >= 24))) {
                fade_phase_ = 4;
                fade_start_ = vi;
                race_mark_ = race_view_vis_;
            }
            break;
        case 4:
            blend = 0.0f;
            // The ratio is restored by update_aspect_ratio in the same VI that enters this phase.
            // The hold lets the race be drawn three times in the new shape before the picture
            // returns.
            if (race_view_vis_ - race_mark_ >= 3 || e >= 60) {
                fade_phase_ = 3;
                fade_start_ = vi;
            }
            break;
        case 3:
            // At e = 3 this gives 0.2, and full brightness comes at e = 15.
            blend = static_cast<float>(e) / 15.0f;
            if (e >= 15) {
                fade_phase_ = 0;
                blend = 1.0f;
            }
            break;
        default:
            break;
    }
}

// Remapping starts once there is no race and no windowed view has been drawn for 3 VIs, so a menu
// that draws a windowed view now and then does not flicker between the two. The viewport flag
// leaves out the intro step; the renderer's flag does not.
void PortStateTracker::update_remap(std::uint32_t step, bool race) {
    const bool remap = !race && vi_count() - windowed_view_vi_.load(std::memory_order_relaxed) >= remap_delay;
    remap_viewport_.store(remap && step != intro_step, std::memory_order_relaxed);
    if (remap != last_remap_) {
        shared_.set_card_box_flag(remap && !switches_.no_remap);
        last_remap_ = remap;
    }
}

// Keeps ar_option at 0 outside races and puts the user's value back in them. Phases 1 and 2 of the
// start fade count as outside, which delays the return until the screen is black.
void PortStateTracker::update_aspect_ratio(bool race) {
    if (switches_.aspect_reset_test && vi_count() % aspect_test_period == 0) {
        halvane::renderer::GraphicsConfig test = halvane::renderer::current_graphics_config();
        test.ar_option = 1;
        halvane::renderer::apply_graphics_config(test);
    }
    // The runtime's configuration, not the options page's store: the page keeps the user's choice.
    halvane::renderer::GraphicsConfig config = halvane::renderer::current_graphics_config();
    if (race && fade_phase_ != 1 && fade_phase_ != 2) {
        if (aspect_forced_) {
            // A value other than 0 here was set by someone else while the ratio was forced; it is
            // newer than the saved one and is kept.
            if (config.ar_option == 0) {
                config.ar_option = saved_aspect_;
                halvane::renderer::apply_graphics_config(config);
            }
            aspect_forced_ = false;
        }
    } else if (config.ar_option != 0) {
        // This also runs when the ratio is already forced and the user picks another one, so the
        // latest choice is what the next race gets.
        saved_aspect_ = config.ar_option;
        config.ar_option = 0;
        halvane::renderer::apply_graphics_config(config);
        aspect_forced_ = true;
    }
}

// Besides logging, this rewrites the current camera's rectangle and viewport in game memory and
// records when race and windowed views were drawn. The log comes first, so it shows the values
// before they are changed here.
void PortStateTracker::log_viewport(std::uint8_t* rdram) {
    const std::uint32_t camera = current_camera(rdram);
    if (camera == 0) {
        return;
    }
    const std::uint32_t viewport = read_u32(rdram, camera + camera_viewport);
    const std::uint32_t rectangle = read_u32(rdram, camera + camera_rectangle);
    const bool viewport_valid = is_game_address(viewport);
    const bool rectangle_valid = is_game_address(rectangle);

    if (switches_.viewport_log) {
        std::int32_t vp[8] = {};
        std::int32_t rect[5] = {};
        // An invalid address stops the loop before its first read and leaves the values at 0.
        for (std::uint32_t i = 0; viewport_valid && i < 8; ++i) {
            vp[i] = read_s16(rdram, viewport + 2 * i);
        }
        for (std::uint32_t i = 0; rectangle_valid && i < 5; ++i) {
            rect[i] = read_s32(rdram, rectangle + 4 * i);
        }
        std::uint64_t signature = camera;
        for (const std::int32_t value : {static_cast<std::int32_t>(viewport), static_cast<std::int32_t>(rectangle),
                                         rect[1], rect[2], rect[3], rect[4], vp[0], vp[1], vp[5]}) {
            signature = mix(signature, static_cast<std::uint32_t>(value));
        }
        // The same view is logged once and then stays quiet until one of the mixed values changes.
        if (signature != view_signature_) {
            view_signature_ = signature;
            std::fprintf(logs_.err, "[view] cam=%08X vp=%08X (%d %d %d %d / %d %d %d %d) rect=%08X (%d %d %d %d %d)\n",
                         camera, viewport, vp[0], vp[1], vp[2], vp[3], vp[4], vp[5], vp[6], vp[7], rectangle, rect[0],
                         rect[1], rect[2], rect[3], rect[4]);
        }
    }

    if (!rectangle_valid) {
        return;
    }
    // The four edges follow a first word that is not part of the rectangle, so they start at
    // offset 4.
    const Rectangle rect{read_s32(rdram, rectangle + 4), read_s32(rdram, rectangle + 8),
                         read_s32(rdram, rectangle + 12), read_s32(rdram, rectangle + 16)};
    const std::uint32_t vi = vi_count();
    // The full screen is accepted too, because a record widened by an earlier call may come back
    // as it was left.
    if (rect == boxed_view || rect == full_screen) {
        // The game's boxed 3D view fills the screen; the renderer leaves out its frame.
        write_u32(rdram, rectangle + 4, full_screen.x0);
        write_u32(rdram, rectangle + 8, full_screen.y0);
        write_u32(rdram, rectangle + 12, full_screen.x1);
        write_u32(rdram, rectangle + 16, full_screen.y1);
        shared_.set_view_flag(true);
        // The same full view in a menu step must not count as a race, so the step is checked
        // before the VI is stored. detect_race reads that VI, and the race-start fade reads the
        // count.
        if (read_u32(rdram, flow_step_word) >= first_race_view_step) {
            race_view_vi_.store(vi, std::memory_order_relaxed);
            race_view_count_.fetch_add(1, std::memory_order_relaxed);
        }
    } else {
        shared_.set_view_flag(false);
        // Starts the 3 VI wait in update_remap again.
        windowed_view_vi_.store(vi, std::memory_order_relaxed);
    }

    if (!viewport_valid) {
        return;
    }
    const std::int16_t scale_x = read_s16(rdram, viewport + 0);
    const std::int16_t scale_y = read_s16(rdram, viewport + 2);
    // Both sizes are accepted, since the viewport may still hold what an earlier call wrote; this
    // lets it change back as well as forth. A viewport with any other scale or centre is left
    // alone.
    if ((scale_x == stretched_scale_x || scale_x == full_scale_x) &&
        (scale_y == stretched_scale_y || scale_y == full_scale_y) &&
        read_s16(rdram, viewport + 8) == full_translate_x && read_s16(rdram, viewport + 10) == full_translate_y) {
        const bool remap = remap_viewport_.load(std::memory_order_relaxed);
        write_u16(rdram, viewport + 0, static_cast<std::uint16_t>(remap ? stretched_scale_x : full_scale_x));
        write_u16(rdram, viewport + 2, static_cast<std::uint16_t>(remap ? stretched_scale_y : full_scale_y));
    }
}

PortStateTracker& process_port_state() {
    static PortStateTracker tracker{process_port_switches(), process_game_options(), renderer_shared_state,
                                    process_track_view()};
    return tracker;
}

// A null memory pointer makes update return before it counts the VI.
void update_port_state_per_vi() { process_port_state().update(get_port_rdram()); }
void log_viewport(std::uint8_t* rdram) { process_port_state().log_viewport(rdram); }

}  // namespace vantor
