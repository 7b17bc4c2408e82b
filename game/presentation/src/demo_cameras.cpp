// The demo races' cameras: the director camera films the first demo car in the mode that the shot
// director chooses, the watch camera follows a watched car from fixed points of its own range
// table, each demo car keeps its viewport, and game mode 9's view relay hands its view values to
// the watched car. The attract demo's checkpoint camera films its car from the trackside and holds
// the picture at each checkpoint of the course's list, under a banner and a numbered label.

#include "presentation_steps.h"

#include "game/car.h"
#include "game/matrices.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t director_strip_id = 0x4810;
constexpr std::uint32_t watch_strip_id = 0x4820;
constexpr std::uint32_t player_strip_id = 0x1810;
constexpr std::uint32_t banner_id = 0xF000;
constexpr std::uint32_t label_id = 0xF001;
constexpr std::int16_t race_camera_mode = 3;
constexpr std::int16_t view_up = static_cast<std::int16_t>(0xFFFF);
constexpr std::int32_t first_wait = 50000;
constexpr std::uint16_t director_detail = 256;
constexpr std::uint16_t relay_layer = 0x3000;
constexpr std::uint16_t strips_shown = 3;
constexpr std::uint16_t strips_hidden = 4;
constexpr std::uint8_t banner_flags = 0x0C;
constexpr std::int32_t banner_ticks = 50000;
constexpr std::int32_t label_ticks = 25000;
constexpr std::uint16_t first_label_picture = 360;

// A point turned by the fixed-point matrix `matrix`.
Vector3d transformed(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, float x, float y,
                     float z) {
    StackFrame frame{ctx, 0x20 + 0x10};
    const std::uint32_t out = frame.address(0x20);
    call(rdram, ctx, address::transform_point_fixed, matrix, x, y, z, out, out + 4, out + 8);
    return {static_cast<double>(load<float>(rdram, out)), static_cast<double>(load<float>(rdram, out + 4)),
            static_cast<double>(load<float>(rdram, out + 8))};
}

// A point turned by `heading` degrees about the vertical axis.
Vector3d turned(std::uint8_t* rdram, vantor::RegisterContext* ctx, float heading, float x, float y, float z) {
    StackFrame frame{ctx, 0x20 + matrix_size};
    const std::uint32_t rotation = frame.address(0x20);
    call(rdram, ctx, address::make_rotate_matrix, rotation, heading, 0.0f, 1.0f, 0.0f);
    return transformed(rdram, ctx, rotation, x, y, z);
}

Vector3d plus(const Vector3d& a, const Vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector3d position_of(const GameObject& object) {
    return {object.position().x().get(), object.position().y().get(), object.position().z().get()};
}
void set_position(const GameObject& object, const Vector3d& point) {
    object.position().x().set(point.x);
    object.position().y().set(point.y);
    object.position().z().set(point.z);
}

// The aim is worked out in singles.
Vector3d in_singles(const Vector3d& point) {
    return {static_cast<double>(static_cast<float>(point.x)), static_cast<double>(static_cast<float>(point.y)),
            static_cast<double>(static_cast<float>(point.z))};
}

// A view value: the view's heading plus an offset of the game data, or an elevation base minus
// the view's pitch.
float heading_value(const std::uint8_t* rdram, const ViewRecord& view, GlobalF64 offset) {
    return static_cast<float>(static_cast<double>(view.heading()) + offset.get(rdram));
}
float elevation_value(const std::uint8_t* rdram, const ViewRecord& view, GlobalF64 base) {
    return static_cast<float>(base.get(rdram) - static_cast<double>(view.pitch()));
}

ViewRecord build_view(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceCamera& camera) {
    return {rdram, call(rdram, ctx, address::build_object_view_matrix, camera.address())};
}

CarObject car_at(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, race_car_objects_u32_801608E0[index].get(rdram)};
}

// The first frame of the director and checkpoint cameras: the race camera places their view
// once, the eye's section is found and its resources loaded, and the scene may start.
std::int16_t place_first_view(std::uint8_t* rdram, vantor::RegisterContext* ctx, const DemoCamera& camera) {
    const RaceCamera view = camera.camera();
    call(rdram, ctx, address::update_race_camera, view.address());
    const auto section = static_cast<std::int16_t>(call(rdram, ctx, address::locate_view_section,
                                                        camera.eye_section().address(), view.eye_x().get(),
                                                        view.eye_z().get()));
    view.view_section().set(section);
    call(rdram, ctx, address::load_pending_resources, section);
    camera.held_view_section().set(section);
    view_ready_s16_8015FC32.set(rdram, view_up);
    return section;
}

// The shot word's view sizes that a camera serves: the half size wins, and the full size waits
// for the next frame.
struct SizeBits {
    std::uint32_t half, full;
    float half_left, half_strip;
};
void take_view_size(const ShotDirector& director, const DemoCamera& camera, const SizeBits& bits) {
    const std::uint32_t shot = director.shot().get();
    if ((shot & bits.half) != 0) {
        director.shot().set(shot & ~bits.half);
        camera.set_display(0.5f, bits.half_left, bits.half_strip);
    } else if ((shot & bits.full) != 0) {
        director.shot().set(shot & ~(bits.half | bits.full));
        camera.set_display(1.0f, 0.0f, 0.0f);
    } else {
        return;
    }
    camera.mark(DemoCamera::display_changed);
}

constexpr SizeBits director_sizes{ShotDirector::director_half, ShotDirector::director_full, 104.0f, 0.0f};
constexpr SizeBits watch_sizes{ShotDirector::watch_half, ShotDirector::watch_full, 0.0f, 144.0f};

struct Placement {
    Vector3d eye;
    std::optional<Vector3d> aim;  // none: the view keeps its aim
};

// Where the director camera's mode puts the eye and the aim, from the first car A and the second
// car B; mode 255 keeps the eye on the car and builds no view.
Placement director_placement(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t mode,
                             const DemoCamera& camera, const CarObject& a, const CarObject& b) {
    const Vector3d at_a = position_of(a);
    const float a_heading = a.yaw().get();
    switch (mode) {
        case 0: {
            const Vector3d eye = plus(at_a, turned(rdram, ctx, a_heading, 0.0f, 256.0f, 256.0f));
            return {eye, in_singles(plus(eye, turned(rdram, ctx, a_heading, 0.0f, -256.0f, 64.0f)))};
        }
        case 1:
            return {plus(at_a, turned(rdram, ctx, a_heading, 0.0f, 16.0f, -200.0f)), in_singles(position_of(b))};
        case 2:
            return {plus(at_a, transformed(rdram, ctx, a.matrix_address(), 24.0f, 48.0f, 256.0f)),
                    in_singles(plus(at_a, {0.0, 56.0, 0.0}))};
        case 3:
            return {plus(at_a, turned(rdram, ctx, a_heading, 0.0f, 640.0f, -32.0f)), in_singles(at_a)};
        case 4: {
            const auto heading =
                static_cast<float>(static_cast<double>(b.yaw().get()) + rear_shot_turn_f64_800AAD48.get(rdram));
            const Vector3d at_b = position_of(b);
            return {plus(at_b, turned(rdram, ctx, heading, 72.0f, 40.0f, 196.0f)),
                    in_singles(plus(at_b, turned(rdram, ctx, heading, 0.0f, 48.0f, 32.0f)))};
        }
        case 5:
            return {{fixed_shot_eye_x_f64_800AAD50.get(rdram), 48.0, fixed_shot_eye_z_f64_800AAD58.get(rdram)},
                    Vector3d{22400.0, 320.0, static_cast<double>(fixed_shot_aim_z_f32_800AAD60.get(rdram))}};
        case ShotDirector::no_director_view:
            return {at_a, std::nullopt};
        default:
            // Modes the script never uses keep the eye and the aim of the last frame.
            return {position_of(camera), std::nullopt};
    }
}

// The checkpoints of the attract demo's course: a section list and what each checkpoint does.
struct Checkpoint {
    std::int16_t section;
    std::int8_t action;
};
Checkpoint checkpoint(const std::uint8_t* rdram, std::int16_t index) {
    const std::uint32_t course = static_cast<std::uint16_t>(extra_race_choice_s16_800E8872.get(rdram));
    const std::uint32_t sections = checkpoint_sections_u32_8008F144[course].get(rdram);
    const std::uint32_t actions = checkpoint_actions_u32_8008F164[course].get(rdram);
    return {load<std::int16_t>(rdram, sections + 2u * static_cast<std::uint16_t>(index)),
            load<std::int8_t>(rdram, actions + static_cast<std::uint16_t>(index))};
}

// The checkpoint camera hands its view to the car and sets the car's effect angles.
void hand_view_to_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const DemoCamera& camera,
                      const CarObject& car) {
    car.lights().set(call(rdram, ctx, get_player_viewport));
    car.effect_yaw().set(camera.view_heading().get());
    car.effect_pitch().set(camera.view_elevation().get());
}

SpriteObject sprite(std::uint8_t* rdram) { return self<SpriteObject>(rdram); }

// Counts a wait down by 333; true once it is negative.
bool wait_over(const GameObject& object) {
    object.set_wait(object.wait() - frame_ticks);
    return object.wait() < 0;
}

}  // namespace

// Game mode 9's view relay: a player strip, the trackside camera's record, no watched car.
GAME_FUNCTION(init_view_relay) {
    const DemoCamera relay = self<DemoCamera>(rdram);
    print(rdram, ctx, relay.name_address(), view_relay_name_800AA9F4);
    relay.player_slot().set(4);
    create_child(rdram, ctx, address::init_player_strip, player_strip_id);
    relay.view_left().set(0.0f);
    relay.hud_base().set(0.0f);
    relay.view_scale().set(1.0f);
    relay.layer().set(relay_layer);
    relay.camera_address().set(relay_view_8008E8F0);
    watched_car_u16_8015FD54.set(rdram, 0);
    hidden_strips_u16_80160852.set(rdram, strips_hidden);
    relay.set_callback(address::relay_view_to_watched_car);
}

// While a player's view is relayed, the watched car takes the relay's view values.
GAME_FUNCTION(relay_view_to_watched_car) {
    (void)ctx;
    const DemoCamera relay = self<DemoCamera>(rdram);
    if ((relay_players_u8_80160850.get(rdram) & 3) == 0) {
        hidden_strips_u16_80160852.set(rdram, strips_hidden);
        return;
    }
    const CarObject car = car_at(rdram, watched_car_u16_8015FD54.get(rdram));
    car.effect_yaw().set(relay.view_heading().get());
    car.effect_pitch().set(relay.view_elevation().get());
    hidden_strips_u16_80160852.set(rdram, strips_shown);
}

// The intro demo's director camera, a child of the first demo car.
GAME_FUNCTION(init_demo_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    print(rdram, ctx, camera.name_address(), director_camera_name_800AAA00);
    camera.player_slot().set(0);
    camera.camera_address().set(director_view_u32_8015FD58.get(rdram));
    camera.camera().mode().set(race_camera_mode);
    create_child(rdram, ctx, address::init_scene_strip, director_strip_id);
    camera.set_display(1.0f, 0.0f, 0.0f);
    camera.layer().set(0);
    camera.set_callback(address::start_demo_camera);
}

// The director camera's first frame: its view placed once, and the scene may start.
GAME_FUNCTION(start_demo_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    camera.camera_address().set(director_view_u32_8015FD58.get(rdram));
    place_first_view(rdram, ctx, camera);
    camera.set_wait(first_wait);
    camera.spare().set(0);
    camera.detail().set(director_detail);
    camera.set_callback(address::update_demo_camera);
}

// Films the demo cars in the mode of the shot word, in the size it asks for.
GAME_FUNCTION(update_demo_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    camera.camera_address().set(director_view_u32_8015FD58.get(rdram));
    camera.clear(DemoCamera::view_built);
    const CarObject first{rdram, camera.parent()};
    const ShotDirector director{rdram, first.parent()};
    take_view_size(director, camera, director_sizes);

    const std::uint32_t mode = director.shot().get() & 0xFF;
    const Placement placement = director_placement(rdram, ctx, mode, camera, first, car_at(rdram, 1));
    set_position(camera, placement.eye);
    const auto section = static_cast<std::int16_t>(call(rdram, ctx, address::follow_view_section,
                                                        camera.eye_section().address(), placement.eye.x,
                                                        placement.eye.z));
    call(rdram, ctx, address::request_resource, section, camera.held_view_section().get());
    camera.held_view_section().set(section);
    if (mode == ShotDirector::no_director_view) {
        return;
    }
    const RaceCamera view = camera.camera();
    view.set_eye(placement.eye);
    if (placement.aim) {
        view.set_target(*placement.aim);
    }
    view.view_section().set(section);
    view.car_section().set(first.track_position().get());
    const ViewRecord built = build_view(rdram, ctx, view);
    camera.mark(DemoCamera::view_built);
    camera.view_heading().set(heading_value(rdram, built, director_heading_offset_f64_800AAD68));
}

// Keeps the demo car's viewport record.
GAME_FUNCTION(keep_car_viewport) {
    const CarObject car{rdram, self<GameObject>(rdram).parent()};
    car.lights().set(call(rdram, ctx, get_player_viewport));
}

// The intro demo's watch camera, a child of the demo race.
GAME_FUNCTION(init_watch_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    print(rdram, ctx, camera.name_address(), watch_camera_name_800AAA14);
    camera.player_slot().set(1);
    camera.camera_address().set(watch_view_u32_8015FD5C.get(rdram));
    create_child(rdram, ctx, address::init_scene_strip, watch_strip_id);
    camera.set_display(1.0f, 0.0f, 0.0f);
    camera.layer().set(0);
    camera.eye_section().set(-1);
    camera.watch_section().set(-1);
    camera.set_callback(address::update_watch_camera);
}

// Follows the watched car from the point of its section's camera range; the view is built only
// while the watch view is shown.
GAME_FUNCTION(update_watch_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    camera.camera_address().set(watch_view_u32_8015FD5C.get(rdram));
    const RaceCamera view = camera.camera();
    const std::uint16_t watched = watched_car_u16_8015FD54.get(rdram);
    const WorldPoint aim{rdram, watch_aim_80160930};
    if ((watched & no_watched_car) != no_watched_car) {
        const CarObject car = car_at(rdram, watched & 0xF);
        if (const auto range = camera_range_of_section(rdram, watch_camera_ranges_8008EE38, car.track_position().get())) {
            const float px = 2.0f * range->half_x().get();
            const float pz = 2.0f * range->half_z().get();
            const float height = range->height().get();
            const std::int16_t rule = range->rule().get();
            const Vector3d at_car = position_of(car);
            Vector3d eye{static_cast<double>(px), static_cast<double>(height), static_cast<double>(pz)};
            if (rule != 0) {
                const double k = static_cast<double>(rule) / 100.0;
                const float dx = static_cast<float>(at_car.x) - px;
                const float dz = static_cast<float>(at_car.z) - pz;
                const float direction = bearing(rdram, ctx, dx, dz);
                const float distance = call_f32(rdram, ctx, address::game_sqrtf, dx * dx + dz * dz);
                const float reach = distance == 0.0f ? 1.0f : static_cast<float>(k * static_cast<double>(distance));
                eye = plus({static_cast<double>(px), 0.0, static_cast<double>(pz)},
                           turned(rdram, ctx, direction, 0.0f, height, reach));
            }
            set_position(camera, eye);
            aim.x().set(at_car.x);
            aim.y().set(at_car.y + 64.0);
            aim.z().set(at_car.z);
            view.car_section().set(range->view_parameter().get());
        }
    }
    const Vector3d eye = position_of(camera);
    const auto section = static_cast<std::int16_t>(
        call(rdram, ctx, address::locate_view_section, camera.eye_section().address(), eye.x, eye.z));
    camera.held_view_section().set(section);
    camera.watch_section().set(section);
    take_view_size(ShotDirector{rdram, camera.parent()}, camera, watch_sizes);

    camera.clear(DemoCamera::view_built);
    if ((watched_car_u16_8015FD54.get(rdram) & watch_view_shown) == 0) {
        return;
    }
    view.set_target({aim.x().get(), aim.y().get(), aim.z().get()});
    view.set_eye(eye);
    view.view_section().set(section);
    const ViewRecord built = build_view(rdram, ctx, view);
    camera.view_heading().set(heading_value(rdram, built, watch_heading_offset_f64_800AAD70));
    camera.mark(DemoCamera::view_built);
}

// The attract demo's camera, a child of its car: a player strip and the checkpoint view record.
GAME_FUNCTION(init_checkpoint_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    const CarObject car{rdram, camera.parent()};
    camera.model_set().set(car.model_set().get());
    create_child(rdram, ctx, address::init_player_strip, player_strip_id);
    camera.player_slot().set(1);
    camera.view_heading().set(0.0f);
    camera.camera_address().set(checkpoint_view_8008EB40);
    camera.view_left().set(0.0f);
    camera.hud_base().set(0.0f);
    camera.view_scale().set(1.0f);
    camera.layer().set(0);
    const DemoView view{rdram, checkpoint_view_8008EB40};
    view.mode().set(race_camera_mode);
    view.set_chase(8, 8, 6);
    camera.start_section().set(car.track_position().get());
    camera.set_callback(address::start_checkpoint_camera);
}

// The checkpoint camera's first frame: its view placed once, the scene may start, and the
// checkpoints are counted from the first.
GAME_FUNCTION(start_checkpoint_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    place_first_view(rdram, ctx, camera);
    camera.checkpoint().set(0);
    camera.set_callback(address::update_checkpoint_camera);
}

// Films the car from the trackside; on the next checkpoint's section the picture holds with a
// banner and a label, and after the last one the demo is told to end.
GAME_FUNCTION(update_checkpoint_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    const CarObject car{rdram, camera.parent()};
    const std::int16_t index = camera.checkpoint().get();
    const Checkpoint next = checkpoint(rdram, index);
    if (next.section >= 0 && car.track_position().get() == static_cast<std::uint16_t>(next.section)) {
        camera.checkpoint().set(static_cast<std::int16_t>(index + 1));
        const RaceCamera view = camera.camera();
        if (next.action < 0) {
            screen_subresult_s8_800E8836.set(rdram, static_cast<std::int8_t>(0xFF));
            camera.set_callback(address::hold_checkpoint_camera);
        } else {
            if (next.action > 0) {
                view.set_target(position_of(car));
            }
            create_child(rdram, ctx, address::init_checkpoint_banner, banner_id);
            create_child(rdram, ctx, address::init_checkpoint_label, label_id);
        }
        // The eye stays where the trackside camera left it: the picture holds on the checkpoint.
        const ViewRecord built = build_view(rdram, ctx, view);
        camera.view_heading().set(heading_value(rdram, built, checkpoint_heading_offset_f64_800AAD78));
        camera.view_elevation().set(elevation_value(rdram, built, checkpoint_elevation_base_f64_800AAD80));
    } else {
        call(rdram, ctx, update_trackside_view, car.address());
    }
    hand_view_to_car(rdram, ctx, camera, car);
}

// After the last checkpoint the picture holds until the demo removes the race.
GAME_FUNCTION(hold_checkpoint_camera) {
    const DemoCamera camera = self<DemoCamera>(rdram);
    const ViewRecord built = build_view(rdram, ctx, camera.camera());
    camera.view_heading().set(heading_value(rdram, built, held_heading_offset_f64_800AAD88));
    camera.view_elevation().set(elevation_value(rdram, built, held_elevation_base_f64_800AAD90));
    CarObject{rdram, camera.parent()}.lights().set(call(rdram, ctx, get_player_viewport));
}

// The checkpoint banner: it keeps the HUD to its corner while it shows.
GAME_FUNCTION(init_checkpoint_banner) {
    const SpriteObject banner = sprite(rdram);
    pause_state_u8_800DB24D.set(rdram, banner_flags);
    banner.set_wait(banner_ticks);
    call(rdram, ctx, address::init_sprite_object, checkpoint_banner_sprite_8008F16C);
    banner.grey_level().set(0);
    banner.alpha().set(128);
    restart_animation(banner, 118);
    animate_and_draw(rdram, ctx);
    banner.set_callback(address::pass_checkpoint_banner);
}

// One frame without work.
GAME_FUNCTION(pass_checkpoint_banner) {
    (void)ctx;
    sprite(rdram).set_callback(address::wait_checkpoint_banner);
}

// Counts the banner's time, then ends it with its label and gives the HUD back.
GAME_FUNCTION(wait_checkpoint_banner) {
    const SpriteObject banner = sprite(rdram);
    if (!wait_over(banner)) {
        return;
    }
    pause_state_u8_800DB24D.set(rdram, 0);
    fade_state_s16_8015FC0C.set(rdram, layer_idle);
    call(rdram, ctx, address::queue_object_kill_range, banner_id, 0xF0FFu);
    end_object(banner);
}

// The label shows the number of the checkpoint just passed.
GAME_FUNCTION(init_checkpoint_label) {
    const SpriteObject label = sprite(rdram);
    call(rdram, ctx, address::init_sprite_object, checkpoint_label_sprite_8008F180);
    label.alpha().set(0);
    const DemoCamera camera = make_parent_current<DemoCamera>(label);
    restart_animation(label, static_cast<std::uint16_t>(first_label_picture + camera.checkpoint().get()));
    animate_and_draw(rdram, ctx);
    label.set_callback(address::fade_in_checkpoint_label);
}

// Fades the label in by 8 a frame.
GAME_FUNCTION(fade_in_checkpoint_label) {
    (void)ctx;
    const SpriteObject label = sprite(rdram);
    if (label.alpha().get() < 247) {
        label.alpha().set(static_cast<std::uint8_t>(label.alpha().get() + 8));
    } else {
        label.alpha().set(255);
        label.set_wait(label_ticks);
        label.set_callback(address::hold_checkpoint_label);
    }
}

// Holds the label.
GAME_FUNCTION(hold_checkpoint_label) {
    (void)ctx;
    const SpriteObject label = sprite(rdram);
    if (wait_over(label)) {
        label.set_callback(address::fade_out_checkpoint_label);
    }
}

// Fades the label out by 8 a frame, then ends it.
GAME_FUNCTION(fade_out_checkpoint_label) {
    (void)ctx;
    const SpriteObject label = sprite(rdram);
    if (label.alpha().get() > 8) {
        label.alpha().set(static_cast<std::uint8_t>(label.alpha().get() - 8));
    } else {
        label.alpha().set(0);
        end_object(label);
    }
}
