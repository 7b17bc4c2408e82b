#pragma once

// The race presentation: what shows a race to its players. Each human player has a race player
// object (a child of the player's car object, itself a child of the race scene) whose steps count
// checkpoints and laps, keep the lap and race timers, the split times and the race position, draw
// the lap and time texts of the player's view and place the view through the race camera, the
// start cameras, the finish cameras or a trackside camera. Short-lived children of the player
// object show the notices (lap time, split, laps left), the start countdown and the captions.
// Every camera keeps the index of the view section nearest its eye, from which the track is drawn.
//
// Before the races come the title screens: two boot splashes, the title sequence with the intro
// demo race behind it (cut by a shot director) and the title screen entered directly; the attract
// demo race; the course picture screen before a race of a series. The demo races are filmed by
// cameras of their own. A race's lighting controller applies the track's lighting variant and runs
// the day cycle of the 24-lap race; the pause menu answers a paused race.
//
// Times count in ten-thousandths of a second (333 a frame); divided by 10 they are the
// milliseconds that the time texts show. Texts, formats and constants are game data in RDRAM.

#include <array>
#include <cstdint>

#include "game/globals.h"
#include "game/graphics.h"
#include "game/objects.h"
#include "game/race_hud.h"
#include "game/race_setup.h"

namespace game {

// ---- Race state of the players

// The racing mask is `pause_mask_u16_8015FC30` (game/flow_chains.h): a player's number is its bit
// while the player races; bit 0x2000 is held while a start camera flies in. The laps to run are
// `race_rules_s16_8015FC34` (game/race.h; negative: no lap limit). Bit 0 of
// `race_start_flags_u8_801626F2` (game/race.h) is held while a start camera runs.
inline constexpr GlobalS32 time_limit_left_s32_8015FC40{0x8015FC40};
// A player's state of the player option grid, by player index (P - 1), is its pit request,
// `pit_requests_s16_8015FD50` (game/race.h).
// Game mode 4: the start handicap level; 9 gives none.
inline constexpr GlobalS16 start_handicap_s16_8015FD8C{0x8015FD8C};
inline constexpr std::int16_t no_handicap = 9;
// Frames each player's start countdown ran, by player number (1 or 2).
inline constexpr GlobalArray<std::uint16_t> countdown_frames_u16_80160906{0x80160906, 3};
// The sections just after and just before the start line for a forward crossing.
inline constexpr GlobalU16 line_section_after_u16_80160912{0x80160912};
inline constexpr GlobalU16 line_section_before_u16_80160914{0x80160914};
// The course's two checkpoints: a halfword section each.
inline constexpr GlobalU32 checkpoint_list_u32_80160918{0x80160918};
// Per player (two bytes from 2 (P - 1)): the low byte of the start-line crossing count at which
// each checkpoint was passed last; 0xFF none yet.
inline constexpr GlobalArray<std::uint8_t> checkpoint_crossings_u8_80160920{0x80160920, 16};
// Split times in milliseconds, split i = 3 x lap + (0 or 1 for the checkpoints, 2 for the line):
// the run's and the reference. The split feed reads the top byte as a tag.
inline constexpr std::uint32_t split_count = 72;
inline constexpr GlobalArray<std::uint32_t> split_times_u32_801601F8{0x801601F8, split_count};
inline constexpr GlobalArray<std::uint32_t> reference_splits_u32_80160318{0x80160318, split_count};
// The racers' rank records; how many there are is `participant_count_u8_801608D8` (game/race.h).
inline constexpr std::uint32_t rank_records_80160858 = 0x80160858;
// The viewport record of a player without a viewport number (`menu_preview_second_u32_8011A618`,
// game/graphics.h, is its first word).
inline constexpr std::uint32_t default_viewport_8011A618 = 0x8011A618;

// Captions: caption n of language l is the entry 3n + l of the text table.
inline constexpr std::uint32_t caption_table_80093850 = 0x80093850;

// A race timer stops at 59:59.999.
inline constexpr std::int32_t longest_race_time = 35999990;
// Time a race timer gains each frame.
inline constexpr std::int32_t frame_ticks = 333;

// ---- Records

// An entry of the text table: the text and where it is shown.
class Caption : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;
    Field<std::uint32_t> text() const { return field<std::uint32_t>(0x00); }
    Field<std::int16_t> x() const { return field<std::int16_t>(0x04); }
    Field<std::int16_t> y() const { return field<std::int16_t>(0x06); }
};

// A camera record as the race cameras keep it (a `ViewCamera` with the race's fields).
class RaceCamera : public ViewCamera {
public:
    using ViewCamera::ViewCamera;
    // The race camera's mode 0..4 (in the halfword that the view takes as its mask).
    Field<std::int16_t> mode() const { return field<std::int16_t>(0x00); }
    Field<double> eye_x() const { return field<double>(0x08); }
    Field<double> eye_z() const { return field<double>(0x18); }
    // The view section nearest the eye, and the car's section (a trackside camera's view parameter).
    Field<std::int16_t> view_section() const { return field<std::int16_t>(0x54); }
    Field<std::uint16_t> car_section() const { return field<std::uint16_t>(0x56); }
    // The three view parameters that the race player set-up gives the view.
    void set_view_parameters(std::uint16_t first, std::uint16_t second, std::uint16_t third) const {
        set<std::uint16_t>(0x58, first);
        set<std::uint16_t>(0x5A, second);
        set<std::uint16_t>(0x5C, third);
    }
};

// An object that owns a view: its camera record, and the view section whose track resources it
// holds. Its float fields +0x64 and +0x5C (`GameObject::yaw`, `pitch`) carry the view's heading
// and elevation values to the car.
class ViewOwner : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::uint32_t> camera_address() const { return field<std::uint32_t>(0x120); }
    RaceCamera camera() const { return {rdram(), camera_address().get()}; }
    Field<std::int16_t> held_view_section() const { return field<std::int16_t>(0x15C); }
    Field<float> view_heading() const { return yaw(); }
    Field<float> view_elevation() const { return pitch(); }
};

// A race player object.
class RacePlayer : public ViewOwner {
public:
    using ViewOwner::ViewOwner;
    static constexpr std::uint32_t lap_table_entries = 32;
    static constexpr std::uint32_t lap_row_size = 16;

    // 1 or 2; the index P - 1 selects the per-player tables.
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    // The finish sequences count their wait down in the wait word.
    Field<std::int32_t> finish_wait() const { return field<std::int32_t>(0x1C); }
    // The 2D layer of the view's HUD: 0 for one view, 0x1000 and 0x2000 for the split screen's.
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    // 1.0 for a full-screen view; the left edge and the HUD base line of the view.
    Field<float> view_scale() const { return field<float>(0x124); }
    Field<float> view_left() const { return field<float>(0x128); }
    Field<float> hud_base() const { return field<float>(0x12C); }
    bool full_screen() const { return view_scale().get() == 1.0f; }
    Field<std::int32_t> lap_timer() const { return field<std::int32_t>(0x130); }
    Field<std::int32_t> race_timer() const { return field<std::int32_t>(0x134); }
    std::uint32_t text_buffer() const { return address() + 0x138; }
    // The lap-time table (a word per lap) and the lap-row table (16-byte texts), 32 entries each.
    Field<std::uint32_t> lap_times() const { return field<std::uint32_t>(0x148); }
    Field<std::uint32_t> lap_rows() const { return field<std::uint32_t>(0x14C); }
    Field<std::uint32_t> lap_time(std::int32_t lap) const {
        return {rdram(), lap_times().get() + 4 * (static_cast<std::uint32_t>(lap) % lap_table_entries)};
    }
    std::uint32_t lap_row(std::int32_t lap) const {
        return lap_rows().get() + lap_row_size * (static_cast<std::uint32_t>(lap) % lap_table_entries);
    }
    // Negative before the start.
    Field<std::int16_t> laps_done() const { return field<std::int16_t>(0x150); }
    // The start-line crossing count that completes the next lap, and the count itself (up when
    // crossing forwards, down when crossing backwards).
    Field<std::int16_t> lap_crossing() const { return field<std::int16_t>(0x152); }
    Field<std::int16_t> line_crossings() const { return field<std::int16_t>(0x154); }
    Field<std::int16_t> last_split() const { return field<std::int16_t>(0x156); }
    // The car's section when the laps were counted last.
    Field<std::int16_t> last_section() const { return field<std::int16_t>(0x158); }
    // The car's section, copied every racing frame.
    Field<std::int16_t> racing_section() const { return field<std::int16_t>(0x15A); }
    // The replays' section indexes of the trackside view and of the race view, beside the held one.
    Field<std::int16_t> trackside_view_section() const { return field<std::int16_t>(0x15E); }
    Field<std::int16_t> race_view_section() const { return field<std::int16_t>(0x160); }
    Field<std::int16_t> race_position() const { return field<std::int16_t>(0x162); }  // 1 = leading
    // The circling cameras: angle around the car (degrees, 0 behind), height, distance, timer
    // and the start camera's state (negative once it is done).
    Field<float> camera_angle() const { return field<float>(0x164); }
    Field<float> camera_height() const { return field<float>(0x168); }
    Field<std::int16_t> camera_distance() const { return field<std::int16_t>(0x16C); }
    Field<std::int16_t> camera_timer() const { return field<std::int16_t>(0x16E); }
    Field<std::int16_t> start_camera_state() const { return field<std::int16_t>(0x170); }
    Field<std::uint8_t> time_up() const { return field<std::uint8_t>(0x172); }
    // The replays' view: mode 8 1 for the trackside view, 0 the race view; mode 9 its view state
    // 0 to 2; mode 10 0 the race view, 1 the trackside view.
    Field<std::uint8_t> view_state() const { return field<std::uint8_t>(0x174); }
    // Frames that the start wait took.
    Field<std::int16_t> start_frames() const { return field<std::int16_t>(0x176); }
    // Game mode 10: frames until the followed car is chosen again, and that car; game mode 9: the
    // player's own camera record.
    Field<std::int16_t> follow_countdown() const { return field<std::int16_t>(0x19A); }
    Field<std::uint32_t> followed_car() const { return field<std::uint32_t>(0x19C); }
    Field<std::uint32_t> own_camera() const { return field<std::uint32_t>(0x19C); }
};

// The race scene object, the parent of the player cars. Its player bytes hold a bit per player
// (its number).
class RaceScene : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> reveal_delay() const { return field<std::int32_t>(0x1C); }
    // The players in the race, those that have finished and those whose finish sequence has ended.
    Field<std::uint8_t> players() const { return field<std::uint8_t>(0x120); }
    Field<std::uint8_t> finished() const { return field<std::uint8_t>(0x121); }
    Field<std::uint8_t> finish_shown() const { return field<std::uint8_t>(0x122); }
    // 1 or 2: the player who finished first; `dead_heat` when both finished level.
    Field<std::uint8_t> result() const { return field<std::uint8_t>(0x123); }
    static constexpr std::uint8_t dead_heat = 67;
    Field<std::uint16_t> finishers() const { return field<std::uint16_t>(0x124); }
};

// A racer's rank record.
class RankRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;
    static RankRecord of(std::uint8_t* rdram, std::uint32_t racer) {
        return {rdram, rank_records_80160858 + size * racer};
    }
    // Crossing count (at most 31) above the section.
    Field<std::int16_t> key() const { return field<std::int16_t>(0x00); }
    // Squared distance to the next section point.
    Field<double> distance() const { return field<double>(0x08); }
};

// A trackside camera range of the course (20 bytes; the table has no end marker).
class CameraRange : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 20;
    // The camera point, halved, and its height.
    Field<float> half_x() const { return field<float>(0x00); }
    Field<float> half_z() const { return field<float>(0x04); }
    Field<float> height() const { return field<float>(0x08); }
    // 0 fixed point, 1..32767 point toward the car, negative: camera definition ~rule.
    Field<std::int16_t> rule() const { return field<std::int16_t>(0x0C); }
    Field<std::uint16_t> view_parameter() const { return field<std::uint16_t>(0x0E); }
    Field<std::uint16_t> first_section() const { return field<std::uint16_t>(0x10); }
    Field<std::uint16_t> last_section() const { return field<std::uint16_t>(0x12); }
};

// A trackside camera definition (16 bytes): a fixed aim (kind 1), a rail (kind 2) or an arc
// about the camera point (kind 3).
class CameraDefinition : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;
    static constexpr std::int16_t fixed_aim = 1;
    static constexpr std::int16_t rail = 2;
    static constexpr std::int16_t arc = 3;
    // Kinds 1 and 2: the aim point or the rail's far end, halved.
    Field<float> half_x() const { return field<float>(0x00); }
    Field<float> half_z() const { return field<float>(0x04); }
    // Kind 3: the arc's radius and the angle added to the car's bearing.
    Field<float> radius() const { return field<float>(0x00); }
    Field<float> bearing_offset() const { return field<float>(0x04); }
    // Absolute for kind 1, above the car for kinds 2 and 3.
    Field<std::int16_t> aim_height() const { return field<std::int16_t>(0x08); }
    Field<std::int16_t> kind() const { return field<std::int16_t>(0x0A); }
    Field<std::int16_t> rail_lead() const { return field<std::int16_t>(0x0C); }
    Field<std::int16_t> arc_start() const { return field<std::int16_t>(0x0C); }
    Field<std::int16_t> arc_span() const { return field<std::int16_t>(0x0E); }  // its sign: the direction
};

// A notice of the player's view: its frame counter, its texts and palette, its place.
class RaceNotice : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> counter() const { return field<std::int32_t>(0x1C); }
    std::uint32_t text() const { return address() + 0x120; }
    std::uint32_t second_text() const { return address() + 0x130; }
    std::uint32_t time_text() const { return address() + 0x140; }
    Field<std::int16_t> palette() const { return field<std::int16_t>(0x160); }
};

// One row of the split feed: the next split index it reads, its display timer and its texts.
class SplitFeedRow : public RecordView {
public:
    using RecordView::RecordView;
    Field<std::int16_t> index() const { return field<std::int16_t>(0x00); }
    Field<std::int32_t> timer() const { return field<std::int32_t>(0x04); }
    std::uint32_t time_text() const { return address() + 0x08; }
    std::uint32_t label() const { return address() + 0x18; }
};

// The split feed: a row for the run's splits and one for the reference splits.
class SplitFeed : public GameObject {
public:
    using GameObject::GameObject;
    SplitFeedRow run_row() const { return record<SplitFeedRow>(0x120); }
    SplitFeedRow reference_row() const { return record<SplitFeedRow>(0x140); }
};

// The start countdown, a sprite object: its offset slides toward 0 at its speed, then it counts.
class StartCountdown : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> wait_ticks() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<double> offset() const { return field<double>(0x48); }
    Field<double> origin() const { return field<double>(0x50); }
    Field<float> scale() const { return field<float>(0x58); }
    Field<float> speed() const { return field<float>(0x6C); }
    Field<std::uint16_t> sprite_frame() const { return field<std::uint16_t>(0x76); }
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    Field<std::uint8_t> animation_control() const { return field<std::uint8_t>(0x118); }
    Field<std::int16_t> number_shown() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> frame_count() const { return field<std::int16_t>(0x122); }
};

// The start delay: it releases its player after as many frames as the player's countdown ran.
class StartDelay : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> frames_left() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
};

// Hands `object` to `step` as the object runner does on the next frame; the step can hand it
// back through the return step.
GAME_HELPER void hand_object_to_step(const GameObject& object, std::uint32_t step) {
    object.set_return_callback(object.callback());
    object.set_pending_callback(step);
    object.set_flags(static_cast<std::uint16_t>(object.flags() | 0x8000));
}


// ---- Title screens, demo races, lighting and the pause menu

// Non-zero once a demo race's camera has its view up (the director and checkpoint cameras write
// 0xFFFF on their first frame).
inline constexpr GlobalS16 view_ready_s16_8015FC32{0x8015FC32};
// The demo races' cameras: the watched car (bits 0-3 its index in `race_car_objects_u32_801608E0`,
// 0x7F in the low seven bits none, bit 7 the watch view shown) and the view records of the
// director and watch cameras.
inline constexpr GlobalU16 watched_car_u16_8015FD54{0x8015FD54};
inline constexpr std::uint16_t no_watched_car = 0x7F;
inline constexpr std::uint16_t watch_view_shown = 0x80;
inline constexpr GlobalU32 director_view_u32_8015FD58{0x8015FD58};
inline constexpr GlobalU32 watch_view_u32_8015FD5C{0x8015FD5C};
// The watch camera's aim, three doubles.
inline constexpr std::uint32_t watch_aim_80160930 = 0x80160930;
// Game mode 9: the players whose view the relay feeds (bits 0 and 1); the players whose backdrop
// strip is hidden are `hidden_strips_u16_80160852` (game/race_hud.h).
inline constexpr GlobalU8 relay_players_u8_80160850{0x80160850};

// Lighting: the level that the day cycle ramps is `race_condition_s16_8015FD60` (game/car.h), and
// `speed_row_rule_s16_8015FD62` (game/race.h) is 1 in a frame in which it changed; the variant
// applied (0..7) is `flow_cleared_u16_8015FD64` (game/flow_chains.h). The player's two lighting
// settings are bytes 0 and 3 of `race_conditions_8015FD68`, whose four bytes are also the
// variants at the starts of the day cycle's phases.
inline constexpr GlobalU32 lighting_list_u32_8015FD6C{0x8015FD6C};
inline constexpr std::int16_t top_lighting = 7;
// Laps completed by the race's leader (negative before the start).
inline constexpr GlobalS16 leader_laps_s16_8016090E{0x8016090E};
// The course pictures of a series, by race: 0..6, 0xFF not chosen.
inline constexpr std::uint32_t series_pictures_800E8878 = 0x800E8878;
inline constexpr std::uint32_t series_picture_count = 7;

// The camera records of the demo races (game data): the race camera's record, the director's
// and the watch camera's half-size views, the view relay's and the checkpoint camera's.
inline constexpr std::uint32_t half_director_view_8008EA58 = 0x8008EA58;
inline constexpr std::uint32_t half_watch_view_8008EAB8 = 0x8008EAB8;
inline constexpr std::uint32_t relay_view_8008E8F0 = 0x8008E8F0;
inline constexpr std::uint32_t checkpoint_view_8008EB40 = 0x8008EB40;

// A camera record with the race camera's chase set-up.
class DemoView : public RaceCamera {
public:
    using RaceCamera::RaceCamera;
    Field<std::uint16_t> chase_near() const { return field<std::uint16_t>(0x58); }
    Field<std::uint16_t> chase_far() const { return field<std::uint16_t>(0x5A); }
    Field<std::uint16_t> chase_height() const { return field<std::uint16_t>(0x5C); }
    void set_chase(std::uint16_t near, std::uint16_t far, std::uint16_t height) const {
        chase_near().set(near);
        chase_far().set(far);
        chase_height().set(height);
    }
};

// The shot director of the intro demo race: the shot word that its cameras read (low byte the
// director camera's mode, high bits the view sizes that each camera takes and clears) and the
// wait of `wait_step_timer`.
class ShotDirector : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint32_t no_director_view = 0xFF;
    static constexpr std::uint32_t director_half = 0x8000;
    static constexpr std::uint32_t director_full = 0x4000;
    static constexpr std::uint32_t watch_half = 0x2000;
    static constexpr std::uint32_t watch_full = 0x1000;
    Field<std::uint32_t> shot() const { return field<std::uint32_t>(0x1C); }
    Field<std::int32_t> timer() const { return field<std::int32_t>(0x120); }
};

// A demo race camera: its view record, the display values its backdrop strip reads and the
// view sections of its eye.
class DemoCamera : public ViewOwner {
public:
    using ViewOwner::ViewOwner;
    static constexpr std::uint8_t view_built = 0x01;
    static constexpr std::uint8_t display_changed = 0x02;
    Field<std::uint16_t> player_slot() const { return field<std::uint16_t>(0x22); }
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    Field<std::uint8_t> view_flags() const { return field<std::uint8_t>(0x82); }
    Field<float> view_scale() const { return field<float>(0x124); }
    Field<float> view_left() const { return field<float>(0x128); }
    Field<float> hud_base() const { return field<float>(0x12C); }
    Field<std::uint32_t> spare() const { return field<std::uint32_t>(0x130); }
    // The eye's view section; the checkpoint camera counts its checkpoints here after its first
    // frame.
    Field<std::int16_t> eye_section() const { return field<std::int16_t>(0x134); }
    Field<std::int16_t> checkpoint() const { return field<std::int16_t>(0x134); }
    Field<std::int16_t> watch_section() const { return field<std::int16_t>(0x136); }
    Field<float> strip_left() const { return field<float>(0x138); }
    Field<std::uint16_t> start_section() const { return field<std::uint16_t>(0x158); }
    Field<std::uint16_t> detail() const { return field<std::uint16_t>(0x16C); }
    // Full size at the left edge, or half size at an edge of its own.
    void set_display(float scale, float left, float strip) const {
        view_left().set(left);
        strip_left().set(strip);
        view_scale().set(scale);
    }
    void mark(std::uint8_t bits) const { view_flags().set(static_cast<std::uint8_t>(view_flags().get() | bits)); }
    void clear(std::uint8_t bits) const { view_flags().set(static_cast<std::uint8_t>(view_flags().get() & ~bits)); }
};

// The pause menu: four one-picture texts (heading and three options), the cursor and the layout.
class PauseMenu : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint16_t two_options = 1;
    static constexpr std::uint16_t three_options = 2;
    Field<std::uint16_t> text(std::uint32_t row) const { return field<std::uint16_t>(0x120 + 2 * row); }
    Field<std::uint16_t> cursor() const { return field<std::uint16_t>(0x130); }
    Field<std::uint16_t> layout() const { return field<std::uint16_t>(0x132); }
};

// The lighting controller of a race: the day cycle's next phase, the quarter of the phase last
// applied, the phase's transition sequence and the lighting level's ramp.
class LightingController : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> display_frames() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> phase() const { return field<std::uint16_t>(0x120); }
    Field<std::int16_t> quarter() const { return field<std::int16_t>(0x122); }
    Field<std::uint32_t> sequence() const { return field<std::uint32_t>(0x124); }
    Field<std::int32_t> ramp_timer() const { return field<std::int32_t>(0x128); }
    Field<std::int16_t> ramp_direction() const { return field<std::int16_t>(0x12C); }
};

// ---- Game data

// Texts of the lap rows by language: the lap labels, the total label, a completed lap and the
// total of the race; while a lap runs, the lap label of the timer HUD, a lap under a time limit
// and the car level's value.
inline constexpr std::array<std::uint32_t, 3> lap_row_labels_800AA770{0x800AA770, 0x800AA784, 0x800AA798};
inline constexpr std::array<std::uint32_t, 3> total_row_labels_800AA7AC{0x800AA7AC, 0x800AA7BC, 0x800AA7CC};
inline constexpr std::array<std::uint32_t, 3> completed_lap_rows_800AA830{0x800AA830, 0x800AA83C, 0x800AA848};
inline constexpr std::array<std::uint32_t, 3> race_total_rows_800AA854{0x800AA854, 0x800AA85C, 0x800AA864};
inline constexpr std::array<std::uint32_t, 3> running_lap_rows_800AA86C{0x800AA86C, 0x800AA878, 0x800AA884};
inline constexpr std::array<std::uint32_t, 3> lap_labels_800AA890{0x800AA890, 0x800AA898, 0x800AA8A0};
inline constexpr std::array<std::uint32_t, 3> time_limit_lap_rows_800AA8A8{0x800AA8A8, 0x800AA8B4, 0x800AA8C0};
inline constexpr std::array<std::uint32_t, 3> level_values_800AA8E4{0x800AA8E4, 0x800AA8F8, 0x800AA908};
inline constexpr std::uint32_t level_caption = 113;
// The finish texts of the orbit, chase and spiral cameras.
inline constexpr std::uint32_t orbit_finish_text_800AA918 = 0x800AA918;
inline constexpr std::uint32_t chase_finish_text_800AA924 = 0x800AA924;
inline constexpr std::uint32_t spiral_finish_text_800AA930 = 0x800AA930;

// Time texts: minutes, seconds and thousandths, and the text of a zero time.
inline constexpr std::uint32_t time_format_800AAAB0 = 0x800AAAB0;
inline constexpr std::uint32_t zero_time_text_800AAAC0 = 0x800AAAC0;
inline constexpr GlobalF64 minute_milliseconds_f64_800AADC0{0x800AADC0};

// The notices: an equal split, a split with its sign, the split in the two halves of game mode
// 4, the banner's name, laps left and the final lap, and the split feed's texts.
inline constexpr std::uint32_t split_equal_text_800AAAE8 = 0x800AAAE8;
inline constexpr std::uint32_t signed_split_format_800AAAF4 = 0x800AAAF4;
inline constexpr std::uint32_t upper_half_split_format_800AAAFC = 0x800AAAFC;
inline constexpr std::uint32_t lower_half_split_format_800AAB00 = 0x800AAB00;
inline constexpr std::uint32_t laps_left_banner_name_800AAB04 = 0x800AAB04;
inline constexpr std::uint32_t laps_left_format_800AAB14 = 0x800AAB14;
inline constexpr std::uint32_t final_lap_format_800AAB24 = 0x800AAB24;
inline constexpr std::uint32_t feed_empty_time_800AAB30 = 0x800AAB30;
inline constexpr std::uint32_t feed_label_format_800AAB3C = 0x800AAB3C;
inline constexpr std::uint32_t feed_reference_empty_time_800AAB44 = 0x800AAB44;
inline constexpr std::uint32_t feed_reference_label_format_800AAB50 = 0x800AAB50;

// The start countdown: its sprite, the handicap delays (ticks, by how far the level lies from 9),
// the frames of the numbers one to three, and the speed at which it leaves a split view.
inline constexpr std::uint32_t countdown_sprite_8008F2E0 = 0x8008F2E0;
inline constexpr GlobalArray<std::int32_t> handicap_delays_s32_8008F2F4{0x8008F2F4, 9};
inline constexpr GlobalArray<std::uint16_t> countdown_number_frames_u16_8008F318{0x8008F318, 3};
inline constexpr GlobalF32 countdown_split_leave_speed_f32_800AADE0{0x800AADE0};
// The two captions that the start prompt and the lap start caption alternate between.
inline constexpr GlobalArray<std::uint8_t> start_prompt_captions_u8_8008F2DC{0x8008F2DC, 2};
inline constexpr GlobalArray<std::uint8_t> lap_start_captions_u8_8008F320{0x8008F320, 2};
inline constexpr std::uint32_t start_caption = 133;

// The title screens: the sprites of the splashes and the title (set-up records), the objects'
// names, and the texts by language (title texts and the start prompt).
inline constexpr std::uint32_t first_splash_sprite_8008E6F0 = 0x8008E6F0;
inline constexpr std::uint32_t second_splash_backdrop_8008E704 = 0x8008E704;
inline constexpr std::uint32_t second_splash_logo_8008E718 = 0x8008E718;
inline constexpr std::uint32_t intro_picture_sprite_8008E6A0 = 0x8008E6A0;
inline constexpr std::uint32_t title_logo_sprite_8008E6B4 = 0x8008E6B4;
inline constexpr std::uint32_t title_subtitle_sprite_8008E6C8 = 0x8008E6C8;
inline constexpr std::uint32_t title_emblem_sprite_8008E6DC = 0x8008E6DC;
inline constexpr std::uint32_t title_logo_name_800AA6A0 = 0x800AA6A0;
inline constexpr std::uint32_t title_subtitle_name_800AA6AC = 0x800AA6AC;
inline constexpr std::uint32_t title_emblem_name_800AA6B8 = 0x800AA6B8;
inline constexpr std::uint32_t title_text_80093BE0 = 0x80093BE0;
inline constexpr std::uint32_t second_title_text_80093BB0 = 0x80093BB0;
inline constexpr std::uint32_t start_prompt_text_80093BC8 = 0x80093BC8;

// The course picture screen: its sprite, the race-number formats by language, the heading of
// sub-mode 1, the course-name captions by course (sub-mode 3) and by variant (sub-mode 1).
inline constexpr std::uint32_t course_picture_sprite_8008E730 = 0x8008E730;
inline constexpr std::array<std::uint32_t, 3> race_number_formats_800AA6D0{0x800AA6D0, 0x800AA6D8, 0x800AA6E4};
inline constexpr std::uint32_t series_heading_text_80093B98 = 0x80093B98;
inline constexpr GlobalArray<std::uint8_t> course_captions_u8_8008E744{0x8008E744, 8};
inline constexpr GlobalArray<std::uint8_t> variant_captions_u8_8008E74C{0x8008E74C, 8};

// Lighting: each track's variant list, each variant's light count and lights, the four day-cycle
// transitions (the variant of each quarter of a phase: 0 to 4, 4 to 0, 4 to 7, 7 to 4) and the
// selector's number formats by language.
inline constexpr GlobalArray<std::uint32_t> track_lighting_lists_u32_8008EDF0{0x8008EDF0, 4};
inline constexpr std::uint32_t variant_lights_8008ECF8 = 0x8008ECF8;
inline constexpr std::uint32_t dawn_transition_8008EE00 = 0x8008EE00;
inline constexpr std::uint32_t dusk_transition_8008EE08 = 0x8008EE08;
inline constexpr std::uint32_t nightfall_transition_8008EE10 = 0x8008EE10;
inline constexpr std::uint32_t daybreak_transition_8008EE18 = 0x8008EE18;
inline constexpr std::array<std::uint32_t, 3> lighting_number_formats_800AA6F0{0x800AA6F0, 0x800AA6FC, 0x800AA708};

// The demo cameras: their names, the watch camera's camera ranges, and the constants of their
// views (the fifth mode's heading offset and fixed eye and aim, the heading offsets of the
// director and watch views, the checkpoint camera's heading offsets and elevation bases).
inline constexpr std::uint32_t view_relay_name_800AA9F4 = 0x800AA9F4;
inline constexpr std::uint32_t director_camera_name_800AAA00 = 0x800AAA00;
inline constexpr std::uint32_t watch_camera_name_800AAA14 = 0x800AAA14;
inline constexpr std::uint32_t watch_camera_ranges_8008EE38 = 0x8008EE38;
inline constexpr GlobalF64 rear_shot_turn_f64_800AAD48{0x800AAD48};
inline constexpr GlobalF64 fixed_shot_eye_x_f64_800AAD50{0x800AAD50};
inline constexpr GlobalF64 fixed_shot_eye_z_f64_800AAD58{0x800AAD58};
inline constexpr GlobalF32 fixed_shot_aim_z_f32_800AAD60{0x800AAD60};
inline constexpr GlobalF64 director_heading_offset_f64_800AAD68{0x800AAD68};
inline constexpr GlobalF64 watch_heading_offset_f64_800AAD70{0x800AAD70};
inline constexpr GlobalF64 checkpoint_heading_offset_f64_800AAD78{0x800AAD78};
inline constexpr GlobalF64 checkpoint_elevation_base_f64_800AAD80{0x800AAD80};
inline constexpr GlobalF64 held_heading_offset_f64_800AAD88{0x800AAD88};
inline constexpr GlobalF64 held_elevation_base_f64_800AAD90{0x800AAD90};
// The attract demo's checkpoints by `extra_race_choice_s16_800E8872` (game/flow.h): a list of
// track sections (halfwords) and one of what each does (bytes: negative ends the demo, 0 a
// banner, positive a banner with the aim on the car); the banner's and the label's sprites.
inline constexpr GlobalArray<std::uint32_t> checkpoint_sections_u32_8008F144{0x8008F144, 8};
inline constexpr GlobalArray<std::uint32_t> checkpoint_actions_u32_8008F164{0x8008F164, 2};
inline constexpr std::uint32_t checkpoint_banner_sprite_8008F16C = 0x8008F16C;
inline constexpr std::uint32_t checkpoint_label_sprite_8008F180 = 0x8008F180;

// The pause menu's name format.
inline constexpr std::uint32_t pause_menu_name_800AAB88 = 0x800AAB88;

// The player view's offsets of the heading and elevation values.
inline constexpr GlobalF64 view_heading_offset_f64_800AABE8{0x800AABE8};
inline constexpr GlobalF64 car_view_heading_offset_f64_800AABF0{0x800AABF0};
inline constexpr GlobalF64 car_view_elevation_base_f64_800AABF8{0x800AABF8};
// The circling finish cameras (orbit and spiral): the angle wrap, the factor that turns
// angle / 180 into radians and the offset of the view's heading value.
inline constexpr GlobalF64 orbit_angle_wrap_f64_800AAC00{0x800AAC00};
inline constexpr GlobalF64 orbit_radians_f64_800AAC08{0x800AAC08};
inline constexpr GlobalF64 orbit_heading_offset_f64_800AAC10{0x800AAC10};
inline constexpr GlobalF64 spiral_angle_wrap_f64_800AAC18{0x800AAC18};
inline constexpr GlobalF64 spiral_radians_f64_800AAC20{0x800AAC20};
inline constexpr GlobalF64 spiral_heading_offset_f64_800AAC28{0x800AAC28};
// Start camera A: its first height, the height lost each frame of the descent, the swing behind
// the car (divisor and radian factor of its sine, the height lost each frame, the angle that ends
// it) and the circle (angle wrap, radian factor, eye height, heading offset).
inline constexpr GlobalF32 start_camera_a_height_f32_800AAC30{0x800AAC30};
inline constexpr GlobalF64 start_camera_a_descent_f64_800AAC38{0x800AAC38};
inline constexpr GlobalF64 start_camera_a_swing_divisor_f64_800AAC40{0x800AAC40};
inline constexpr GlobalF64 start_camera_a_swing_radians_f64_800AAC48{0x800AAC48};
inline constexpr GlobalF64 start_camera_a_swing_descent_f64_800AAC50{0x800AAC50};
inline constexpr GlobalF64 start_camera_a_swing_end_f64_800AAC58{0x800AAC58};
inline constexpr GlobalF64 start_camera_a_angle_wrap_f64_800AAC60{0x800AAC60};
inline constexpr GlobalF64 start_camera_a_radians_f64_800AAC68{0x800AAC68};
inline constexpr GlobalF64 start_camera_a_eye_height_f64_800AAC70{0x800AAC70};
inline constexpr GlobalF64 start_camera_a_heading_offset_f64_800AAC78{0x800AAC78};
// Start camera B likewise, with a fast swing (state 2), a slow one (state 3), and the angle from
// which player 2's mirrored angle is taken.
inline constexpr GlobalF32 start_camera_b_height_f32_800AAC80{0x800AAC80};
inline constexpr GlobalF64 start_camera_b_descent_f64_800AAC88{0x800AAC88};
inline constexpr GlobalF64 start_camera_b_swing_divisor_f64_800AAC90{0x800AAC90};
inline constexpr GlobalF64 start_camera_b_swing_radians_f64_800AAC98{0x800AAC98};
inline constexpr GlobalF64 start_camera_b_swing_descent_f64_800AACA0{0x800AACA0};
inline constexpr GlobalF64 start_camera_b_swing_end_f64_800AACA8{0x800AACA8};
inline constexpr GlobalF64 start_camera_b_slow_swing_divisor_f64_800AACB0{0x800AACB0};
inline constexpr GlobalF64 start_camera_b_slow_swing_radians_f64_800AACB8{0x800AACB8};
inline constexpr GlobalF64 start_camera_b_slow_swing_descent_f64_800AACC0{0x800AACC0};
inline constexpr GlobalF64 start_camera_b_slow_swing_end_f64_800AACC8{0x800AACC8};
inline constexpr GlobalF64 start_camera_b_mirror_f64_800AACD0{0x800AACD0};
inline constexpr GlobalF64 start_camera_b_angle_wrap_f64_800AACD8{0x800AACD8};
inline constexpr GlobalF64 start_camera_b_radians_f64_800AACE0{0x800AACE0};
inline constexpr GlobalF64 start_camera_b_eye_height_f64_800AACE8{0x800AACE8};
inline constexpr GlobalF64 start_camera_b_heading_offset_f64_800AACF0{0x800AACF0};

// The trackside camera: degrees / 180 times these are radians (the rail's lead, the arc's ends
// and its eye), and the offsets of the view's heading and elevation values.
inline constexpr GlobalF64 rail_radians_f64_800AACF8{0x800AACF8};
inline constexpr GlobalF64 arc_start_radians_f64_800AAD00{0x800AAD00};
inline constexpr GlobalF64 arc_end_radians_f64_800AAD08{0x800AAD08};
inline constexpr GlobalF64 arc_eye_sine_radians_f64_800AAD10{0x800AAD10};
inline constexpr GlobalF64 arc_eye_cosine_radians_f64_800AAD18{0x800AAD18};
inline constexpr GlobalF64 trackside_heading_offset_f64_800AAD20{0x800AAD20};
inline constexpr GlobalF64 trackside_elevation_base_f64_800AAD28{0x800AAD28};

}  // namespace game

// Lap rows.
GAME_FUNCTION(init_lap_rows);
GAME_FUNCTION(complete_player_lap);

// Race progress and lap timing.
GAME_FUNCTION(test_lap_checkpoint);
GAME_FUNCTION(update_lap_count);
GAME_FUNCTION(advance_race_timers);
GAME_FUNCTION(draw_lap_timer_hud);
GAME_FUNCTION(draw_countdown_hud);
GAME_FUNCTION(draw_lap_time_rows);
GAME_FUNCTION(draw_car_level_readout);
GAME_FUNCTION(record_split_time);
GAME_FUNCTION(update_checkpoints_and_laps);
GAME_FUNCTION(update_race_position);
GAME_FUNCTION(test_car_in_stop_zone);
GAME_FUNCTION(compare_split_time);

// Player view and race cameras.
GAME_FUNCTION(get_player_viewport);
GAME_FUNCTION(update_player_view);
GAME_FUNCTION(select_finish_camera);
GAME_FUNCTION(update_orbit_finish_camera);
GAME_FUNCTION(show_finish_text_orbit);
GAME_FUNCTION(show_finish_text_chase);
GAME_FUNCTION(show_finish_text_spin);
GAME_FUNCTION(init_intro_camera_a);
GAME_FUNCTION(update_intro_camera_a);
GAME_FUNCTION(init_intro_camera_b);
GAME_FUNCTION(update_intro_camera_b);

// Trackside camera.
GAME_FUNCTION(place_trackside_camera);
GAME_FUNCTION(update_trackside_view);

// View section tracking.
GAME_FUNCTION(locate_view_section);
GAME_FUNCTION(follow_view_section);
GAME_FUNCTION(locate_view_record_section);
GAME_FUNCTION(follow_view_record_section);

// Time texts.
GAME_FUNCTION(format_minutes_seconds_thousandths);
GAME_FUNCTION(format_time_text);

// Lap and split notices.
GAME_FUNCTION(init_lap_time_notice);
GAME_FUNCTION(show_lap_time_notice);
GAME_FUNCTION(init_split_notice);
GAME_FUNCTION(show_split_notice);
GAME_FUNCTION(show_split_notice_shared);
GAME_FUNCTION(init_laps_left_banner);
GAME_FUNCTION(show_laps_left_banner);
GAME_FUNCTION(init_split_feed);
GAME_FUNCTION(show_split_feed);

// Start countdown, start captions and start delay.
GAME_FUNCTION(init_start_prompt);
GAME_FUNCTION(show_start_prompt);
GAME_FUNCTION(init_start_countdown);
GAME_FUNCTION(slide_start_countdown);
GAME_FUNCTION(run_start_countdown);
GAME_FUNCTION(hold_start_picture);
GAME_FUNCTION(leave_start_picture);
GAME_FUNCTION(init_lap_start_caption);
GAME_FUNCTION(show_lap_start_caption);
GAME_FUNCTION(init_start_delay);
GAME_FUNCTION(run_start_delay);
GAME_FUNCTION(init_start_caption);
GAME_FUNCTION(show_start_caption);

// Boot splash screens.
GAME_FUNCTION(init_first_splash);
GAME_FUNCTION(first_splash_fade_in);
GAME_FUNCTION(first_splash_hold);
GAME_FUNCTION(first_splash_fade_out);
GAME_FUNCTION(finish_splash);
GAME_FUNCTION(init_splash_logo);
GAME_FUNCTION(splash_logo_fade_in);
GAME_FUNCTION(splash_logo_hold);
GAME_FUNCTION(splash_logo_fade_out);
GAME_FUNCTION(init_second_splash);
GAME_FUNCTION(second_splash_wait_logo);
GAME_FUNCTION(second_splash_wait_logo_end);
GAME_FUNCTION(second_splash_hold);
GAME_FUNCTION(second_splash_fade_out);

// Title sequence and title screen.
GAME_FUNCTION(init_title_sequence);
GAME_FUNCTION(title_sequence_start_intro);
GAME_FUNCTION(title_sequence_wait_intro);
GAME_FUNCTION(title_sequence_start_demo);
GAME_FUNCTION(title_sequence_wait_demo);
GAME_FUNCTION(title_sequence_start_logo);
GAME_FUNCTION(title_sequence_end_demo);
GAME_FUNCTION(title_sequence_wait_logo);
GAME_FUNCTION(title_sequence_start_subtitle);
GAME_FUNCTION(title_sequence_start_prompt);
GAME_FUNCTION(title_sequence_count_down);
GAME_FUNCTION(init_intro_picture);
GAME_FUNCTION(intro_picture_start_animation);
GAME_FUNCTION(intro_picture_brighten);
GAME_FUNCTION(intro_picture_hold);
GAME_FUNCTION(intro_picture_wait_view);
GAME_FUNCTION(intro_picture_fade_out);
GAME_FUNCTION(wait_step_timer);
GAME_FUNCTION(init_title_logo);
GAME_FUNCTION(title_logo_fade_in);
GAME_FUNCTION(title_logo_hold);
GAME_FUNCTION(draw_title_sprite_1);
GAME_FUNCTION(init_title_subtitle);
GAME_FUNCTION(title_subtitle_fade_in);
GAME_FUNCTION(title_subtitle_hold);
GAME_FUNCTION(draw_title_sprite_2);
GAME_FUNCTION(init_title_emblem);
GAME_FUNCTION(draw_title_sprite_3);
GAME_FUNCTION(draw_start_prompt);
GAME_FUNCTION(init_title_notice);
GAME_FUNCTION(title_notice_hold);
GAME_FUNCTION(title_notice_fade_out);
GAME_FUNCTION(init_title_screen);
GAME_FUNCTION(draw_title_texts);
GAME_FUNCTION(init_title_screen_logo);
GAME_FUNCTION(init_title_screen_subtitle);
GAME_FUNCTION(draw_title_sprite_4);

// Intro demo race and shot director.
GAME_FUNCTION(init_intro_demo_race);
GAME_FUNCTION(intro_director_begin);
GAME_FUNCTION(intro_director_shot_1);
GAME_FUNCTION(intro_director_shot_2);
GAME_FUNCTION(intro_director_shot_3);
GAME_FUNCTION(intro_director_shot_4);
GAME_FUNCTION(intro_director_shot_5);
GAME_FUNCTION(intro_director_shot_6);
GAME_FUNCTION(intro_director_shot_7);
GAME_FUNCTION(intro_director_shot_8);
GAME_FUNCTION(intro_director_shot_9);
GAME_FUNCTION(intro_director_shot_10);
GAME_FUNCTION(intro_director_shot_11);
GAME_FUNCTION(intro_director_shot_12);
GAME_FUNCTION(intro_director_shot_13);
GAME_FUNCTION(intro_director_finish);
GAME_FUNCTION(idle_step);

// Attract demo race.
GAME_FUNCTION(init_attract_demo);
GAME_FUNCTION(attract_demo_wait_view);
GAME_FUNCTION(attract_demo_wait_fade);
GAME_FUNCTION(attract_demo_start);
GAME_FUNCTION(attract_demo_watch);
GAME_FUNCTION(attract_demo_fade_out);

// Course picture screen.
GAME_FUNCTION(init_course_picture_screen);
GAME_FUNCTION(course_picture_wait_shown);
GAME_FUNCTION(course_picture_hold);
GAME_FUNCTION(course_picture_wait_cover);
GAME_FUNCTION(finish_course_picture_screen);
GAME_FUNCTION(draw_course_caption);

// Track lighting and the day cycle.
GAME_FUNCTION(apply_lighting_variant);
GAME_FUNCTION(select_track_lighting);
GAME_FUNCTION(init_lighting_controller);
GAME_FUNCTION(lighting_selector_step);
GAME_FUNCTION(start_day_cycle_phase);
GAME_FUNCTION(run_day_cycle_transition);
GAME_FUNCTION(wait_day_cycle_phase);

// Demo race cameras, the view relay and the attract demo's checkpoints.
GAME_FUNCTION(init_view_relay);
GAME_FUNCTION(relay_view_to_watched_car);
GAME_FUNCTION(init_demo_camera);
GAME_FUNCTION(start_demo_camera);
GAME_FUNCTION(update_demo_camera);
GAME_FUNCTION(keep_car_viewport);
GAME_FUNCTION(init_watch_camera);
GAME_FUNCTION(update_watch_camera);
GAME_FUNCTION(init_checkpoint_camera);
GAME_FUNCTION(start_checkpoint_camera);
GAME_FUNCTION(update_checkpoint_camera);
GAME_FUNCTION(hold_checkpoint_camera);
GAME_FUNCTION(init_checkpoint_banner);
GAME_FUNCTION(pass_checkpoint_banner);
GAME_FUNCTION(wait_checkpoint_banner);
GAME_FUNCTION(init_checkpoint_label);
GAME_FUNCTION(fade_in_checkpoint_label);
GAME_FUNCTION(hold_checkpoint_label);
GAME_FUNCTION(fade_out_checkpoint_label);

// Pause menu.
GAME_FUNCTION(init_pause_menu);
GAME_FUNCTION(step_pause_menu);
GAME_FUNCTION(wait_pause_menu_fade);
GAME_FUNCTION(finish_pause_menu);
