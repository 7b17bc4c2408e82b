// The track task of each view, in address order: the sections around the view's start section
// become draw nodes relative to the eye, and each node's display lists are drawn in place.

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/loader.h"
#include "game/matrices.h"
#include "game/resources.h"
#include "vantor/console_math.h"
#include "view_tasks.h"

using game::argument;
using game::DrawNode;

namespace {

constexpr std::uint32_t track_microcode = 0;
constexpr std::uint32_t geometry_segment = 11;
constexpr std::uint16_t ready_made_matrices_on = 0xFF;
constexpr std::int32_t fog_near = 1000;
constexpr std::int32_t fog_scale = 128000;

// The texture and pipeline state of track geometry: bilinear, filtered, RGBA16 look-up, magic
// square dither, perspective-correct, clamped detail, tile level of detail, texturing on.
constexpr game::command::Command texture_state[] = {
    {0xBA000C02, 0x00002000}, {0xBA000903, 0x00000C00}, {0xBA000E02, 0x00008000},
    {0xBA000602, 0},          {0xBA001301, 0x00080000}, {0xBA001102, 0},
    {0xBA001001, 0},          {0xBB000001, 0xFFFFFFFF}, {game::command::pipe_sync, 0},
};

constexpr std::uint32_t fog_geometry = 0x00032205;       // z-buffer, shade, smooth, cull back, fog, lighting
constexpr std::uint32_t plain_geometry = 0x00022005;     // z-buffer, shade, cull back, lighting
constexpr std::uint32_t set_combine_decal = 0xFC127FFF;  // G_CC_MODULATEIDECALA, then G_CC_PASS2
constexpr std::uint32_t decal_pass = 0xFFFFF238;
constexpr std::uint32_t set_combine_decal_both = 0xFC127E24;  // G_CC_MODULATEIDECALA in both cycles
constexpr std::uint32_t decal_both = 0xFFFFF3F9;
constexpr std::uint32_t textured_edge = 0x00553078;  // G_RM_AA_ZB_TEX_EDGE, G_RM_AA_ZB_TEX_EDGE2

// gSPFogPosition(1000, far): a far value of 1000 divides by zero, which gives the console's
// quotients (-1 and 1) instead of a fault.
std::uint32_t fog_factor(std::int32_t far) {
    const std::int32_t multiplier = vantor::div_s32(fog_scale, far - fog_near);
    const std::int32_t offset = vantor::div_s32(-fog_scale, far - fog_near);
    return static_cast<std::uint32_t>(multiplier) << 16 | (static_cast<std::uint32_t>(offset) & 0xFFFF);
}

void write_track_state(std::uint8_t* rdram) {
    using namespace game;
    const DisplayListWriter commands = command::main_list(rdram);
    for (const command::Command& c : texture_state) {
        commands.write(c.w0, c.w1);
    }
    if (track_fog_mode_u16_8011A620.get(rdram) == track_fog_on) {
        commands.write(command::set_cycle_type, command::two_cycles);
        commands.write(command::set_geometry_mode, fog_geometry);
        commands.write(command::set_render_mode, command::fog_blend_edge);
        commands.write(set_combine_decal, decal_pass);
        commands.write(command::pipe_sync, 0);
        commands.write(command::fog_factor, fog_factor(fog_far_s32_8011A628.get(rdram)));
        commands.write(command::set_fog_color, fog_color_u32_8011A624.get(rdram));
        commands.write(command::pipe_sync, 0);
    } else {
        commands.write(command::set_cycle_type, 0);
        commands.write(command::set_geometry_mode, plain_geometry);
        commands.write(command::set_render_mode, textured_edge);
        commands.write(set_combine_decal_both, decal_both);
        commands.write(command::pipe_sync, 0);
    }
}

game::TrackViewSection section(std::uint8_t* rdram, std::uint32_t first, std::int32_t index) {
    return {rdram, first + game::TrackViewSection::size * static_cast<std::uint32_t>(index)};
}

// Binds segment 11 to a resource's geometry, where the port's hook may have moved it (r8 - r9).
void bind_geometry(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t resource) {
    using namespace game;
    const ResourceSlot slot{rdram, resource_slots_80160950 + ResourceSlot::size * static_cast<std::uint32_t>(resource)};
    ctx->r3 = vantor::sign_extend32(slot.address());
    ctx->r8 = vantor::sign_extend32(slot.buffer());
    ctx->r9 = vantor::sign_extend32(slot.bank_offset());
    host_calls().copy_track_geometry(rdram, ctx);
    view_tasks::write_segment(rdram, ctx, geometry_segment,
                              static_cast<std::uint32_t>(ctx->r8) - static_cast<std::uint32_t>(ctx->r9));
}

}  // namespace

// Builds the drawn view's track task: the view, the track's texture, fog and blending state, and
// the sections around the view's start section. No task while no track is current.
GAME_FUNCTION(build_track_task) {
    using namespace game;
    const std::uint32_t track = current_track_u32_80114580.get(rdram);
    drawn_track_u32_80114584.set(rdram, track);
    if (track == 0) {
        return;
    }
    const GraphicsTaskRecord task = view_tasks::begin_task(rdram, ctx);
    write_track_state(rdram);
    call(rdram, ctx, collect_track_sections, track);
    const std::uint32_t first = DrawNode{rdram, draw_node_head_8011A638}.next();
    draw_node_cursor_u32_8011BA38.set(rdram, first);
    call(rdram, ctx, draw_section_nodes, first);
    view_tasks::submit_task(rdram, ctx, task, track_microcode);
}

// Adds a section's draw node after the cursor node (the port decides which sections are kept and
// where the pool goes on).
GAME_FUNCTION(add_section_node) { game::host_calls().cull_far_sections(rdram, argument(rdram, ctx, 0)); }

// Chains the view's start section, then the sections behind it, then those ahead, wrapping round
// the track's ring; how many of each depends on whether the view faces along the track or back.
GAME_FUNCTION(collect_track_sections) {
    using namespace game;
    const std::uint32_t first = argument(rdram, ctx, 0);
    const ViewRecord view{rdram, drawn_view_u32_8010FFCC.get(rdram)};
    const DrawNode head{rdram, draw_node_head_8011A638};
    draw_node_cursor_u32_8011BA38.set(rdram, head.address());
    head.set_item(0);
    head.set_next(0);

    const TrackSpan span = view.sections();
    const float relative = view_tasks::wrap_angle(
        section_directions_f32_80162268[static_cast<std::uint32_t>(span.direction)].get(rdram) - view.heading(),
        direction_turn_f64_800AA628.get(rdram), direction_wrap_f64_800AA630.get(rdram));
    host_calls().choose_view_section(rdram, view.address());

    const std::int32_t start = view.sections().start;
    const std::int32_t last = last_section_s16_80114588.get(rdram);
    call(rdram, ctx, add_section_node, section(rdram, first, start).address());
    const std::int32_t behind = host_calls().begin_track_view(
        rdram, relative <= facing_back_behind_f64_800AA638.get(rdram) ? span.facing_back : span.behind);
    for (std::int32_t n = 0, i = start; n < behind; ++n) {
        i = i - 1 < 0 ? last : i - 1;
        call(rdram, ctx, add_section_node, section(rdram, first, i).address());
    }
    const std::int32_t ahead = host_calls().update_view_effects(
        rdram, relative > facing_back_ahead_f64_800AA640.get(rdram) ? span.facing_back : span.ahead);
    for (std::int32_t n = 0, i = start; n < ahead; ++n) {
        i = i + 1 > last ? 0 : i + 1;
        call(rdram, ctx, add_section_node, section(rdram, first, i).address());
    }
}

// Draws the chained sections: each resource's segment once per run of nodes that share it, then
// every display list of the section at its placement relative to the eye, scaled by the global
// scale matrix, or with the track's ready-made matrices while they are switched on.
GAME_FUNCTION(draw_section_nodes) {
    using namespace game;
    const std::uint32_t scale = global_scale_matrix_80114540;
    const bool ready_made = item_matrices_built_u16_8011A630.get(rdram) == ready_made_matrices_on;
    const DisplayListWriter commands = command::main_list(rdram);
    StackFrame frame{ctx, 0x10 + 2 * matrix_size};
    const std::uint32_t local = frame.address(0x10);
    const std::uint32_t turn = local + matrix_size;
    std::int32_t bound = -1;
    for (std::uint32_t at = argument(rdram, ctx, 0); at != 0;) {
        const DrawNode node{rdram, at};
        if (node.bank() != bound) {
            bind_geometry(rdram, ctx, node.bank());
            bound = node.bank();
        }
        view_tasks::translation(rdram, ctx, turn, node.offset());
        view_tasks::concat(rdram, ctx, scale, turn, local);
        // The section's first ready-made matrix (used only while they are switched on).
        std::uint32_t placed =
            item_matrices_u32_8011A62C.get(rdram) + matrix_size * static_cast<std::uint32_t>(node.first_matrix());
        for (std::uint32_t table = node.item();; table += SectionDisplayList::size) {
            const SectionDisplayList entry{rdram, table};
            if (entry.display_list() == 0) {
                break;
            }
            const std::uint32_t matrix = track_matrix_cursor_u32_8012AF48.get(rdram);
            if (ready_made) {
                view_tasks::concat(rdram, ctx, placed, local, matrix);
                placed += matrix_size;
            } else {
                view_tasks::translation(rdram, ctx, matrix, entry.translation());
                view_tasks::roll_pitch_yaw(rdram, ctx, turn, entry.angles());
                view_tasks::concat(rdram, ctx, matrix, local, matrix);
                view_tasks::concat(rdram, ctx, turn, matrix, matrix);
                view_tasks::concat(rdram, ctx, matrix, scale, matrix);
            }
            commands.write(command::load_modelview, view_tasks::physical(matrix));
            commands.write(command::call_list, entry.display_list());
            track_matrix_cursor_u32_8012AF48.set(rdram, matrix + matrix_size);
        }
        at = node.next();
    }
}

// Makes a track current (its first section record), or none with 0.
GAME_FUNCTION(set_current_track) { game::current_track_u32_80114580.set(rdram, argument(rdram, ctx, 0)); }
