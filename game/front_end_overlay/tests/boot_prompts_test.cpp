// The boot-time prompts and notices: the pak check's two choices and wait message, the pak
// error's three options with the repair's confirmation, the warnings and the notice.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/graphics.h"
#include "game/loader.h"

namespace {

using namespace front_end_test;
namespace address = game::address;

// The prompt's own object and picture use this id. Its choice sprites take the ids from 0x11 up,
// so the range 0x10 to 0x1F covers a whole prompt.
constexpr std::uint32_t prompt_id = 0x10;

// Each test creates a prompt through its opening step, feeds it buttons one frame at a time and
// reads the answer from the shared result byte. The prompt object is remembered in `prompt`,
// because its step and its choice are read straight from its memory.
class BootPrompts : public FrontEndTest {
protected:
    BootPrompts() {
        // Nine descriptors, 0x14 bytes apart with the last address included, all get the same
        // position. The x of 150 is what the language test measures its shift from.
        for (std::uint32_t address = 0x801C9A50; address <= 0x801C9AF0; address += 0x14) {
            rig.fakes.write_sprite_descriptor(address, {.x = 150.0f, .y = 60.0f});
        }
    }
    void open(std::uint32_t step) {
        // The result byte outlives a prompt, so it is cleared first. A later non-zero value then
        // belongs to the prompt just opened, and 0 means no answer yet.
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        prompt = rig.create(step, prompt_id);
        rig.run_frame();
    }
    std::int8_t result() { return game::screen_result_s8_800E8835.get(rdram.base()); }
    // The first word of an object is the step it runs, so this shows which routine the prompt will
    // run next.
    std::uint32_t step() const { return rdram.read_u32(prompt); }
    std::int16_t choice() const { return rdram.read_s16(prompt + 0x120); }
    bool open_prompt() const { return rig.object_with_id(prompt_id) != 0; }
    void press(std::uint16_t buttons) {
        rig.press(buttons);
        rig.run_frame();
    }
    // The brightness of the choice sprites drawn in the last frame, by id.
    std::vector<std::uint8_t> lit() const {
        // The outer loop goes over the ids, so the order is that of the choices whatever the
        // drawing order. An id that was not drawn adds nothing, so the length also tells how many
        // choices are on screen: two for the pak check, three for the pak error.
        std::vector<std::uint8_t> out;
        for (const std::uint32_t id : {0x11u, 0x12u, 0x13u}) {
            for (const auto& draw : rig.fakes.frame().sprites) {
                if (draw.id == id) {
                    out.push_back(draw.brightness);
                }
            }
        }
        return out;
    }
    testsupport::SpriteDraw picture() const {
        for (const auto& draw : rig.fakes.frame().sprites) {
            if (draw.id == prompt_id) {
                return draw;
            }
        }
        // The failure does not stop the test. The caller goes on with a default draw, so its own
        // expectations may fail as well.
        ADD_FAILURE() << "no picture drawn";
        return {};
    }
    // Removes the prompt and its choices without running their steps.
    void close() {
        // Every object's step is replaced, not just the prompt's, because the frame below still
        // runs the objects while the removal is being carried out.
        for (const auto& object : rig.objects()) {
            rdram.write_u32(object.object, address::empty_step);
        }
        game::call(rdram.base(), &ctx, address::queue_object_kill_range, 0x10u, 0x1Fu);
        rig.run_frame();
    }
    std::uint32_t prompt = 0;
};

// The first answer, 9, does not close the prompt. It turns it into the wait message, which then
// gives its own answer, -9.
TEST_F(BootPrompts, the_pak_check_accepts_with_a_wait_message_that_b_leaves) {
    open(address::open_pak_check_prompt);
    EXPECT_TRUE(rig.fakes.frame().sprites.empty()) << "nothing drawn in the opening frame";
    press(button::left | button::right);
    EXPECT_EQ(choice(), 1) << "right wins over left at the first choice";
    EXPECT_EQ(lit(), (std::vector<std::uint8_t>{96, 255}));
    press(button::left | button::right);
    EXPECT_EQ(choice(), 0);
    // The choice is 0 before this frame. Right moves it to 1 and A then takes choice 1, giving 9;
    // had A acted on the old choice, the answer would be the -9 of choice 0.
    press(button::right | button::a);
    EXPECT_EQ(result(), 9) << "A acts on the choice as changed in its frame";
    rig.run_frame();
    EXPECT_EQ(picture().animation, 249);
    EXPECT_EQ(picture().y, 112.0);
    EXPECT_TRUE(lit().empty()) << "the choices went";
    // The 9 from the accepted choice is still in the byte. Clearing it lets the next check tell an
    // ignored button from a new answer.
    game::screen_result_s8_800E8835.set(rdram.base(), 0);
    press(button::a | button::start);
    EXPECT_EQ(result(), 0) << "the wait message takes B only";
    press(button::b);
    EXPECT_EQ(result(), -9);
    rig.run_frame();
    EXPECT_FALSE(open_prompt());
}

// Choice 0 is the one a fresh prompt starts on, so A alone is enough. No wait message follows, and
// one frame after the answer no object is left.
TEST_F(BootPrompts, the_pak_checks_first_choice_declines_at_once) {
    open(address::open_pak_check_prompt);
    press(button::a);
    EXPECT_EQ(result(), -9);
    rig.run_frame();
    EXPECT_TRUE(rig.objects().empty());
}

TEST_F(BootPrompts, the_warnings_cut_the_fade_and_answer_minus_9_to_a_b_or_start_only) {
    for (const std::uint32_t warning : {address::open_pak_space_warning, address::open_pak_note_warning}) {
        for (const std::uint16_t leave : {button::a, button::b, button::start}) {
            SCOPED_TRACE(testing::Message() << std::hex << warning << " " << leave);
            // The fade is set to -1 again for each of the six rounds, so the 0 read after opening
            // comes from this warning and not from the round before.
            game::fade_state_s16_8015FC0C.set(rdram.base(), -1);
            open(warning);
            EXPECT_EQ(game::fade_state_s16_8015FC0C.get(rdram.base()), 0);
            rig.run_frame();
            press(button::left | button::up | button::z);
            EXPECT_EQ(result(), 0);
            EXPECT_EQ(picture().animation, warning == address::open_pak_space_warning ? 250 : 255);
            press(leave);
            EXPECT_EQ(result(), -9);
            // The removal is already queued in the frame that answers, but the object is only
            // looked for one frame later, once the queue has been worked off.
            EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back().args,
                      (std::vector<std::uint32_t>{0x10, 0x1F}));
            rig.run_frame();
            EXPECT_FALSE(open_prompt());
        }
    }
}

// Unlike the warnings, the notice ignores B and does not write the fade state, so the -1 set
// beforehand must survive the opening.
TEST_F(BootPrompts, the_pak_notice_takes_a_and_start_but_not_b) {
    for (const std::uint16_t leave : {button::a, button::start}) {
        game::fade_state_s16_8015FC0C.set(rdram.base(), -1);
        open(address::open_pak_notice);
        EXPECT_EQ(game::fade_state_s16_8015FC0C.get(rdram.base()), -1) << "the notice leaves the fade alone";
        press(button::b);
        EXPECT_EQ(result(), 0);
        EXPECT_EQ(picture().animation, 258);
        press(leave);
        EXPECT_EQ(result(), -9);
        rig.run_frame();
        EXPECT_FALSE(open_prompt());
    }
}

// The prompt is opened three times, once for each option. Option 2 answers 10 and closes, option 0
// answers 9 and waits for B, and option 1 asks for a confirmation before it answers.
TEST_F(BootPrompts, the_pak_errors_options_wait_go_on_or_confirm_a_repair) {
    open(address::open_pak_error_prompt);
    press(button::down);
    press(button::down);
    EXPECT_EQ(lit(), (std::vector<std::uint8_t>{96, 96, 255}));
    press(button::a);
    EXPECT_EQ(result(), 10);
    rig.run_frame();
    EXPECT_TRUE(rig.objects().empty());

    open(address::open_pak_error_prompt);
    press(button::a);
    EXPECT_EQ(result(), 9);
    rig.run_frame();
    EXPECT_EQ(picture().animation, 256);
    press(button::b);
    EXPECT_EQ(result(), -9);
    rig.run_frame();
    EXPECT_FALSE(open_prompt());

    open(address::open_pak_error_prompt);
    press(button::down);
    press(button::a);
    EXPECT_EQ(result(), 0) << "the repair is confirmed first";
    // Choosing the repair swaps the picture and the choices on the same prompt object, and the new
    // sprites are read after two frames. Two brightness values instead of three show that the
    // options were replaced.
    rig.run_frames(2);
    EXPECT_EQ(picture().animation, 257);
    EXPECT_EQ(lit(), (std::vector<std::uint8_t>{255, 96}));
    press(button::right);
    press(button::a);
    // Declining puts the object back on the step it was created with. The whole prompt is
    // therefore built again, which is why the choice is 0 afterwards and not the repair option it
    // was left on.
    EXPECT_EQ(step(), address::open_pak_error_prompt);
    rig.run_frames(2);
    EXPECT_EQ(picture().animation, 251);
    EXPECT_EQ(choice(), 0);
    EXPECT_EQ(lit(), (std::vector<std::uint8_t>{255, 96, 96})) << "the three options are back";
    press(button::down);
    press(button::a);
    rig.run_frame();
    // The confirmation starts on its first choice, so A without a move accepts. The answer is the
    // same -9 that B gives on the wait message.
    press(button::a);
    EXPECT_EQ(result(), -9) << "the repair confirmed";
}

TEST_F(BootPrompts, the_second_option_sits_15_pixels_further_left_in_the_third_language) {
    for (const std::uint16_t language : {0, 1, 2}) {
        game::language_u16_80093790.set(rdram.base(), language);
        open(address::open_pak_error_prompt);
        // The opening frame draws nothing, so the sprites can only be read from the next one.
        rig.run_frame();
        for (const auto& draw : rig.fakes.frame().sprites) {
            if (draw.id == 0x12) {
                // Only language 2 shifts the option: 150 - 15 = 135. Languages 0 and 1 leave it at
                // the descriptor's 150.
                EXPECT_EQ(draw.x, language == 2 ? 135.0 : 150.0);
            }
        }
        // No answer was given, so the prompt is still alive. It has to go before the next round
        // creates another one with the same ids.
        close();
    }
}

// No button gives an answer, and after ten more frames the picture is still drawn.
TEST_F(BootPrompts, the_no_controller_notice_stays_for_good) {
    open(address::open_no_controller_notice);
    press(button::a | button::b | button::start);
    rig.run_frames(10);
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(picture().animation, 254);
}

}  // namespace
