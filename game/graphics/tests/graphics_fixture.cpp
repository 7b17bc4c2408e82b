/*
 * Puts the emulated console memory into a known state before a graphics test and routes game
 * addresses to code on the host. The constructor empties the call log, restores the default host
 * calls, zeroes the boot-cleared range and writes the data the graphics code reads, then binds the
 * real functions. The task builders are bound to recorders instead, which append to builder_calls,
 * so a test can check which builder ran, in what order and with what argument.
 */
#include "graphics_fixture.h"

#include <bit>

#include "game/call.h"
#include "text_pass_functions.h"

namespace graphics_test {

std::vector<BuilderCall> builder_calls;

namespace {

// The name is a template argument, not a captured value, so each use is its own plain function
// that can be bound at an address.
template <const char* Name>
void record_a0(std::uint8_t*, vantor::RegisterContext* ctx) {
    builder_calls.push_back({Name, static_cast<std::uint32_t>(ctx->r4)});
}
template <const char* Name>
void record_view(std::uint8_t* rdram, vantor::RegisterContext*) {
    builder_calls.push_back({Name, game::drawn_view_u32_8010FFCC.get(rdram)});
}
constexpr char extra[] = "extra";
constexpr char track[] = "track";
constexpr char model[] = "model";
constexpr char draw_list[] = "draw list";

// The game's global scale matrix is the matrix library's concern; this leaves a mark instead.
void mark_scale_matrix(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto at = static_cast<std::uint32_t>(ctx->r4);
    for (std::uint32_t i = 0; i < 3; ++i) {
        vantor::write_u32(rdram, at + 4 * i, static_cast<std::uint32_t>((&ctx->r5)[i]));
    }
}

}  // namespace

GraphicsTest::GraphicsTest() {
    builder_calls.clear();
    game::host_calls() = game::default_host_calls();
    // The range is given in console addresses, so subtracting the segment base turns its start
    // into an offset into the host buffer.
    std::memset(rdram.base() + (game::boot_cleared_800C6D20 - testsupport::kseg0_base), 0,
                game::boot_cleared_end_801A2520 - game::boot_cleared_800C6D20);
    for (std::uint32_t i = 0; i < 8; ++i) {
        game::microcode_texts_u32_80066924[i].set(rdram.base(), microcode_text(i));
        game::microcode_data_u32_80066928[i].set(rdram.base(), microcode_data(i));
    }
    // This word lies below the range zeroed above, so it gets its own zero.
    game::requested_state_list_u32_8006697C.set(rdram.base(), 0);
    // The length counts the literal's own end mark: 5 letters, 3 written zeros and 1 more make 9.
    rdram.write_bytes(game::setup_task_name_800AA4A8, "setup\0\0\0", 9);
    rdram.write_bytes(game::extra_task_name_800AA4C8, "backdrop\0", 10);
    rdram.write_string(game::rotating_task_name_format_800AA4B4, "3d%d");
    rdram.write_string(game::text_task_name_format_800AA4D4, "2d%d");
    rdram.write_string(game::object_task_name_format_800AA4E4, "obj%d");
    rdram.write_string(game::text_copy_format_800AA680, "%s");
    rdram.write_string(game::shaded_text_copy_format_800AA684, "%s");
    call(game::address::os_create_message_queue,
         {game::Scheduler::graphics_queue, game::Scheduler::graphics_queue + 0x18, 16});

    namespace address = game::address;
    bind({
        {address::start_graphics_thread, start_graphics_thread},
        {address::init_graphics_task, init_graphics_task},
        {address::run_graphics_thread, run_graphics_thread},
        {address::reset_frame_draw_lists, reset_frame_draw_lists},
        {address::reset_segment_table, reset_segment_table},
        {address::find_free_segment, find_free_segment},
        {address::release_segment, release_segment},
        {address::emit_frame_setup_lists, emit_frame_setup_lists},
        {address::emit_3d_setup_lists, emit_3d_setup_lists},
        {address::emit_2d_setup_lists, emit_2d_setup_lists},
        {address::emit_buffer_clears, emit_buffer_clears},
        {address::build_extra_list_task, record_a0<extra>},
        {address::build_track_task, record_view<track>},
        {address::build_model_task, record_view<model>},
        {address::build_draw_list_task, record_a0<draw_list>},
        {address::init_2d_layers, init_2d_layers},
        {address::draw_2d_list, draw_2d_list},
        {address::make_scale_matrix, mark_scale_matrix},
    });
    for (const auto& [at, function] : text_pass_functions) {
        bind(at, function);
    }
}

// The host calls outlive the fixture, so a hook that a test installs must not stay for the next
// one.
GraphicsTest::~GraphicsTest() { game::host_calls() = game::default_host_calls(); }

}  // namespace graphics_test
