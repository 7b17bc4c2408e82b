// The flow's scripted run from power-on with the real splashes and title sequence (the demo cars
// and the car pass stand still): it reaches the title prompt, and START then leads to the menus.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/boot.h"
#include "game/flow.h"
#include "game/presentation.h"
#include "game/race.h"
#include "game/sections.h"
#include "testsupport/screen_rig.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// Runs the flow from power-on until the main menu is loading, with the presentation routines of
// one address range bound to their real functions and the race set-up replaced by stubs. The
// fixture writes the sprites, texts and lighting those routines read, then advances frame by frame
// until a condition holds. Progress is judged by the flow's current step, by the byte the title
// sequence sets when its prompt is up, and at the end by the recorded trace of steps.
constexpr std::uint32_t presentation_first = 0x8000F420;
constexpr std::uint32_t presentation_end = 0x80025340;

void still(std::uint8_t*, vantor::RegisterContext*) {}

// A demo car that only takes its slot in the car table.
template <std::uint32_t slot>
void demo_car(std::uint8_t* rdram, vantor::RegisterContext*) {
    // The car objects are created by the real sequence; this stub only enters the current object
    // in its slot, so code that looks up a car finds one.
    game::race_car_objects_u32_801608E0[slot].set(rdram, game::current_object_u32_800DB5D0.get(rdram));
}

void write_language_texts(testsupport::Rdram& rdram, std::uint32_t table, std::uint32_t text, const char* value) {
    rdram.write_string(text, value);
    for (std::uint32_t language = 0; language < 3; ++language) {
        rdram.write_u32(table + game::Caption::size * language, text);
        // One word fills both halfwords after the text pointer, 0x0010 and 0x0020. Every language
        // gets the same text, so the language setting makes no difference.
        rdram.write_u32(table + game::Caption::size * language + 4, 0x00100020);
    }
}

class BootToTitle : public FlowChainTest {
protected:
    BootToTitle() {
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            // The range is half open: a routine at presentation_end itself is left out.
            if (entry.address >= presentation_first && entry.address < presentation_end) {
                bind(entry.address, entry.function);
            }
        }
        // These do nothing, so the data they would have prepared has to come from the fixture or
        // go unused.
        for (const std::uint32_t routine :
             {address::begin_race_setup_simple, address::load_scene_resource, address::copy_light_set,
              address::set_menu_preview_words, address::run_car_pass, address::init_scene_strip}) {
            bind(routine, still);
        }
        bind(address::fixed_car_setup_step_1, demo_car<0>);
        bind(address::fixed_car_setup_step_2, demo_car<1>);

        for (const std::uint32_t descriptor :
             {game::first_splash_sprite_8008E6F0, game::second_splash_backdrop_8008E704,
              game::second_splash_logo_8008E718, game::intro_picture_sprite_8008E6A0,
              game::title_logo_sprite_8008E6B4, game::title_subtitle_sprite_8008E6C8,
              game::title_emblem_sprite_8008E6DC}) {
            fakes.write_sprite_descriptor(descriptor, {});
        }
        write_language_texts(rdram, game::title_text_80093BE0, 0x80600100, "TITLE1");
        write_language_texts(rdram, game::second_title_text_80093BB0, 0x80600110, "TITLE2");
        write_language_texts(rdram, game::start_prompt_text_80093BC8, 0x80600120, "PUSH START");
        // The first track's lighting, and one watch range over every section with a fixed point.
        rdram.write_u32(game::track_lighting_lists_u32_8008EDF0[0].address, 0x80600200);
        // The lighting is found through two pointers, from table entry 0 to 0x80600200 and from
        // there to 0x80600300.
        rdram.write_u32(0x80600200, 0x80600300);
        rdram.write_u32(game::variant_lights_8008ECF8, 0);
        rdram.write_u32(game::variant_lights_8008ECF8 + 4, 0);
        const game::CameraRange range{rdram.base(), game::watch_camera_ranges_8008EE38};
        range.rule().set(0);
        range.first_section().set(0);
        range.last_section().set(0xFFFF);
        // The script's timers run on this value, so it also decides how many frames the run to the
        // title takes.
        game::frame_time_s16_800DB24A.set(rdram.base(), 333);
        world().randoms = {5, 9};
    }

    // The main loop's frame with the 2D pass after the objects.
    void frame() {
        // The recorder has to open the frame before the objects run, or their draws would be
        // counted under the previous one; the 2D pass comes last because it works on what the
        // objects have queued.
        fakes.begin_frame(++frames);
        run_frame();
        fakes.run_2d_pass();
    }
    int frames_until(const std::function<bool()>& done, int limit) {
        // The condition is tested before each frame, so 0 means it already held. After the limit
        // is used up the result is -1, which is why callers compare with 0.
        for (int i = 0; i <= limit; ++i) {
            if (done()) {
                return i;
            }
            frame();
            // The run takes thousands of frames, and this keeps the recorded draws from piling up.
            if (frames % 500 == 0) {
                fakes.forget_frames();
            }
        }
        return -1;
    }

    testsupport::ScreenFakes fakes{rdram};
    int frames = 0;
};

TEST_F(BootToTitle, power_on_runs_both_splashes_into_the_title_prompt_and_start_then_leads_to_the_menus) {
    ASSERT_GE(frames_until([&] { return step() == address::attract_watch_stage3; }, 1500), 0);
    // The title object may or may not have run its first stage by now, so either callback is
    // accepted.
    EXPECT_TRUE(has_object(address::init_title_sequence) || has_object(address::title_sequence_start_intro));
    const int to_prompt = frames_until([&] { return game::attract_stage_done_u8_800EAB18.get(rdram.base()) != 0; }, 4000);
    // 830000 / 333 is 2492 frames, a lower bound that a skipped intro would miss.
    EXPECT_GT(to_prompt, 830000 / 333) << "the intro demo's script runs before the title";
    EXPECT_EQ(step(), address::attract_watch_stage3);
    // One more frame lets the title texts be drawn before they are read. The prompt's own text is
    // not among this frame's elements.
    frame();
    const std::vector<std::string> texts = [&] {
        std::vector<std::string> out;
        for (const testsupport::Element2d& element : fakes.frame().elements) {
            out.push_back(element.text);
        }
        return out;
    }();
    EXPECT_EQ(texts, (std::vector<std::string>{"TITLE1", "TITLE2"}));

    press_start(1);
    frame();
    EXPECT_EQ(step(), address::title_leave_step);
    ASSERT_GE(frames_until([&] { return step() == address::menu_load_main_step; }, 50), 0);

    const std::uint32_t milestones[] = {
        address::attract_setup_step,   address::attract_start_stage1, address::attract_wait_stage1,
        address::attract_watch_stage1, address::attract_start_stage2, address::attract_watch_stage2,
        address::attract_start_stage3, address::attract_watch_stage3, address::title_leave_step,
        address::title_stop_step,      address::title_clear_step,
    };
    // Each search goes on from the last hit, so the milestones must appear in this order while
    // other steps may lie between them.
    auto at = trace.begin();
    for (const std::uint32_t milestone : milestones) {
        at = std::find(at, trace.end(), milestone);
        ASSERT_NE(at, trace.end()) << std::hex << milestone;
    }
    EXPECT_EQ(std::find(trace.begin(), trace.end(), address::title_start_step), trace.end())
        << "START after the prompt skips the title screen";
}

}  // namespace
