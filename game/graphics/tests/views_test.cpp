// Cameras queue views into the ring; each view's tasks begin with its set-up; light sets are
// copied with their colours doubled.

#include <bit>

#include "view_fixture.h"

namespace {

using view_test::Command;
using view_test::Commands;
using view_test::phys;

// Checks how camera views are queued, turned into display-list commands and lit, by reading
// console memory after running the code. The tests mostly start with look, which queues a view at
// the current queue end and hands back its record; a set-up call then turns the record into
// commands, which are compared word by word. Queue ends, the frame buffer index and the screen
// words live in that same memory, so a test writes them before it calls look or the set-up.
class Views : public view_test::ViewTest {};

TEST_F(Views, a_view_s_set_up_binds_its_matrices_screen_and_the_view_light_set) {
    game::host_calls().log_viewport = [](std::uint8_t*) {};
    // The last four words are the screen's edges, and the expected 0xED command packs them in
    // quarter pixels: 20 * 4 = 0x050 and 16 * 4 = 0x040 in its first word, 300 * 4 = 0x4B0 and 224
    // * 4 = 0x380 in its second. The leading 6 shows up there as 2, its low two bits.
    const std::uint32_t modes[] = {6, 20, 16, 300, 224};
    for (std::uint32_t i = 0; i < 5; ++i) {
        rdram.write_u32(view_test::scissor + 4 * i, modes[i]);
    }
    const game::ViewRecord view = look({0, 0, 0}, {0, 0, 100});
    call(emit_view_setup);
    // Order matters in this list: the matrix at +0x08 is bound first, then the ones at +0x88 and
    // +0x48. The matrix test below shows these to be the perspective, the roll and the look-at.
    EXPECT_EQ(commands(), (Commands{
                              {0xBC00000E, view.normalization()},
                              {0x01030040, phys(view.address() + 0x08)},
                              {0x01010040, phys(view.address() + 0x88)},
                              {0x01010040, phys(view.address() + 0x48)},
                              {0x03800010, phys(view_test::viewport)},
                              {0xED050040, 0x024B0380},
                              {0xBC000002, 0x80000040},
                              {0x03860010, 0x8011A5A8},
                              {0x03880010, 0x8011A5A0},
                              {0xE7000000, 0},
                          }));
}

TEST_F(Views, the_port_turns_the_boxed_view_into_a_full_screen_one_before_the_set_up_reads_it) {
    // Same edges as in the test above, but the first word is 0 instead of 6, which is what makes
    // this the boxed view.
    const std::uint32_t boxed[] = {0, 20, 16, 300, 224};
    for (std::uint32_t i = 0; i < 5; ++i) {
        rdram.write_u32(view_test::scissor + 4 * i, boxed[i]);
    }
    look({0, 0, 0}, {0, 0, 100});
    call(emit_view_setup);
    // Entry 5 is the screen command. Its edges are now 0, 0, 0x500 / 4 = 320 and 0x3C0 / 4 = 240,
    // so the 20, 16, 300, 224 box has been replaced.
    EXPECT_EQ(commands()[5], (Command{0xED000000, 0x005003C0}));
}

TEST_F(Views, views_fill_the_ring_in_turn_and_the_last_record_wraps_the_queue_end) {
    // A record takes 0x108 bytes: 0x801100D0 + 0x108 = 0x801101D8. The ring holds eight, so the
    // last starts at 0x801100D0 + 7 * 0x108 = 0x80110808, and queuing there sends the end back to
    // the first.
    const struct {
        std::uint32_t end, next;
    } cases[] = {{0x801100D0, 0x801101D8}, {0x80110700, 0x80110808}, {0x80110808, 0x801100D0}};
    for (const auto& c : cases) {
        game::queued_views_end_u32_80110920[0].set(base(), c.end);
        EXPECT_EQ(look({0, 0, 0}, {0, 0, 1}).address(), c.end);
        EXPECT_EQ(game::queued_views_end_u32_80110920[0].get(base()), c.next);
    }
    game::frame_buffer_index_u8_8011A594.set(base(), 1);
    game::queued_views_end_u32_80110920[1].set(base(), 0x80110400);
    EXPECT_EQ(look({0, 0, 0}, {0, 0, 1}).address(), 0x80110400u) << "the game buffer's queue";
    // Still the wrapped value left by the last case: queuing for buffer 1 must not move buffer 0's
    // end.
    EXPECT_EQ(game::queued_views_end_u32_80110920[0].get(base()), 0x801100D0u);
}

testsupport::CallLog matrix_calls;
// Stack arguments of the calls in matrix_calls, at the same index. Both lists sit at namespace
// scope because the recorders are plain functions that can't capture a test's locals.
std::vector<std::vector<std::uint32_t>> matrix_stack_words;

template <unsigned StackWords>
void record_matrix_call(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    matrix_calls.record(ctx);
    std::vector<std::uint32_t> words;
    for (unsigned i = 0; i < StackWords; ++i) {
        // Arguments beyond the fourth are passed on the stack, starting at 0x10 above the stack
        // pointer, after the space reserved for the four register arguments.
        words.push_back(vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 0x10 + 4 * i));
    }
    matrix_stack_words.push_back(words);
}

TEST_F(Views, a_view_s_matrices_are_built_from_the_camera_with_the_eye_at_the_origin) {
    matrix_calls = {};
    matrix_stack_words.clear();
    bind({{game::address::make_perspective_matrix, record_matrix_call<3>},
          {game::address::make_lookat_matrix, record_matrix_call<6>},
          {game::address::make_rotate_matrix, record_matrix_call<1>}});
    // look fills this same camera record, so the roll can be changed later and the matrices
    // rebuilt without queuing another view.
    const game::ViewCamera camera{base(), view_test::camera_record};
    // Far from the origin, the target minus the eye survives only in double precision.
    const game::ViewRecord view = look({1e8 + 0.5, -3.0, 2e8}, {1e8 + 3.0, 7.0, 2e8 - 0.25});
    ASSERT_EQ(matrix_calls.calls.size(), 3u);
    EXPECT_EQ(matrix_calls.calls[0], (std::array<std::uint32_t, 4>{view.address() + 0x08, view.address() + 0xC8,
                                                                   bits(60.0f), bits(4.0f / 3.0f)}));
    EXPECT_EQ(matrix_stack_words[0], (std::vector<std::uint32_t>{bits(10.0f), bits(10000.0f), bits(1.0f)}));
    EXPECT_EQ(matrix_calls.calls[1], (std::array<std::uint32_t, 4>{view.address() + 0x48, 0, 0, 0}));
    // Target minus eye, then the up vector 0, 1, 0. For x, (1e8 + 3.0) - (1e8 + 0.5) = 2.5; floats
    // near 1e8 are 8 apart, so rounding both before subtracting would give 0.
    EXPECT_EQ(matrix_stack_words[1],
              (std::vector<std::uint32_t>{bits(2.5f), bits(10.0f), bits(-0.25f), 0, bits(1.0f), 0}));
    EXPECT_EQ(matrix_calls.calls[2], (std::array<std::uint32_t, 4>{view.address() + 0x88, 0, 0, 0}));
    EXPECT_EQ(matrix_stack_words[2], (std::vector<std::uint32_t>{bits(1.0f)}));

    // Emptied so that index 2 is again the rotation of the new build and not the earlier one with
    // roll 0.
    matrix_calls = {};
    camera.set_roll(12.5f);
    call(build_object_view_matrix, {view_test::camera_record});
    EXPECT_EQ(matrix_calls.calls[2][1], bits(12.5f)) << "the roll in degrees";
}

TEST_F(Views, a_view_keeps_the_camera_s_mask_screen_eye_sections_and_its_heading_and_pitch) {
    const game::TrackSpan sections{12, 13, 20, 10, 4};
    // Targets are offsets from the eye. The heading is the angle from +z towards +x, brought into
    // 0 to 360 before 90 is taken off, so -x gives 270 - 90 = 180. The pitch is measured from
    // straight up, less 90: level gives 0, and a climb of 45 degrees gives -45.
    const struct {
        game::Vector3d target;
        float heading, pitch;
    } cases[] = {
        {{10, 0, 10}, 45.0f - 90.0f, 0.0f},
        {{0, 10, 10}, 0.0f - 90.0f, 45.0f - 90.0f},
        {{-10, 0, 0}, 270.0f - 90.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const game::ViewRecord view =
            look({100, 200, 300}, {100 + c.target.x, 200 + c.target.y, 300 + c.target.z}, 0x0006, sections);
        EXPECT_EQ(view.mask(), 0x0006);
        EXPECT_EQ(view.viewport(), view_test::viewport);
        EXPECT_EQ(view.scissor(), view_test::scissor);
        EXPECT_EQ(view.eye(), (game::Vector3d{100, 200, 300}));
        EXPECT_EQ(view.sections(), sections);
        EXPECT_EQ(view.heading(), c.heading);
        EXPECT_EQ(view.pitch(), c.pitch);
    }
}

TEST_F(Views, a_light_set_copy_doubles_each_colour_and_zeroes_the_pads) {
    constexpr std::uint32_t from = 0x80270000, to = 0x80270100;
    // Both areas are filled with a known pattern so that bytes the copy leaves alone can be told
    // from bytes it writes as zero.
    testsupport::poison(rdram, from, 0x100);
    testsupport::poison(rdram, to, 0x100);
    // The 99s are pads that must come out as 0, and the second colour fields differ from the first
    // to prove that they are overwritten. Doubling means writing the colour twice, not scaling it.
    const std::uint8_t source[] = {
        10, 20, 30, 99, 1, 2, 3, 4,                                    // ambient; its second field ignored
        40, 50, 60, 99, 5, 6, 7, 8, 0x7F, 0x81, 0x00, 99, 9, 9, 9, 9,  // light 0
        70, 80, 90, 99, 5, 6, 7, 8, 0x01, 0x02, 0x03, 99, 9, 9, 9, 9,  // light 1
    };
    for (std::uint32_t i = 0; i < sizeof source; ++i) {
        rdram.write_u8(from + i, source[i]);
    }
    EXPECT_EQ(call(copy_light_set, {to, from, 2}), 2u);
    const std::vector<std::uint8_t> expected = {
        10,
        20,
        30,
        0,
        10,
        20,
        30,
        0,  //
        40,
        50,
        60,
        0,
        40,
        50,
        60,
        0,
        0x7F,
        0x81,
        0x00,
        0,  //
        testsupport::poison_byte_at(to + 20),
        testsupport::poison_byte_at(to + 21),
        testsupport::poison_byte_at(to + 22),
        testsupport::poison_byte_at(to + 23),  // not written
        70,
        80,
        90,
        0,
        70,
        80,
        90,
        0,
        0x01,
        0x02,
        0x03,
        0,
    };
    // Eight ambient bytes, sixteen for light 0 and the first twelve of light 1 make 36.
    EXPECT_EQ(rdram.read_bytes(to, 36), expected);

    testsupport::poison(rdram, to, 0x100);
    // As a signed count this is -1: the ambient colour is still copied, no light follows and the
    // result is 0 rather than the count passed in.
    EXPECT_EQ(call(copy_light_set, {to, from, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(rdram.read_bytes(to, 8), (std::vector<std::uint8_t>{10, 20, 30, 0, 10, 20, 30, 0}));
    EXPECT_EQ(rdram.read_u32(to + 8), testsupport::poison_word) << "no light for a count below 1";
}

}  // namespace
