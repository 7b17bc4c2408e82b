// The model render lists and the model task of each view, in address order: objects add their
// models to the game buffer's list; for each view the graphics thread keeps the models the view
// sees, sorts them from near to far into the draw chain and draws them.

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/loader.h"
#include "game/matrices.h"
#include "game/objects.h"
#include "view_tasks.h"

using game::argument;
using game::DrawNode;
using game::ModelRenderEntry;

namespace {

constexpr std::uint16_t sorted_apart_flags = ModelRenderEntry::sorted_apart;
constexpr std::int16_t first_bank_with_segments = 1;
constexpr std::int16_t last_bank_with_segments = 14;
constexpr std::uint32_t bank_segment_5 = 5;
constexpr std::uint32_t bank_segment_9 = 9;
constexpr std::uint32_t fog_factor_models = 0xE94616BA;  // multiplier -5818, offset 5818
constexpr double half_turn = 180.0;
constexpr double facing = 90.0;

std::uint32_t dropped_models = 0;

// A buffer's render list: the port keeps it elsewhere, so its start is relocated, once, and its
// entries are counted from there (passing each entry's own address through the relocation would
// carry entries past the game's 64 into the next list).
std::uint32_t model_list(std::uint32_t buffer) {
    return game::host_calls().relocate_object_list_address(game::model_list_count_u16_80110928[buffer].address);
}

// A light record {count of directional lights, light set}.
class ModelLights : public game::RecordView {
public:
    using RecordView::RecordView;
    std::int32_t count() const { return get<std::int32_t>(0x0); }
    std::uint32_t light_set() const { return get<std::uint32_t>(0x4); }
};

// Links `node` in after the last node that must stay before it: a model sorted apart goes before
// the first farther model that is sorted apart too, any other before the first farther model;
// equal distances keep the list's order.
void insert_by_distance(std::uint8_t* rdram, const DrawNode& node) {
    const bool apart = (node.flags() & sorted_apart_flags) != 0;
    DrawNode previous{rdram, game::draw_node_head_8011A638};
    while (previous.next() != 0) {
        const DrawNode next{rdram, previous.next()};
        if (next.distance() > node.distance() && (!apart || next.flags() == sorted_apart_flags)) {
            break;
        }
        previous = next;
    }
    node.set_next(previous.next());
    previous.set_next(node.address());
}

// Whether a model at (dx, dy, dz) from the eye is seen by the view: anywhere ahead within one
// distance, inside the yaw window within a larger one, behind within a small one.
bool model_visible(std::uint8_t* rdram, vantor::RegisterContext* ctx, const game::ViewRecord& view,
                   const game::Vector3d& d, double half_angle) {
    using namespace game;
    const double yaw_turn = yaw_turn_f64_800AA5F8.get(rdram);
    const double pitch_turn = pitch_turn_f64_800AA600.get(rdram);
    const float yaw =
        view_tasks::wrap_angle(view_tasks::direction(rdram, ctx, d.x, d.z) - view.heading(), yaw_turn, yaw_turn);
    const double horizontal = d.x * d.x + d.z * d.z;
    const float pitch = view_tasks::wrap_angle(
        view_tasks::direction(rdram, ctx, yaw <= half_turn ? horizontal : -horizontal, d.y * d.y) - view.pitch(),
        pitch_turn, pitch_turn);
    const double distance = d.x * d.x + d.y * d.y + d.z * d.z;
    const bool ahead = pitch <= half_turn;
    const bool in_window = yaw >= facing - half_angle && yaw <= facing + half_angle;
    return (ahead && distance <= reach_ahead_squared_f64_800AA608.get(rdram)) ||
           (in_window && ahead && distance <= reach_in_window_squared_f64_800AA610.get(rdram)) ||
           (!ahead && distance <= reach_behind_squared_f64_800AA618.get(rdram));
}

}  // namespace

namespace game {

std::uint32_t dropped_model_count() { return dropped_models; }

}  // namespace game

// Builds the drawn view's model task from the drawn buffer's render list: the view, fogged
// two-cycle drawing, and the models the view sees from near to far. No task for an empty list.
GAME_FUNCTION(build_model_task) {
    using namespace game;
    const std::uint32_t list = model_list(frame_handover_u8_8011A595.get(rdram) & 0x7F);
    const std::uint16_t count = load<std::uint16_t>(rdram, list);
    if (count == 0) {
        return;
    }
    const GraphicsTaskRecord task = view_tasks::begin_task(rdram, ctx);
    const DisplayListWriter commands = command::main_list(rdram);
    commands.write(command::set_cycle_type, command::two_cycles);
    commands.write(command::set_render_mode, command::fog_blend_edge);
    commands.write(command::pipe_sync, 0);
    commands.write(command::fog_factor, fog_factor_models);
    commands.write(command::set_fog_color, fog_color_u32_8011A624.get(rdram));
    commands.write(command::pipe_sync, 0);

    const DrawNode head{rdram, draw_node_head_8011A638};
    draw_node_cursor_u32_8011BA38.set(rdram, head.address());
    head.set_distance(0.0);
    head.set_next(0);
    head.set_item(0);
    draw_node_cursor_u32_8011BA38.set(rdram, host_calls().clamp_to_relocated_list(head.address() + DrawNode::size));
    call(rdram, ctx, cull_and_sort_models, list + model_list_entries, count);

    for (std::uint32_t node = head.next(); node != 0; node = DrawNode{rdram, node}.next()) {
        draw_node_cursor_u32_8011BA38.set(rdram, node);
        call(rdram, ctx, draw_model_node, node);
    }
    draw_node_cursor_u32_8011BA38.set(rdram, 0);
    view_tasks::submit_task(rdram, ctx, task, model_task_microcode_u16_80114538.get(rdram));
}

// Puts the models of a list that the drawn view sees into its draw chain, nearest first; a model
// that finds no free node is dropped.
GAME_FUNCTION(cull_and_sort_models) {
    using namespace game;
    const std::uint32_t first = argument(rdram, ctx, 0);
    const auto count = static_cast<std::uint16_t>(argument(rdram, ctx, 1));
    const ViewRecord view{rdram, drawn_view_u32_8010FFCC.get(rdram)};
    const Vector3d eye = view.eye();
    const double half_angle = host_calls().view_cone_half_angle();
    bool pool_full = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ModelRenderEntry entry{rdram, first + ModelRenderEntry::size * i};
        if ((entry.mask() & view.mask()) == 0) {
            continue;
        }
        const Vector3d position = entry.position();
        const Vector3d d{position.x - eye.x, position.y - eye.y, position.z - eye.z};
        if (!model_visible(rdram, ctx, view, d, half_angle)) {
            continue;
        }
        if (pool_full) {
            ++dropped_models;
            continue;
        }
        const DrawNode node{rdram, draw_node_cursor_u32_8011BA38.get(rdram)};
        node.set_distance(d.x * d.x + d.y * d.y + d.z * d.z);
        node.set_kind(static_cast<std::uint16_t>(entry.bank()), entry.flags());
        node.set_item(entry.address());
        node.set_offset({static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)});
        insert_by_distance(rdram, node);
        const std::uint32_t next = host_calls().clamp_to_relocated_list(node.address() + DrawNode::size);
        pool_full = next == node.address();
        draw_node_cursor_u32_8011BA38.set(rdram, next);
    }
}

// Draws one model: its bank's segments, its lights, its matrix (placed at its offset from the eye,
// turned by its angles or its own matrix) and its display list.
GAME_FUNCTION(draw_model_node) {
    using namespace game;
    const DrawNode node{rdram, argument(rdram, ctx, 0)};
    const ModelRenderEntry entry{rdram, node.item()};
    const DisplayListWriter commands = command::main_list(rdram);
    host_calls().match_tire_part(rdram, node.address());

    const std::int16_t bank = entry.bank();
    if (bank >= first_bank_with_segments && bank <= last_bank_with_segments) {
        const auto b = static_cast<std::uint32_t>(bank);
        view_tasks::write_segment(rdram, ctx, bank_segment_5, model_first_address_u32_80110050[b].get(rdram));
        view_tasks::write_segment(rdram, ctx, bank_segment_9, model_second_address_u32_80110090[b].get(rdram));
    }

    if (entry.lights() != 0) {
        const ModelLights lights{rdram, entry.lights()};
        const std::int32_t count = lights.count();
        const std::uint32_t light_set = lights.light_set();
        // One directional light at least, then the ambient after them.
        const std::uint32_t emitted = count > 1 ? static_cast<std::uint32_t>(count) : 1;
        for (std::uint32_t i = 0; i < emitted; ++i) {
            commands.write(command::set_light(i + 1), light_set + 8 + 16 * i);
        }
        commands.write(command::set_light(emitted + 1), light_set);
        const std::uint32_t table = num_lights_words_u32_8006695C.address + 4 * static_cast<std::uint32_t>(count);
        commands.write(command::num_lights, (load<std::uint32_t>(rdram, table) + 1) * 32 + 0x80000000u);
    }

    const std::uint32_t matrix = model_matrix_cursor_u32_8011EA40.get(rdram);
    view_tasks::translation(rdram, ctx, matrix, node.offset());
    if (entry.flags() & ModelRenderEntry::holds_matrix) {
        view_tasks::concat(rdram, ctx, entry.rotation_matrix(), matrix, matrix);
    } else {
        StackFrame frame{ctx, 0x10 + 2 * matrix_size};
        const std::uint32_t rotation = frame.address(0x10);
        view_tasks::rotation_zxy(rdram, ctx, rotation, rotation + matrix_size, entry.angles(),
                                 roll_axis_z_f32_800AA620.get(rdram));
        view_tasks::concat(rdram, ctx, rotation, matrix, matrix);
    }
    commands.write(command::load_modelview, view_tasks::physical(matrix));
    commands.write(command::call_list, entry.display_list());
    host_calls().log_car_part(rdram);
    model_matrix_cursor_u32_8011EA40.set(rdram, matrix + matrix_size);
}

// Adds the current object's model to the game buffer's render list for the views whose mask
// shares a bit with a0, placed in the world through the chain of parents it is placed relative
// to. Nothing is added to a full list.
GAME_FUNCTION(add_model_to_render_list) {
    using namespace game;
    if (host_calls().render_list_full(rdram)) {
        return;
    }
    const std::uint32_t list = model_list(frame_buffer_index_u8_8011A594.get(rdram));
    const std::uint16_t count = load<std::uint16_t>(rdram, list);
    store<std::uint16_t>(rdram, list, static_cast<std::uint16_t>(count + 1));
    const ModelRenderEntry entry{rdram, list + model_list_entries + ModelRenderEntry::size * count};
    const ModelObject object{rdram, current_object_u32_800DB5D0.get(rdram)};

    const std::uint8_t flags = object.flags();
    entry.set_kind(static_cast<std::uint16_t>(argument(rdram, ctx, 0)), object.bank(), flags);
    if (flags & ModelRenderEntry::holds_matrix) {
        for (std::uint32_t offset = 0; offset < matrix_size; offset += 4) {
            store(rdram, entry.rotation_matrix() + offset,
                  load<std::uint32_t>(rdram, object.rotation_matrix() + offset));
        }
    } else {
        entry.set_angles({object.angle_x(), object.angle_y(), object.angle_z()});
    }
    entry.set_position(object.position());

    StackFrame frame{ctx, 0x20 + 2 * matrix_size};
    const std::uint32_t turned = frame.address(0x10);  // three floats
    const std::uint32_t rotation = frame.address(0x20);
    for (ModelObject placed = object; placed.flags() & ModelRenderEntry::relative_to_parent;) {
        const ModelObject parent{rdram, placed.parent()};
        view_tasks::rotation_zxy(rdram, ctx, rotation, rotation + matrix_size,
                                 {parent.angle_x(), parent.angle_y(), parent.angle_z()}, 1.0f);
        const Vector3d position = entry.position();
        call(rdram, ctx, address::transform_point_fixed, rotation, view_tasks::bits(static_cast<float>(position.x)),
             view_tasks::bits(static_cast<float>(position.y)), view_tasks::bits(static_cast<float>(position.z)), turned,
             turned + 4, turned + 8);
        const Vector3d origin = parent.position();
        entry.set_position({load<float>(rdram, turned) + origin.x, load<float>(rdram, turned + 4) + origin.y,
                            load<float>(rdram, turned + 8) + origin.z});
        const Vector3f angles = entry.angles();
        entry.set_angles({angles.x + parent.angle_x(), angles.y + parent.angle_y(), angles.z + parent.angle_z()});
        placed = parent;
    }

    const std::uint32_t lights =
        (flags & ModelRenderEntry::parent_lights) ? ModelObject{rdram, object.parent()}.lights() : object.lights();
    entry.set_model(object.display_list(), lights);
    call(rdram, ctx, address::game_sprintf, entry.name(), model_name_format_800AA4F0, object.name());
}
