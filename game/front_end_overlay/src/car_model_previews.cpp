// The turning car models of the car page and of the opponents page, in address order: each is a
// host object with the car number, the turn and the model data that its car model (the body, a
// child) copies every frame, and a camera in the game's shared view-parameter record.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

// The view kind of both single-player previews.
constexpr std::uint16_t preview_views = 3;
constexpr double turn_per_frame = 0.5;

constexpr PreviewCamera car_page_camera{{64.0, 96.0, 320.0}, {64.0, 64.0, 0.0}};
constexpr PreviewCamera opponents_page_camera{{192.0, 160.0, 512.0}, {192.0, 128.0, 0.0}};

enum OpponentsPageStatus : std::int16_t { editing = 3 };

std::int16_t menu_value(const std::uint8_t* rdram, std::uint32_t field) {
    return load<std::int16_t>(rdram, menu_state_80162CA0 + field);
}

// A host at the origin, unturned, showing the car under the car cursor; it hands `model_data`
// to its body.
void create_preview_host(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t model_data,
                         std::uint32_t next) {
    const auto host = self<PreviewCarModel>(rdram);
    host.model_set().set(static_cast<std::int16_t>(menu_value(rdram, MenuState::car_cursor) + 1));
    host.yaw().set(0.0f);
    host.position().x().set(0.0);
    host.position().y().set(0.0);
    host.position().z().set(0.0);
    host.views().set(preview_views);
    create_car_model(rdram, ctx, host);
    host.model_data().set(model_data);
    host.set_callback(next);
}

}  // namespace

// The car page's preview host: the car under the cursor, turning.
GAME_FUNCTION(create_car_model_preview) {
    create_preview_host(rdram, ctx, game::PreviewCarModel::choosing_801C0520, game::address::start_car_model_preview);
}

// The car page's preview takes its place on the page once and sets the camera.
GAME_FUNCTION(start_car_model_preview) {
    using namespace game;
    (void)ctx;
    const auto host = self<PreviewCarModel>(rdram);
    const PageScroller page = parent_of(host);
    host.anchor().set(static_cast<float>(page.target()));
    host.position().x().set(static_cast<double>(host.anchor().get()) - page.x());
    aim_preview_camera(rdram, view_parameters_8008E7D0, car_page_camera);
    host.set_callback(address::run_car_model_preview);
}

// The car page's preview follows the car cursor and turns; its model shows the confirmed paint
// while the second choice is open or confirmed.
GAME_FUNCTION(run_car_model_preview) {
    using namespace game;
    const auto host = self<PreviewCarModel>(rdram);
    const PageScroller page = parent_of(host);
    host.model_data().set(page.page_status() != 0 ? PreviewCarModel::confirmed_801C0528
                                                   : PreviewCarModel::choosing_801C0520);
    host.model_set().set(static_cast<std::int16_t>(menu_value(rdram, MenuState::car_cursor) + 1));
    turn_preview(host, turn_per_frame);
    build_preview_view(rdram, ctx, view_parameters_8008E7D0);
}

// The opponents page's preview host: the candidate car, in the confirmed paint.
GAME_FUNCTION(create_opponent_model_preview) {
    create_preview_host(rdram, ctx, game::PreviewCarModel::confirmed_801C0528,
                        game::address::start_opponent_model_preview);
}

// The opponents page's preview sets its camera.
GAME_FUNCTION(start_opponent_model_preview) {
    using namespace game;
    (void)ctx;
    aim_preview_camera(rdram, view_parameters_8008E7D0, opponents_page_camera);
    self(rdram).set_callback(address::run_opponent_model_preview);
}

// The opponents page's preview follows the candidate car; it is viewed and turns only while a
// participant is being edited.
GAME_FUNCTION(run_opponent_model_preview) {
    using namespace game;
    const auto host = self<PreviewCarModel>(rdram);
    host.model_set().set(static_cast<std::int16_t>(menu_value(rdram, MenuState::opponents_shown_car) + 1));
    if (parent_of(host).page_status() == editing) {
        build_preview_view(rdram, ctx, view_parameters_8008E7D0);
        turn_preview(host, turn_per_frame);
    }
}
