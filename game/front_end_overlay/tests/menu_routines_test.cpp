// The cursor movers, the confirm reader and the music fade object.

#include <gtest/gtest.h>

#include "front_end_fixture.h"

namespace {

using namespace front_end_test;
using testsupport::RoutineCall;

// The movers are passed the address of a 16-bit cursor; the tests use the first halfword of the
// menu state for it.
constexpr std::uint32_t cursor = game::menu_state_80162CA0;
const RoutineCall move_sound{"play_sound_effect", {4, 2, 128}};

class MenuRoutines : public FrontEndTest {
protected:
    // The calls of the whole test so far, not of the current frame, so the mover test compares the
    // count before and after each case.
    std::vector<RoutineCall> sounds() const { return rig.fakes.calls_to("play_sound_effect"); }
};

struct MoverCase {
    const char* what;
    vantor::GameFunction* mover;
    std::uint32_t last;  // as passed: only the low byte counts
    std::int16_t from;
    std::uint16_t repeat;
    std::int16_t to;
    bool sound;
};

TEST_F(MenuRoutines, movers_wrap_three_or_more_items_and_clamp_fewer_silently) {
    const auto horizontal = move_menu_cursor_horizontally;
    // Despite its name this routine moves the cursor as well as playing the sound, as the expected
    // positions show.
    const auto vertical = play_menu_sound_for_input;
    // With a last index of 2 or more the cursor wraps, and a cursor past the end counts as
    // standing on the last item: 5 with right gives 0, with a sound. With a last index of 0 or 1
    // it is clamped: 3 becomes 0 in silence. 0xABCD0102 works as 0x02, three items. The sound goes
    // with a move made by the pad, not with a clamp.
    const MoverCase cases[] = {
        {"two items, right on the last", horizontal, 1, 1, button::right, 1, false},
        {"two items, left on the first", horizontal, 1, 0, button::left, 0, false},
        {"two items, right on the first", horizontal, 1, 0, button::right, 1, true},
        {"three items, right on the last", horizontal, 2, 2, button::right, 0, true},
        {"three items, left on the first", horizontal, 2, 0, button::left, 2, true},
        {"right wins over left", horizontal, 2, 1, button::right | button::left, 2, true},
        {"a cursor past the end wraps to the first", horizontal, 2, 5, button::right, 0, true},
        {"one item: only clamped", horizontal, 0, 3, button::right, 0, false},
        {"up and down leave the horizontal mover", horizontal, 2, 1, button::up | button::down, 1, false},
        {"only the low byte is the last index", horizontal, 0xABCD0102, 2, button::right, 0, true},
        {"one item: the cursor is put on it", vertical, 0, 5, button::down, 0, false},
        {"up on the first of five", vertical, 4, 0, button::up, 4, true},
        {"down on the last of five", vertical, 4, 4, button::down, 0, true},
        {"down wins over up", vertical, 4, 1, button::down | button::up, 2, true},
        {"two items, down on the last", vertical, 1, 1, button::down, 1, false},
        {"left and right leave the vertical mover", vertical, 4, 1, button::left | button::right, 1, false},
    };
    for (const MoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        rdram.write_u16(cursor, static_cast<std::uint16_t>(c.from));
        rig.repeat(c.repeat);
        const std::size_t sounds_before = sounds().size();
        const std::uint32_t v0 = call(c.mover, {cursor, c.last, 0});
        rig.run_frame();  // the pad's edges end

        EXPECT_EQ(rdram.read_s16(cursor), c.to);
        EXPECT_EQ(sounds().size() - sounds_before, c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sounds().back(), move_sound);
        }
        if (c.mover == vertical) {
            EXPECT_EQ(v0, c.sound ? 1u : 0u) << "v0 tells whether the cursor moved";
        }
    }
}

TEST_F(MenuRoutines, the_pad_wrappers_read_their_own_pad) {
    struct WrapperCase {
        vantor::GameFunction* wrapper;
        std::uint32_t pad;
        std::uint16_t repeat;
    };
    const WrapperCase cases[] = {
        {move_menu_cursor_horizontally_first_pad, 0, button::right},
        {move_menu_cursor_horizontally_second_pad, 1, button::right},
        {play_menu_sound_for_input_first_pad, 0, button::down},
        {play_menu_sound_for_input_second_pad, 1, button::down},
    };
    for (const WrapperCase& c : cases) {
        rdram.write_u16(cursor, 0);
        rig.repeat(c.repeat, 1 - c.pad);  // the other pad does nothing
        // 0x302 has the low byte 2, so there are three items and a step right or down from 0 goes
        // to 1.
        call(c.wrapper, {cursor, 0x302});
        EXPECT_EQ(rdram.read_s16(cursor), 0);
        rig.repeat(c.repeat, c.pad);
        call(c.wrapper, {cursor, 0x302});
        EXPECT_EQ(rdram.read_s16(cursor), 1);
        // Ends the pad's edges, which would otherwise still be set for the next wrapper.
        rig.run_frame();
    }
}

TEST_F(MenuRoutines, confirm_reads_the_pressed_set_and_a_wins_over_b) {
    struct ConfirmCase {
        std::uint16_t pressed;
        std::uint32_t pad;
        std::int32_t result;
        std::vector<RoutineCall> sounds;
    };
    // A gives 1 and B gives -1, each with its own sound; both together count as A, and start with
    // down gives 0 in silence.
    const ConfirmCase cases[] = {
        {button::a | button::b, 0, 1, {{"play_sound_effect", {4, 1, 128}}}},
        {button::b, 0, -1, {{"play_sound_effect", {4, 0, 128}}}},
        {button::start | button::down, 0, 0, {}},
        {button::a, 1, 1, {{"play_sound_effect", {4, 1, 128}}}},
    };
    for (const ConfirmCase& c : cases) {
        // A new frame starts an empty call list and ends the press of the case before, so the
        // comparison below sees this case's sound alone.
        rig.run_frame();
        rig.press(c.pressed, c.pad);
        EXPECT_EQ(static_cast<std::int32_t>(call(read_menu_confirm_input, {c.pad})), c.result);
        EXPECT_EQ(rig.fakes.frame().calls, c.sounds);
    }
    // Held buttons alone confirm nothing.
    rig.run_frame();
    rig.hold(button::a);
    EXPECT_EQ(call(read_menu_confirm_input, {0}), 0u);
}

class MusicFade : public MenuRoutines {
protected:
    // A screen whose +0x1C is the fade step, with the fade object as its child.
    std::uint32_t start_fade(std::int32_t step) {
        const std::uint32_t screen = rig.create(game::address::empty_step, 0x4800);
        sprite(screen).set_wait(step);
        // The fade object takes its step from its parent rather than from a field of its own.
        return rig.create(game::address::start_music_fade_out, 0x4FFF, screen);
    }
    std::vector<std::uint32_t> volumes() const {
        std::vector<std::uint32_t> out;
        for (const RoutineCall& call : rig.fakes.calls_to("set_music_volume")) {
            out.push_back(call.args[0]);
        }
        return out;
    }
};

TEST_F(MusicFade, a_fade_past_silence_ends_the_object_on_the_next_frame) {
    start_fade(16);
    rig.run_frame();  // full volume
    rig.run_frames(16);
    std::vector<std::uint32_t> expected;
    // Volumes go down from 255 by 16: 239 after one step, 15 after fifteen. The sixteenth would
    // give -1 and is sent as 0. The first frame sends no volume, which is why 17 frames give 16
    // calls.
    for (int volume = 239; volume >= 15; volume -= 16) {
        expected.push_back(static_cast<std::uint32_t>(volume));
    }
    expected.push_back(0);
    EXPECT_EQ(volumes(), expected);
    // Still alive in the frame that sent the 0; the end shows one frame later.
    EXPECT_NE(rig.object_with_id(0x4FFF), 0u);
    rig.run_frame();
    EXPECT_EQ(rig.object_with_id(0x4FFF), 0u);
}

TEST_F(MusicFade, a_fade_that_lands_on_silence_leaves_the_object_idle) {
    // 255 is 51 * 5, so the volume meets 0 exactly and does not fall below it. Falling below is
    // what ends the object, so this one stays alive, keeps its step and sends nothing more.
    const std::uint32_t fade = start_fade(5);
    rig.run_frames(1 + 51);
    ASSERT_EQ(volumes().size(), 51u);
    EXPECT_EQ(volumes().back(), 0u);
    rig.run_frames(10);
    EXPECT_EQ(volumes().size(), 51u) << "silent and idle";
    EXPECT_EQ(rig.object_with_id(0x4FFF), fade);
    EXPECT_EQ(sprite(fade).callback(), game::address::run_music_fade_out);
}

}  // namespace
