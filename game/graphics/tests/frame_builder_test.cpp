// The graphics thread from its start: task records, frames built on retraces, the order of their
// tasks and the hand-over with the scheduler, the set-up list, the view walk and the segment table.

#include <bit>
#include <functional>

#include "graphics_fixture.h"

namespace {

using graphics_test::BuilderCall;
using graphics_test::Command;
using graphics_test::Commands;
using graphics_test::microcode_text;

// Each message is an address whose first 16 bits hold one of these types, as run() writes them.
constexpr std::uint32_t retrace = 99;
constexpr std::uint32_t prenmi = 96;
// The records are 120 bytes each, and the set-up record is the ninth of a run that starts at
// 0x800F5830: 0x800F5830 + 120 * 8 = 0x800F5BF0. The two text records follow it directly. The
// extra record stands 128 bytes after text record 1, so the addresses cannot all be derived from
// one index.
constexpr std::uint32_t setup_record = 0x800F5BF0;
constexpr std::uint32_t text_record_0 = 0x800F5C68;
constexpr std::uint32_t text_record_1 = 0x800F5CE0;
constexpr std::uint32_t object_record_0 = 0x800F5DD8;
constexpr std::uint32_t extra_record = 0x800F5D60;

// The constructor creates the graphics thread and run() executes it, so the thread's own
// initialisation happens inside run(). It resets the hand-over byte and the view queues there,
// which is why tests set those from the `before` callback and not ahead of run().
class FrameBuilder : public graphics_test::GraphicsTest {
protected:
    FrameBuilder() {
        call(start_graphics_thread);
    }

    // Runs the graphics thread from its start; before each message `before` may hand a buffer
    // over. The thread's scenario ends when the messages are used up.
    void run(const std::vector<std::uint32_t>& types, const std::function<void(std::size_t)>& before = {}) {
        std::size_t next = 0;
        // The hook fires when the thread waits on its queue, so a message arrives once the
        // previous one is fully handled. Returning without a post leaves the thread blocked, which
        // ends run_thread(); with no types at all the thread only initialises itself.
        os.on_block = [&](std::uint32_t queue) {
            if (queue != game::graphics_queue_800F57D8 || next == types.size()) {
                return;
            }
            if (before) {
                before(next);
            }
            // Messages lie four bytes apart so that a later one does not overwrite an earlier one.
            // The queue carries the address, not the type.
            const std::uint32_t message = 0x80200000 + 4 * static_cast<std::uint32_t>(next);
            rdram.write_u16(message, static_cast<std::uint16_t>(types[next++]));
            os.post(queue, message);
        };
        os.run_thread(*os.thread_with_id(4));
    }
    // A buffer handed over by the game's main thread, with the last frame shown.
    void hand_over(std::uint8_t buffer) {
        // Bit 7 marks the buffer as ready and the low bits give its number, so buffer 1 becomes
        // 0x81. The hold must be 0 as well: the thread leaves it at -1 after submitting a frame
        // and builds nothing more until it is cleared.
        game::frame_handover_u8_8011A595.set(base(), static_cast<std::uint8_t>(0x80 | buffer));
        game::rom_read_hold_s8_8011A598.set(base(), 0);
    }
    game::GraphicsTaskRecord record(std::uint32_t address) { return {base(), address}; }
};

TEST_F(FrameBuilder, the_thread_starts_with_named_task_records_and_an_empty_frame_state) {
    // A stale ready mark is planted before the thread runs, so that the 0 expected below proves
    // the initialisation clears it.
    game::frame_handover_u8_8011A595.set(base(), 0x81);
    run({});
    const testsupport::FakeThread& thread = *os.thread_with_id(4);
    EXPECT_EQ(thread.priority, 10);
    EXPECT_EQ(thread.stack, game::graphics_stack_800F57C0);
    EXPECT_EQ(os.vi_features, std::vector<std::uint32_t>{0x42});

    EXPECT_EQ(rdram.read_string(setup_record + 4), "setup");
    EXPECT_EQ(rdram.read_s32(setup_record + 0x14), 8);
    EXPECT_EQ(rdram.read_u32(setup_record + 0x68), 0x800F5EC8u);
    EXPECT_EQ(rdram.read_u32(setup_record + 0x6C), 256u);
    // The last of the eight 3D records. Its number at +0x14 is its place in the run, 7, and the
    // set-up record that comes next has 8.
    EXPECT_EQ(rdram.read_string(0x800F5830 + 120 * 7 + 4), "3d7");
    EXPECT_EQ(rdram.read_s32(0x800F5830 + 120 * 7 + 0x14), 7);
    EXPECT_EQ(rdram.read_string(extra_record + 4), "backdrop");
    EXPECT_EQ(rdram.read_u32(extra_record + 0x18), 6u);
    EXPECT_EQ(rdram.read_string(text_record_1 + 4), "2d1");
    EXPECT_EQ(rdram.read_s32(text_record_1 + 0x14), -1);
    EXPECT_EQ(rdram.read_u32(text_record_1 + 0x68), 0x800FB7C8u);
    EXPECT_EQ(rdram.read_string(object_record_0 + 120 + 4), "obj1");
    EXPECT_EQ(rdram.read_u32(object_record_0 + 120 + 0x68), 0x800F7FC8u);
    EXPECT_EQ(rdram.read_u32(object_record_0 + 120 + 0x6C), 0x2000u);
    // Every record's OSTask: a loadable graphics task that waits for the RDP, with the shared buffers.
    for (const std::uint32_t at : {setup_record, 0x800F5830u, extra_record, text_record_0, object_record_0}) {
        SCOPED_TRACE(at);
        // The OSTask is embedded at +0x28, so its microcode text and data addresses are at +0x38
        // and +0x40 of the record. Flags 6 combine loadable (4) with waiting for the RDP (2). The
        // output buffer's "size" field holds its end address: 0x800CF230 + 0x4000 = 0x800D3230.
        const std::uint32_t task = at + 0x28;
        EXPECT_EQ(rdram.read_u32(task + 0x00), 1u);
        EXPECT_EQ(rdram.read_u32(task + 0x04), 6u);
        EXPECT_EQ(rdram.read_u32(task + 0x08), 0x8005C9D0u);
        EXPECT_EQ(rdram.read_u32(task + 0x0C), 0xD0u);
        EXPECT_EQ(rdram.read_u32(task + 0x20), 0x800D3240u);
        EXPECT_EQ(rdram.read_u32(task + 0x24), 0x10000u);
        EXPECT_EQ(rdram.read_u32(task + 0x28), 0x800CF230u);
        EXPECT_EQ(rdram.read_u32(task + 0x2C), 0x800D3230u);
        EXPECT_EQ(rdram.read_u32(task + 0x38), 0x8012D0A0u);
        EXPECT_EQ(rdram.read_u32(task + 0x3C), 0xC00u);
    }

    EXPECT_EQ(game::frame_handover_u8_8011A595.get(base()), 0);
    EXPECT_EQ(game::sprite_record_cursor_u32_8011A590.get(base()), game::sprite_records_80114590);
    EXPECT_EQ(game::fog_color_u32_8011A624.get(base()), 0x000000FFu);
    EXPECT_EQ(game::fog_far_s32_8011A628.get(base()), 996);
    // These four words are the first-view pointers of both buffers followed by their end pointers.
    // All point at the first view record, and a queue whose first equals its end is empty.
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rdram.read_u32(0x80110918 + 4 * i), 0x801100D0u);
    }
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rdram.read_u32(game::global_scale_matrix_80114540 + 4 * i), one) << "scale 1, 1, 1";
    }
    EXPECT_EQ(rdram.read_u16(0x80406000), 0) << "the enlarged model lists are emptied";
    EXPECT_EQ(rdram.read_u16(0x8040B000), 0);
    // Entry 15 is the last of the 16, and an owner of -1 marks it as free.
    EXPECT_EQ(rdram.read_s32(game::segment_table_8010FFD0 + 8 * 15), -1);
    EXPECT_EQ(game::loaded_picture_u16_8015FC26.get(base()), 255);
}

TEST_F(FrameBuilder, a_ready_empty_buffer_makes_a_set_up_task_and_an_empty_2d_task_and_waits_for_the_swap) {
    // No scheduler runs here, so nothing clears the hold that the first frame sets to -1. The
    // second retrace therefore finds a ready buffer but builds nothing, and the submitted list
    // stays at two tasks.
    run({retrace, retrace}, [&](std::size_t message) {
        if (message == 0) {
            hand_over(0);
        } else {
            game::frame_handover_u8_8011A595.set(base(), 0x81);  // ready again, not yet shown
        }
    });
    ASSERT_EQ(submitted(), (std::vector<std::uint32_t>{setup_record, text_record_0}));
    const game::GraphicsTaskRecord setup = record(setup_record);
    EXPECT_EQ(setup.data(), 0x800F5EC8u);
    // 16 commands of 8 bytes each, the whole of setup_list() below. The buffer's 256 bytes leave
    // room for the extra call that a requested state list adds.
    EXPECT_EQ(setup.data_size(), 128u);
    EXPECT_EQ(setup.flags(), 0u);
    EXPECT_EQ(rdram.read_u32(setup_record + 0x38), microcode_text(1));
    EXPECT_EQ(rdram.read_u32(setup_record + 0x3C), 0x1000u);
    EXPECT_EQ(rdram.read_u32(setup_record + 0x40), graphics_test::microcode_data(1));
    EXPECT_EQ(rdram.read_u32(setup_record + 0x44), 0x800u);
    const game::GraphicsTaskRecord text = record(text_record_0);
    EXPECT_EQ(text.data_size(), 0u);
    EXPECT_EQ(text.flags(), 0xC0000000u);
    EXPECT_EQ(rdram.read_u32(text_record_0 + 0x38), microcode_text(6));
    EXPECT_EQ(text.color_image(), 0x803B5000u);
    EXPECT_EQ(game::rom_read_hold_s8_8011A598.get(base()), -1);
    EXPECT_EQ(game::frame_handover_u8_8011A595.get(base()), 0x81) << "the second buffer still waits";
    // The index has already moved on to the image for the next frame, while the text record still
    // names the one used by this frame.
    EXPECT_EQ(game::color_image_index_u8_8011A596.get(base()), 1);
}

TEST_F(FrameBuilder, the_scheduler_swaps_to_the_frame_without_running_its_empty_2d_task) {
    bind({{game::address::create_scheduler, create_scheduler},
          {game::address::gfx_task_thread, gfx_task_thread},
          {game::address::wait_framebuffer_free, wait_framebuffer_free}});
    game::tv_type_u32_80000300.set(base(), 0);
    call(create_scheduler, {2, 1});
    // The graphics thread must run before thread 14, since it puts the two tasks on the
    // scheduler's queue. The text task has no display list and is never started, yet the swap to
    // its colour image still takes place. That swap returns the hold to 0, so another frame can be
    // built.
    run({retrace}, [&](std::size_t) { hand_over(0); });
    os.run_thread(*os.thread_with_id(14));
    EXPECT_EQ(os.started_tasks, std::vector<std::uint32_t>{setup_record + 0x28});
    EXPECT_EQ(os.swapped_framebuffers, std::vector<std::uint32_t>{0x803B5000});
    EXPECT_EQ(game::rom_read_hold_s8_8011A598.get(base()), 0);
}

// The RDP has no separate depth clear, so the colour image is first pointed at the depth buffer
// and filled with the far value 0xFFFC, then pointed at the real image and filled with black. The
// pipe syncs keep the first fill from being affected by the changes after it. The rectangle's
// corner is inclusive and in quarter pixels: 0x4FC / 4 = 319 and 0x3BC / 4 = 239.
Commands setup_list(std::uint32_t color_image) {
    return {
        {0xBC000006, 0},          {0x06000000, 0x00067938},  {0x06000000, 0x00067910}, {0xE7000000, 0},
        {0xBA001402, 0x00300000}, {0xFE000000, 0x0038F800},  {0xFF10013F, 0x0038F800}, {0xF7000000, 0xFFFCFFFC},
        {0xF64FC3BC, 0},          {0xE7000000, 0},           {0xFF10013F, color_image}, {0xF7000000, 0x00010001},
        {0xF64FC3BC, 0},          {0xE7000000, 0},           {0xE9000000, 0},           {0xB8000000, 0},
    };
}

TEST_F(FrameBuilder, the_set_up_list_clears_depth_and_the_colour_image_which_alternates_between_frames) {
    std::vector<Commands> lists;
    std::vector<std::uint32_t> images;
    // Every frame writes its set-up list to the same memory, so each list is read before the next
    // message can overwrite it. Three retraces therefore give two readings; the third frame is not
    // inspected.
    run({retrace, retrace, retrace}, [&](std::size_t message) {
        if (message > 0) {
            lists.push_back(read_commands(0x800F5EC8, 0x800F5EC8 + 128));
            images.push_back(record(text_record_0).color_image());
        }
        hand_over(0);
    });
    // The commands hold physical addresses and the record holds the KSEG0 ones. The images are
    // 0x25800 bytes apart, which is 320 * 240 * 2. Buffer 0 is handed over each time, so the
    // alternation follows the frames and not the buffer number.
    EXPECT_EQ(lists, (std::vector<Commands>{setup_list(0x003B5000), setup_list(0x003DA800)}));
    EXPECT_EQ(images, (std::vector<std::uint32_t>{0x803B5000, 0x803DA800}));
}

TEST_F(FrameBuilder, a_requested_state_list_is_called_by_one_frame_s_set_up) {
    game::requested_state_list_u32_8006697C.set(base(), 1);
    std::vector<Commands> lists;
    run({retrace, retrace, retrace}, [&](std::size_t message) {
        if (message > 0) {
            // Skips the segment command and reads the three after it. The requested list's call
            // goes between the two static ones; in the next frame the second static call moves
            // back into its place, as the request has been cleared.
            lists.push_back(read_commands(0x800F5EC8 + 8, 0x800F5EC8 + 32));
        }
        hand_over(0);
    });
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (Commands{{0x06000000, 0x00067938}, {0x06000000, 0x00067828}, {0x06000000, 0x00067910}}));
    EXPECT_EQ(lists[1][1], (Command{0x06000000, 0x00067910}));
    EXPECT_EQ(game::requested_state_list_u32_8006697C.get(base()), 0u);
}

TEST_F(FrameBuilder, a_frame_builds_its_tasks_in_order_from_the_drawn_buffer_s_lists) {
    constexpr std::uint32_t first_view = 0x801100D0 + 264 * 3;
    run({retrace}, [&](std::size_t) {
        game::first_queued_view_u32_80110918[1].set(base(), first_view);
        // The end points one record past the last view, so this queues records 3 and 4. It is set
        // for buffer 1 only, to show that the thread follows the handed-over buffer.
        game::queued_views_end_u32_80110920[1].set(base(), first_view + 2 * 264);
        hand_over(1);
    });
    EXPECT_EQ(graphics_test::builder_calls, (std::vector<BuilderCall>{
                                                {"extra", extra_record},
                                                {"track", first_view},
                                                {"model", first_view},
                                                {"track", first_view + 264},
                                                {"model", first_view + 264},
                                                {"draw list", object_record_0 + 120},
                                            }));
    EXPECT_EQ(submitted(), (std::vector<std::uint32_t>{setup_record, text_record_1}));
    // The ready bit is gone and the buffer number stays: 0x81 becomes 1.
    EXPECT_EQ(game::frame_handover_u8_8011A595.get(base()), 1);
}

TEST_F(FrameBuilder, a_view_queue_that_wraps_past_the_last_record_continues_at_the_first) {
    run({retrace}, [&](std::size_t) {
        // Record 7 of 8, since 0x801100D0 + 264 * 7 = 0x80110808. The end lies below the start
        // here, so the walk has to stop on equality with the end; a less-than test would visit no
        // view.
        game::first_queued_view_u32_80110918[0].set(base(), 0x80110808);
        game::queued_views_end_u32_80110920[0].set(base(), 0x801100D0 + 264);
        hand_over(0);
    });
    std::vector<std::uint32_t> tracks;
    for (const BuilderCall& c : graphics_test::builder_calls) {
        if (c.builder == "track") {
            tracks.push_back(c.argument);
        }
    }
    EXPECT_EQ(tracks, (std::vector<std::uint32_t>{0x80110808, 0x801100D0}));
}

struct Cursors {
    std::uint32_t display_list, track_matrices, model_matrices;
    bool operator==(const Cursors&) const = default;
};
// Kept at namespace scope because the functions that fill them are plain function pointers and
// cannot capture. The test clears both before use.
std::vector<Cursors> cursors_at_views;
std::vector<std::uint32_t> track_checks;

// Stands in for the track task builder and notes where the three cursors point when a view is
// about to be built.
void record_cursors(std::uint8_t* rdram, vantor::RegisterContext*) {
    cursors_at_views.push_back({game::display_list_pointer_u32_8010FFC8.get(rdram),
                                game::track_matrix_cursor_u32_8012AF48.get(rdram),
                                game::model_matrix_cursor_u32_8011EA40.get(rdram)});
}

TEST_F(FrameBuilder, the_views_of_alternate_frames_use_alternate_display_list_and_matrix_buffers) {
    cursors_at_views.clear();
    track_checks.clear();
    bind(game::address::build_track_task, record_cursors);
    game::host_calls().check_track_drawn = [](std::uint8_t*, std::uint32_t index) { track_checks.push_back(index); };
    run({retrace, retrace}, [&](std::size_t) {
        // Only the end is moved: the thread's initialisation left the first pointer on record 0,
        // so this queues one view. Both frames use buffer 0, which shows that the choice of
        // display list and matrix buffers depends on the frame.
        game::queued_views_end_u32_80110920[0].set(base(), 0x801100D0 + 264);
        hand_over(0);
    });
    EXPECT_EQ(cursors_at_views, (std::vector<Cursors>{{0x800FBFC8, 0x8011EA48, 0x8011BA40},
                                                      {0x80105FC8, 0x80124CC8, 0x8011D240}}));
    EXPECT_EQ(track_checks, (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(FrameBuilder, a_frame_starts_only_on_a_retrace_with_a_ready_buffer_and_the_last_frame_shown) {
    const struct {
        std::uint32_t type;
        std::uint8_t handover;
        std::int8_t pending_swap;
        bool builds;
    } cases[] = {
        {retrace, 0x80, 0, true},
        {retrace, 0x80, -1, false},
        {retrace, 0x00, 0, false},
        {prenmi, 0x80, 0, false},
        {0x1234, 0x80, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << int{c.handover} << " " << int{c.pending_swap});
        // Creating the queue afresh drops the tasks submitted by the previous case, so each count
        // starts from zero. The thread itself is not restarted; it resumes from its wait, which is
        // why every case sets both the hand-over and the hold.
        call(game::address::os_create_message_queue,
             {game::Scheduler::graphics_queue, game::Scheduler::graphics_queue + 0x18, 16});
        run({c.type}, [&](std::size_t) {
            game::frame_handover_u8_8011A595.set(base(), c.handover);
            game::rom_read_hold_s8_8011A598.set(base(), c.pending_swap);
        });
        EXPECT_EQ(submitted().size(), c.builds ? 2u : 0u);
    }
}

TEST_F(FrameBuilder, a_pre_nmi_message_blackens_the_screen) {
    // The buffer is ready and the last frame shown, so the message type alone is what prevents a
    // frame.
    run({prenmi}, [&](std::size_t) { hand_over(0); });
    EXPECT_EQ(os.black_calls, std::vector<std::uint32_t>{1});
    EXPECT_TRUE(submitted().empty());
}

using TaskLists = graphics_test::GraphicsTest;

TEST_F(TaskLists, three_d_and_two_d_tasks_begin_with_segment_0_and_their_static_state_lists) {
    const struct {
        vantor::GameFunction* emit;
        Commands expected;
    } cases[] = {
        {emit_3d_setup_lists, {{0xBC000006, 0}, {0x06000000, 0x00067938}, {0x06000000, 0x00067910}}},
        {emit_2d_setup_lists, {{0xBC000006, 0}, {0x06000000, 0x000679A0}, {0x06000000, 0x00067958}}},
    };
    for (const auto& c : cases) {
        game::display_list_pointer_u32_8010FFC8.set(base(), 0x80260000);
        call(c.emit);
        // Reading from the start address up to the moved pointer also checks that the function
        // advances it past exactly the commands it wrote.
        EXPECT_EQ(written_since(0x80260000, game::display_list_pointer_u32_8010FFC8.address), c.expected);
    }
}

using GameFrameLists = graphics_test::GraphicsTest;

TEST_F(GameFrameLists, a_new_game_frame_empties_the_game_buffer_s_lists_and_queues_views_after_the_drawn_ones) {
    game::frame_buffer_index_u8_8011A594.set(base(), 1);
    game::frame_handover_u8_8011A595.set(base(), 0x80);
    // The drawn buffer 0 has views queued up to record 5. Both buffers share one ring of records,
    // so the game's buffer 1 must start its queue there, empty, to leave the drawn views
    // untouched.
    game::queued_views_end_u32_80110920[0].set(base(), 0x801100D0 + 264 * 5);
    rdram.write_u16(0x8040B000, 7);
    rdram.write_u16(0x80112730, 9);
    // Non-zero values are planted in buffer 1's object record so that the zeros below can only
    // come from the reset.
    rdram.write_u32(object_record_0 + 120 + 0x70, 0x8012BF50);
    rdram.write_u16(object_record_0 + 120 + 0x74, 3);
    game::text_count_u16_8013F624[1].set(base(), 5);
    call(reset_frame_draw_lists);
    EXPECT_EQ(rdram.read_u16(0x8040B000), 0) << "the port's enlarged list";
    EXPECT_EQ(rdram.read_u16(0x80112730), 9) << "the game's own list";
    EXPECT_EQ(rdram.read_u32(object_record_0 + 120 + 0x70), 0u);
    EXPECT_EQ(rdram.read_u16(object_record_0 + 120 + 0x74), 0);
    EXPECT_EQ(game::first_queued_view_u32_80110918[1].get(base()), 0x801100D0u + 264 * 5);
    EXPECT_EQ(game::queued_views_end_u32_80110920[1].get(base()), 0x801100D0u + 264 * 5);
    EXPECT_EQ(game::text_count_u16_8013F624[1].get(base()), 0);
    EXPECT_EQ(game::text_pool_pointer_u32_8015F228.get(base()), 0x80141E28u + 59904);
}

// An entry is 8 bytes: the signed segment number that owns it, then the base address. The
// constructor empties the table, so each test starts with 16 free entries.
class SegmentTable : public graphics_test::GraphicsTest {
protected:
    SegmentTable() { call(reset_segment_table); }
    std::int32_t owner(std::uint32_t entry) const { return rdram.read_s32(game::segment_table_8010FFD0 + 8 * entry); }
    std::uint32_t base_of(std::uint32_t entry) const { return rdram.read_u32(game::segment_table_8010FFD0 + 8 * entry + 4); }
};

TEST_F(SegmentTable, loaders_take_the_free_entries_in_turn_until_the_table_is_full) {
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(call(find_free_segment, {i + 1, 0x80200000 + 0x1000 * i}), 0u);
    }
    // 16, one past the last index, reports a full table, while 0 means success. Segment 5 already
    // owns an entry, but that entry is not reused and nothing is overwritten.
    EXPECT_EQ(call(find_free_segment, {5, 0x80300000}), 16u);
    EXPECT_EQ(owner(15), 16);
    EXPECT_EQ(base_of(15), 0x8020F000u);
}

TEST_F(SegmentTable, releasing_a_segment_frees_its_first_entry_for_the_next_bank) {
    call(find_free_segment, {3, 0x80200000});
    call(find_free_segment, {4, 0x80210000});
    // A segment may own several entries: 3 now has entries 0 and 2, with 4 between them. Releasing
    // 3 clears entry 0 alone, and a segment with no entry, such as 9, gives 16. The next bank then
    // takes the lowest free entry, 0.
    call(find_free_segment, {3, 0x80220000});
    EXPECT_EQ(call(release_segment, {3}), 0u);
    EXPECT_EQ(call(release_segment, {9}), 16u);
    EXPECT_EQ(owner(0), -1);
    EXPECT_EQ(base_of(0), 0u);
    EXPECT_EQ(owner(2), 3) << "only the first entry of the segment";
    call(find_free_segment, {7, 0x80230000});
    EXPECT_EQ(owner(0), 7);
}

}  // namespace
