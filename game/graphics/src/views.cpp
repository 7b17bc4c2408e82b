// The views that cameras queue, the set-up that begins each of a view's tasks, and the light sets
// that views and models bind, in address order.

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "view_tasks.h"

using game::argument;
using game::view_tasks::bits;

namespace {

constexpr std::uint32_t one_directional_light = 0x80000040;  // gSPNumLights(NUMLIGHTS_1)

// A light's colour, stored twice with zero pads, as in the source's first colour field.
void copy_light_colour(std::uint8_t* rdram, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t copy = 0; copy < 8; copy += 4) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            vantor::write_u8(rdram, to + copy + i, vantor::read_u8(rdram, from + i));
        }
        vantor::write_u8(rdram, to + copy + 3, 0);
    }
}

}  // namespace

// Begins a view's task list with the view: its projection, viewport and scissor, and the view
// light set as one directional light and the ambient.
GAME_FUNCTION(emit_view_setup) {
    using namespace game;
    using view_tasks::physical;
    (void)ctx;
    host_calls().log_viewport(rdram);
    const ViewRecord view{rdram, drawn_view_u32_8010FFCC.get(rdram)};
    const DisplayListWriter list = command::main_list(rdram);
    list.write(command::perspective_normalize, view.normalization());
    list.write(command::load_projection, physical(view.perspective()));
    list.write(command::multiply_projection, physical(view.roll()));
    list.write(command::multiply_projection, physical(view.look_at()));
    list.write(command::set_viewport, physical(view.viewport()));
    command::write_scissor(list, {rdram, view.scissor()});
    list.write(command::num_lights, one_directional_light);
    list.write(command::set_light(1), view_light_8011A5A8);
    list.write(command::set_light(2), view_ambient_light_8011A5A0);
    list.write(command::pipe_sync, 0);
}

// Queues a camera's view for the game buffer: its matrices with the eye at the origin (whatever
// is drawn is placed relative to the eye), its screen, eye, heading, pitch and track sections;
// v0 = the view record.
GAME_FUNCTION(build_object_view_matrix) {
    using namespace game;
    const ViewCamera camera{rdram, argument(rdram, ctx, 0)};
    const std::uint8_t buffer = frame_buffer_index_u8_8011A594.get(rdram);
    const ViewRecord view{rdram, queued_views_end_u32_80110920[buffer].get(rdram)};
    const std::uint32_t next = view.address() + ViewRecord::size;
    queued_views_end_u32_80110920[buffer].set(rdram, next > last_view_80110808 ? view_ring_801100D0 : next);

    call(rdram, ctx, address::make_perspective_matrix, view.perspective(), view.normalization_address(),
         bits(camera.field_of_view()), bits(camera.aspect()), bits(camera.near_plane()), bits(camera.far_plane()),
         bits(1.0f));
    const Vector3d eye = camera.eye();
    const Vector3d target = camera.target();
    const double dx = target.x - eye.x;
    const double dy = target.y - eye.y;
    const double dz = target.z - eye.z;
    call(rdram, ctx, address::make_lookat_matrix, view.look_at(), bits(0.0f), bits(0.0f), bits(0.0f),
         bits(static_cast<float>(dx)), bits(static_cast<float>(dy)), bits(static_cast<float>(dz)), bits(0.0f),
         bits(1.0f), bits(0.0f));
    view_tasks::rotation(rdram, ctx, view.roll(), camera.roll(), {0.0f, 0.0f, 1.0f});

    view.set_mask(camera.mask());
    view.set_screen(camera.viewport(), camera.scissor());
    view.set_sections(camera.sections());
    view.set_eye(eye);
    // The pitch takes squared distances, as the model cull's angles do.
    const double heading = view_tasks::direction(rdram, ctx, dx, dz) - heading_origin_f64_800AA648.get(rdram);
    const double pitch =
        view_tasks::direction(rdram, ctx, dx * dx + dz * dz, dy * dy) - pitch_origin_f64_800AA650.get(rdram);
    view.set_angles(static_cast<float>(heading), static_cast<float>(pitch));
    set_result(ctx, view.address());
}

// Fills a light set from another of the same layout (colours doubled, pads zero), the ambient and
// a2 directional lights; v0 = the number of directional lights copied.
GAME_FUNCTION(copy_light_set) {
    constexpr std::uint32_t ambient_size = 8;
    constexpr std::uint32_t light_size = 16;
    constexpr std::uint32_t direction = 8;
    const std::uint32_t to = argument(rdram, ctx, 0);
    const std::uint32_t from = argument(rdram, ctx, 1);
    const auto requested = static_cast<std::int32_t>(argument(rdram, ctx, 2));
    const std::uint32_t lights = requested > 0 ? static_cast<std::uint32_t>(requested) : 0;
    copy_light_colour(rdram, from, to);
    for (std::uint32_t i = 0; i < lights; ++i) {
        const std::uint32_t source = from + ambient_size + light_size * i;
        const std::uint32_t light = to + ambient_size + light_size * i;
        copy_light_colour(rdram, source, light);
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            vantor::write_u8(rdram, light + direction + axis, vantor::read_u8(rdram, source + direction + axis));
        }
        vantor::write_u8(rdram, light + direction + 3, 0);
    }
    game::set_result(ctx, lights);
}
