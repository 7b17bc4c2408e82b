// The demo races: the intro demo behind the title, two computer cars cut by a shot director that
// runs a script of thirteen shots, and the attract demo, one computer car filmed from the
// trackside until its camera reports the end or a player presses START twice.

#include <algorithm>
#include <array>

#include "presentation_steps.h"

#include "game/car.h"
#include "game/front_end_overlay.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t demo_car_1_id = 0x1010;
constexpr std::uint32_t demo_car_2_id = 0x1011;
constexpr std::uint32_t car_pass_id = 0x101F;
constexpr std::uint32_t watch_camera_id = 0x1200;
constexpr std::uint16_t all_racing = 255;
constexpr std::int16_t demo_lap_setting = -1;
constexpr std::int16_t demo_setup_index = 1;

// What both demo races set up before their cars: no laps, no players' input, no cars yet, the
// course's race tables and lighting (variant 0), its scene, and nobody racing.
void set_up_demo_race(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    race_class_s16_8015FC38.set(rdram, demo_lap_setting);
    race_level_s16_8015FC3A.set(rdram, demo_setup_index);
    race_input_mode_s16_800F1450[0].set(rdram, 0);
    race_input_mode_s16_800F1450[1].set(rdram, 0);
    for (std::uint32_t car = 0; car < race_participant_count; ++car) {
        race_car_objects_u32_801608E0[car].set(rdram, 0);
    }
    const std::int32_t course = track_number_s16_800E8868.get(rdram) - 1;
    call(rdram, ctx, address::begin_race_setup_simple, course);
    // The level and its change flag are one word.
    store<std::uint32_t>(rdram, race_condition_s16_8015FD60.address, 0);
    flow_cleared_u16_8015FD64.set(rdram, 0);
    call(rdram, ctx, select_track_lighting, course / 2);
    view_ready_s16_8015FC32.set(rdram, 0);
    call(rdram, ctx, address::load_scene_resource);
    pause_mask_u16_8015FC30.set(rdram, 0);
}

// One shot of the director's script: the director camera's mode (none: the word stays) with the
// view sizes added, the watched car, the view records and their chase heights, and the wait
// before the next shot.
struct Shot {
    std::optional<std::uint32_t> mode = std::nullopt;
    std::uint32_t sizes = 0;
    std::optional<std::uint16_t> watched = std::nullopt;
    std::optional<std::uint32_t> director_view = std::nullopt;
    std::optional<std::uint32_t> watch_view = std::nullopt;
    struct Chase {
        Field<std::uint16_t> (DemoView::*field)() const;
        std::uint16_t value;
    };
    std::optional<Chase> chase = std::nullopt;  // of the race camera's record
    std::int32_t wait = 0;
};

constexpr std::uint16_t watch_car_0 = watch_view_shown | 0;
constexpr std::uint16_t watch_car_1 = watch_view_shown | 1;

const std::array<Shot, 13> intro_shots{{
    {.wait = 50000},
    {.mode = 1, .wait = 100000},
    {.mode = 2, .wait = 100000},
    {.mode = ShotDirector::no_director_view,
     .watched = watch_car_0,
     .chase = Shot::Chase{&DemoView::chase_height, 6},
     .wait = 95000},
    {.mode = 3,
     .sizes = ShotDirector::watch_half,
     .watched = 0,
     .watch_view = half_watch_view_8008EAB8,
     .chase = Shot::Chase{&DemoView::chase_height, 2},
     .wait = 105000},
    {.mode = 2,
     .sizes = ShotDirector::director_half,
     .watched = watch_car_0,
     .director_view = half_director_view_8008EA58,
     .wait = 100000},
    {.mode = 3, .wait = 30000},
    {.mode = 1, .wait = 30000},
    {.mode = 0, .wait = 30000},
    {.mode = 2, .watched = watch_car_0, .wait = 70000},
    {.mode = 4,
     .sizes = ShotDirector::director_full | ShotDirector::watch_full,
     .watched = 0,
     .director_view = view_parameters_8008E7D0,
     .watch_view = view_parameters_8008E7D0,
     .wait = 40000},
    {.mode = ShotDirector::no_director_view, .watched = watch_car_1, .wait = 60000},
    {.mode = 5, .watched = 0, .chase = Shot::Chase{&DemoView::chase_near, 10}, .wait = 20000},
}};

constexpr std::array<std::uint32_t, 13> shot_steps{
    address::intro_director_shot_1,  address::intro_director_shot_2,  address::intro_director_shot_3,
    address::intro_director_shot_4,  address::intro_director_shot_5,  address::intro_director_shot_6,
    address::intro_director_shot_7,  address::intro_director_shot_8,  address::intro_director_shot_9,
    address::intro_director_shot_10, address::intro_director_shot_11, address::intro_director_shot_12,
    address::intro_director_shot_13,
};

// Takes shot `index` of the script and waits its time before the next one (or the end).
void take_shot(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::size_t index) {
    const Shot& shot = intro_shots[index];
    const ShotDirector director = self<ShotDirector>(rdram);
    if (shot.mode) {
        director.shot().set(*shot.mode);
    }
    director.shot().set(director.shot().get() | shot.sizes);
    if (shot.watched) {
        watched_car_u16_8015FD54.set(rdram, *shot.watched);
    }
    if (shot.chase) {
        (DemoView{rdram, view_parameters_8008E7D0}.*(shot.chase->field))().set(shot.chase->value);
    }
    if (shot.director_view) {
        director_view_u32_8015FD58.set(rdram, *shot.director_view);
    }
    if (shot.watch_view) {
        watch_view_u32_8015FD5C.set(rdram, *shot.watch_view);
    }
    const std::uint32_t next = index + 1 < shot_steps.size() ? shot_steps[index + 1] : address::intro_director_finish;
    call(rdram, ctx, address::set_object_step, address::wait_step_timer, next);
    director.timer().set(shot.wait);
}

// The attract demo: its start delay (later the music's volume) and the START window.
class AttractDemo : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> countdown() const { return field<std::int32_t>(0x1C); }
    Field<std::int32_t> start_window() const { return field<std::int32_t>(0x120); }
};

constexpr std::int32_t start_delay_ticks = 5000;
constexpr std::int32_t start_window_ticks = 5000;
constexpr std::int32_t second_press = -1;
constexpr std::int32_t music_fade_step = 16;
constexpr std::uint32_t fade_step = 16;
constexpr std::int8_t demo_over = static_cast<std::int8_t>(0xFF);
constexpr std::int8_t attract_demo_ended = static_cast<std::int8_t>(0xF8);

}  // namespace

// The intro demo race: two demo cars on the current course, the car pass, the watch camera and
// the three view records; the object then directs the shots.
GAME_FUNCTION(init_intro_demo_race) {
    set_up_demo_race(rdram, ctx);
    create_child(rdram, ctx, address::fixed_car_setup_step_1, demo_car_1_id);
    create_child(rdram, ctx, address::fixed_car_setup_step_2, demo_car_2_id);
    create_child(rdram, ctx, address::run_car_pass, car_pass_id);
    create_child(rdram, ctx, address::init_watch_camera, watch_camera_id);
    watched_car_u16_8015FD54.set(rdram, 0);
    director_view_u32_8015FD58.set(rdram, view_parameters_8008E7D0);
    watch_view_u32_8015FD5C.set(rdram, view_parameters_8008E7D0);
    DemoView{rdram, view_parameters_8008E7D0}.set_chase(10, 10, 2);
    DemoView{rdram, half_director_view_8008EA58}.set_chase(8, 8, 2);
    DemoView{rdram, half_watch_view_8008EAB8}.set_chase(8, 8, 6);
    pause_mask_u16_8015FC30.set(rdram, all_racing);
    const ShotDirector director = self<ShotDirector>(rdram);
    director.shot().set(0);
    director.set_callback(address::intro_director_begin);
}

// The director's first step: the script starts next frame.
GAME_FUNCTION(intro_director_begin) {
    (void)ctx;
    self<GameObject>(rdram).set_callback(shot_steps[0]);
}

// The thirteen shots of the director's script, 83 seconds in all.
GAME_FUNCTION(intro_director_shot_1) { take_shot(rdram, ctx, 0); }
GAME_FUNCTION(intro_director_shot_2) { take_shot(rdram, ctx, 1); }
GAME_FUNCTION(intro_director_shot_3) { take_shot(rdram, ctx, 2); }
GAME_FUNCTION(intro_director_shot_4) { take_shot(rdram, ctx, 3); }
GAME_FUNCTION(intro_director_shot_5) { take_shot(rdram, ctx, 4); }
GAME_FUNCTION(intro_director_shot_6) { take_shot(rdram, ctx, 5); }
GAME_FUNCTION(intro_director_shot_7) { take_shot(rdram, ctx, 6); }
GAME_FUNCTION(intro_director_shot_8) { take_shot(rdram, ctx, 7); }
GAME_FUNCTION(intro_director_shot_9) { take_shot(rdram, ctx, 8); }
GAME_FUNCTION(intro_director_shot_10) { take_shot(rdram, ctx, 9); }
GAME_FUNCTION(intro_director_shot_11) { take_shot(rdram, ctx, 10); }
GAME_FUNCTION(intro_director_shot_12) { take_shot(rdram, ctx, 11); }
GAME_FUNCTION(intro_director_shot_13) { take_shot(rdram, ctx, 12); }

// The script is over: the title sequence moves on, and the director idles until it is removed.
GAME_FUNCTION(intro_director_finish) {
    (void)ctx;
    const GameObject director = self<GameObject>(rdram);
    store<std::int16_t>(rdram, make_parent_current<GameObject>(director).address() + 0x122, -2);
    director.set_callback(address::idle_step);
}

// Does nothing; the object stays until it is removed.
GAME_FUNCTION(idle_step) {
    (void)rdram;
    (void)ctx;
}

// The attract demo: one demo car on the current course, its music with the sound effects muted,
// and the screen covered in white until the camera has its view.
GAME_FUNCTION(init_attract_demo) {
    set_up_demo_race(rdram, ctx);
    create_child(rdram, ctx, address::fixed_car_setup_step_3, demo_car_1_id);
    create_child(rdram, ctx, address::run_car_pass, car_pass_id);
    sound_mute_u8_800E8837.set(rdram, 1);
    call(rdram, ctx, address::load_music, 6u);
    call(rdram, ctx, address::start_music, 1u);
    call(rdram, ctx, address::set_fade_level, 255u, 255u, 255u, 255u);
    self<GameObject>(rdram).set_callback(address::attract_demo_wait_view);
}

// Lifts the white cover once the camera has its view.
GAME_FUNCTION(attract_demo_wait_view) {
    if (view_ready_s16_8015FC32.get(rdram) == 0) {
        return;
    }
    fade_state_s16_8015FC0C.set(rdram, layer_idle);
    call(rdram, ctx, address::start_fade_in, 255u, 255u, 255u, fade_step);
    self<GameObject>(rdram).set_callback(address::attract_demo_wait_fade);
}

// Waits until the cover has gone.
GAME_FUNCTION(attract_demo_wait_fade) {
    (void)ctx;
    const AttractDemo demo = self<AttractDemo>(rdram);
    if (fade_state_s16_8015FC0C.get(rdram) == layer_idle) {
        demo.countdown().set(start_delay_ticks);
        demo.set_callback(address::attract_demo_start);
    }
}

// A short delay, then the car races.
GAME_FUNCTION(attract_demo_start) {
    (void)ctx;
    const AttractDemo demo = self<AttractDemo>(rdram);
    demo.countdown().set(demo.countdown().get() - frame_ticks);
    if (demo.countdown().get() <= 0) {
        pause_mask_u16_8015FC30.set(rdram, all_racing);
        screen_subresult_s8_800E8836.set(rdram, 0);
        demo.start_window().set(0);
        demo.set_callback(address::attract_demo_watch);
    }
}

// Ends the demo when the camera reports its end, or on a second START while the window that the
// first opened is still open.
GAME_FUNCTION(attract_demo_watch) {
    const AttractDemo demo = self<AttractDemo>(rdram);
    if ((pad_pressed_u16_800F1410[0].get(rdram) & start_button) != 0) {
        demo.start_window().set(demo.start_window().get() != 0 ? second_press : start_window_ticks);
    }
    if (demo.start_window().get() > 0) {
        demo.start_window().set(std::max(demo.start_window().get() - frame_ticks, 0));
    }
    if (screen_subresult_s8_800E8836.get(rdram) == demo_over || demo.start_window().get() < 0) {
        demo.countdown().set(255);
        call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, fade_step);
        call(rdram, ctx, address::stop_all_sound_effects);
        demo.set_callback(address::attract_demo_fade_out);
    }
}

// Lowers the music while the screen is covered, then tells the flow and removes the race and the
// front-end objects, itself included.
GAME_FUNCTION(attract_demo_fade_out) {
    const AttractDemo demo = self<AttractDemo>(rdram);
    demo.countdown().set(demo.countdown().get() - music_fade_step);
    if (demo.countdown().get() >= 0) {
        call(rdram, ctx, address::set_music_volume, static_cast<std::uint32_t>(demo.countdown().get()) & 0xFF);
    }
    if (fade_state_s16_8015FC0C.get(rdram) == layer_held) {
        screen_result_s8_800E8835.set(rdram, attract_demo_ended);
        call(rdram, ctx, address::queue_object_kill_range, 0x1000u, 0x1FFFu);
        call(rdram, ctx, address::queue_object_kill_range, 0x4000u, 0x4FFFu);
        end_object(demo);
    }
}
