// The car model that the front-end screens show, in address order: a body, which a preview host
// creates as its child, with four wheels and an extra part of its own. Every part follows the car
// of the object above it and adds itself to the frame's model render list; the wheels stand where
// the car's wheel vectors put them. Then the host of the mode menus, which turns its car and sets
// a fixed camera.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t body_name_801C9CA8 = 0x801C9CA8;
constexpr std::uint32_t extra_part_name_801C9CE4 = 0x801C9CE4;
// Per car number (0 to 14): the address of two wheel vectors of three singles (wheels 0 and 2,
// then wheels 1 and 3), and whether it has the extra part; the factor of every vector component.
constexpr GlobalArray<std::uint32_t> wheel_vectors_u32_801C0D98{0x801C0D98, 15};
constexpr GlobalArray<std::uint8_t> extra_parts_u8_801C0DD4{0x801C0DD4, 15};
constexpr GlobalF64 wheel_scale_f64_801C9D48{0x801C9D48};
constexpr std::uint32_t rear_wheels = 12;

constexpr std::uint16_t body_part = 0;
constexpr std::uint16_t extra_part = 8;

// A wheel: its name, its index (bit 0 the rear vector, bit 1 the mirrored side), its part of the
// model set and its per-frame step.
struct Wheel {
    std::uint32_t name;
    std::uint32_t index;
    std::uint16_t part;
    std::uint32_t run;
};
constexpr Wheel wheel_0{0x801C9CB4, 0, 4, address::run_car_model_wheel};
constexpr Wheel wheel_2{0x801C9CC0, 2, 5, address::run_car_model_wheel};
constexpr Wheel wheel_1{0x801C9CCC, 1, 6, address::run_car_model_wheel_copy};
constexpr Wheel wheel_3{0x801C9CD8, 3, 7, address::run_car_model_wheel_copy};

// The body's parts, by their ids above the body's.
struct Part {
    std::uint32_t step;
    std::uint32_t id_offset;
};
constexpr Part body_parts[] = {
    {address::start_car_model_wheel_0, 2}, {address::start_car_model_wheel_2, 3}, {address::start_car_model_wheel_1, 4},
    {address::start_car_model_wheel_3, 5}, {address::start_car_model_extra_part, 6},
};

constexpr double turn_per_frame = 0.5;
constexpr PreviewCamera mode_menu_camera{{0.0, 128.0, -384.0}, {0.0, 96.0, 0.0}};

// Cars 1 to 14 are shown. A larger number (a controller-pak slot can hold one) shows nothing, as
// 0 does, rather than read past the per-car tables.
bool shows_car(std::int32_t car) { return car > 0 && car < static_cast<std::int32_t>(wheel_vectors_u32_801C0D98.count); }

void name_part(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& part, std::uint32_t name) {
    call(rdram, ctx, address::game_sprintf, part.name_address(), name);
}

void set_position(const PreviewCarModel& part, double x, double y, double z) {
    part.position().x().set(x);
    part.position().y().set(y);
    part.position().z().set(z);
}

// Unturned at full size.
void reset_placement(const PreviewCarModel& part) {
    part.pitch().set(0.0f);
    part.roll().set(0.0f);
    part.yaw().set(0.0f);
    part.scale().set(1.0f);
}

void draw_part(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t views) {
    call(rdram, ctx, address::update_sprite_animation, 0u);
    call(rdram, ctx, address::add_model_to_render_list, std::uint32_t{views});
}

void start_wheel(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Wheel& wheel) {
    const auto part = self<PreviewCarModel>(rdram);
    name_part(rdram, ctx, part, wheel.name);
    part.model_set().set(1);
    part.set_wait(static_cast<std::int32_t>(wheel.index));
    part.placement().set(PreviewCarModel::relative_to_parent);
    part.views().set(parent_of<PreviewCarModel>(part).views().get());
    call(rdram, ctx, place_car_model_wheel, static_cast<std::uint32_t>(part.wait()) & 0xFF);
    part.part().set(wheel.part);
    part.restart();
    part.set_callback(wheel.run);
}

// A wheel follows the body's car: a new car restarts it and places it anew.
void run_wheel(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto part = self<PreviewCarModel>(rdram);
    const std::int16_t car = parent_of<PreviewCarModel>(part).model_set().get();
    if (car != part.model_set().get()) {
        part.restart();
        part.model_set().set(car);
        call(rdram, ctx, place_car_model_wheel, static_cast<std::uint32_t>(part.wait()) & 0xFF);
    }
    if (shows_car(part.model_set().get())) {
        draw_part(rdram, ctx, part.views().get());
    }
}

}  // namespace

// The body's first frame: its name and parts, and the host's place, views and car.
GAME_FUNCTION(start_car_model) {
    using namespace game;
    const auto body = self<PreviewCarModel>(rdram);
    name_part(rdram, ctx, body, body_name_801C9CA8);
    for (const Part& part : body_parts) {
        create_child(rdram, ctx, part.step, body.id() + part.id_offset);
    }
    const auto host = parent_of<PreviewCarModel>(body);
    set_position(body, host.position().x().get(), host.position().y().get(), host.position().z().get());
    body.views().set(host.views().get());
    body.model_set().set(host.model_set().get());
    reset_placement(body);
    body.model_data().set(0);
    body.placement().set(0);
    body.part().set(body_part);
    body.restart();
    body.set_callback(address::run_car_model_body);
}

// The body turns with its host and follows its car and model data.
GAME_FUNCTION(run_car_model_body) {
    using namespace game;
    const auto body = self<PreviewCarModel>(rdram);
    const auto host = parent_of<PreviewCarModel>(body);
    body.yaw().set(host.yaw().get());
    body.model_data().set(host.model_data().get());
    if (host.model_set().get() != body.model_set().get()) {
        body.model_set().set(host.model_set().get());
        body.part().set(body_part);
        body.restart();
    }
    if (shows_car(body.model_set().get())) {
        draw_part(rdram, ctx, body.views().get());
    }
}

// Places a wheel (a0: its index) by its car's wheel vectors, the rear pair for odd indices and
// mirrored for indices 2 and 3.
GAME_FUNCTION(place_car_model_wheel) {
    using namespace game;
    const auto index = static_cast<std::uint8_t>(argument(rdram, ctx, 0));
    const auto part = self<PreviewCarModel>(rdram);
    const std::int16_t car = part.model_set().get();
    if (!shows_car(car)) {
        return;
    }
    const std::uint32_t vector =
        wheel_vectors_u32_801C0D98[static_cast<std::uint32_t>(car)].get(rdram) + ((index & 1) != 0 ? rear_wheels : 0);
    const double scale = wheel_scale_f64_801C9D48.get(rdram);
    const double x = static_cast<double>(load<float>(rdram, vector + 0)) * scale;
    set_position(part, x, static_cast<double>(load<float>(rdram, vector + 4)) * scale,
                 static_cast<double>(load<float>(rdram, vector + 8)) * scale);
    reset_placement(part);
    part.model_data().set(0);
    if ((index & 2) != 0) {
        part.position().x().set(-x);
    }
}

// Wheels 0 and 2 follow the body's car and draw.
GAME_FUNCTION(run_car_model_wheel) { run_wheel(rdram, ctx); }

// Sets wheel 0 up.
GAME_FUNCTION(start_car_model_wheel_0) { start_wheel(rdram, ctx, wheel_0); }

// Sets wheel 2 up.
GAME_FUNCTION(start_car_model_wheel_2) { start_wheel(rdram, ctx, wheel_2); }

// Wheels 1 and 3 follow the body's car and draw (the game has this step twice).
GAME_FUNCTION(run_car_model_wheel_copy) { run_wheel(rdram, ctx); }

// Sets wheel 1 up.
GAME_FUNCTION(start_car_model_wheel_1) { start_wheel(rdram, ctx, wheel_1); }

// Sets wheel 3 up.
GAME_FUNCTION(start_car_model_wheel_3) { start_wheel(rdram, ctx, wheel_3); }

// The extra part is drawn only for the cars that have it.
GAME_FUNCTION(run_car_model_extra_part) {
    using namespace game;
    const auto part = self<PreviewCarModel>(rdram);
    const auto body = parent_of<PreviewCarModel>(part);
    const std::int16_t car = body.model_set().get();
    if (!shows_car(car) || extra_parts_u8_801C0DD4[static_cast<std::uint32_t>(car)].get(rdram) == 0) {
        return;
    }
    if (car != part.model_set().get()) {
        part.model_set().set(car);
        part.part().set(extra_part);
        part.restart();
    }
    draw_part(rdram, ctx, body.views().get());
}

// Sets the extra part up; it shows no car until the body has one that has it.
GAME_FUNCTION(start_car_model_extra_part) {
    using namespace game;
    const auto part = self<PreviewCarModel>(rdram);
    name_part(rdram, ctx, part, extra_part_name_801C9CE4);
    set_position(part, 0.0, 0.0, 0.0);
    reset_placement(part);
    part.placement().set(PreviewCarModel::relative_to_parent);
    part.model_set().set(-1);
    part.set_callback(address::run_car_model_extra_part);
}

// The mode menus' preview turns its car and views it from a fixed camera.
GAME_FUNCTION(run_car_preview_camera) {
    using namespace game;
    const auto host = self<PreviewCarModel>(rdram);
    turn_preview(host, turn_per_frame);
    aim_preview_camera(rdram, view_parameters_8008E7D0, mode_menu_camera);
    build_preview_view(rdram, ctx, view_parameters_8008E7D0);
}

// The mode menus' preview host: the views and the car of its page, and the car model.
GAME_FUNCTION(start_car_preview) {
    using namespace game;
    const auto host = self<PreviewCarModel>(rdram);
    const auto page = parent_of<PreviewCarModel>(host);
    set_position(host, 0.0, 0.0, 0.0);
    host.yaw().set(0.0f);
    host.views().set(page.views().get());
    host.model_set().set(page.model_set().get());
    host.model_data().set(PreviewCarModel::choosing_801C0520);
    create_car_model(rdram, ctx, host);
    host.set_callback(address::run_car_preview_camera);
}
